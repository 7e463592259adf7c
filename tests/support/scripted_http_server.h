#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>

class QTcpServer;
class QTcpSocket;

namespace quovex::test {

// An HTTP/1.1 server on 127.0.0.1 whose answers the test scripts per path and
// method: a status with headers and a body, silence, a body announced as
// huge, or a delay. It records every request with its headers. One request
// per connection.
class ScriptedHttpServer : public QObject {
  public:
    struct Answer {
        int status = 200;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // Accepts the request and never answers.
        bool silent = false;
        // Announces this many body bytes and sends only the first few.
        qint64 announcedBytes = -1;
        std::chrono::milliseconds delay{0};
    };
    struct Request {
        QByteArray method;
        QByteArray path;
        // Header names in lower case.
        QHash<QByteArray, QByteArray> headers;
    };

    explicit ScriptedHttpServer(QObject* parent = nullptr);
    ~ScriptedHttpServer() override;

    bool listen();
    quint16 port() const;
    QString url(const QString& path) const;

    // The answer to `method` ("HEAD", "GET", or "*" for any) at `path`; an
    // unscripted request gets 404.
    void on(const QByteArray& method, const QByteArray& path, Answer answer);
    void clear();

    const QList<Request>& requests() const { return requests_; }
    // "HEAD /a.png" for each request, in order.
    QStringList requestLines() const;

  private:
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Answer& answer, bool head);

    QTcpServer* server_;
    QHash<QByteArray, Answer> answers_;
    QList<Request> requests_;
};

}  // namespace quovex::test
