#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <memory>

#include "platform/async/clock.h"

class QTcpServer;
class QTcpSocket;

namespace quovex::app {

// The loopback web server that receives X's redirect after authorisation.
// It reads only request heads, answers GET "/callback" through `onCallback`
// and everything else with 404, and keeps a browser's idle or oversized
// connections from holding it: heads over MAX_HEAD_BYTES and connections idle
// for IDLE_LIMIT are closed, and beyond MAX_OPEN the oldest is dropped.
class OAuthCallbackServer : public QObject {
    Q_OBJECT
  public:
    static constexpr qsizetype MAX_HEAD_BYTES = 8 * 1024;
    static constexpr std::chrono::milliseconds IDLE_LIMIT{5000};
    static constexpr int MAX_OPEN = 4;

    // Gives the HTML page for a callback's query; called once per callback.
    using CallbackHandler = std::function<QByteArray(const QUrlQuery& query)>;

    OAuthCallbackServer(CallbackHandler onCallback, platform::Clock& clock,
                        QObject* parent = nullptr);
    ~OAuthCallbackServer() override;

    // Binds 127.0.0.1 only; false with errorString() when the port is taken.
    bool listen(quint16 port);
    QString errorString() const;
    quint16 port() const;
    bool isListening() const;
    // Stops listening and drops every connection but those still sending an answer.
    void close();

  signals:
    // A GET "/callback" was answered.
    void callbackReceived(const QUrlQuery& query);

  private:
    struct Connection {
        QByteArray head;
        platform::Timer idle;
    };

    void accept();
    void onReadyRead(QTcpSocket* socket);
    void armIdle(QTcpSocket* socket);
    void answer(QTcpSocket* socket, int status, const QByteArray& reason, const QByteArray& type,
                const QByteArray& body);
    void drop(QTcpSocket* socket);

    CallbackHandler onCallback_;
    platform::Clock& clock_;
    QTcpServer* server_;
    // Open connections still reading their head, oldest first.
    QList<QTcpSocket*> reading_;
    QHash<QTcpSocket*, std::shared_ptr<Connection>> connections_;
};

}  // namespace quovex::app
