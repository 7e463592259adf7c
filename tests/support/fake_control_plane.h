#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace quovex::test {

// The control plane's discovery endpoint on 127.0.0.1: answers
// "/api/discovery/tenant" as scripted and records every request.
class FakeControlPlane : public QObject {
    Q_OBJECT
  public:
    struct Answer {
        int status = 200;
        QByteArray body;
        // Waits this long before answering.
        std::chrono::milliseconds delay{0};
        // Never answers (the connection stays open until the client gives up).
        bool hang = false;
        // Sent besides the content type and length.
        QList<std::pair<QByteArray, QByteArray>> headers = {};
    };

    struct Request {
        QByteArray method;
        QByteArray path;
        // Header names in lower case.
        QMap<QByteArray, QByteArray> headers;
        QByteArray body;
    };

    explicit FakeControlPlane(QObject* parent = nullptr);
    ~FakeControlPlane() override;

    // Listens on an ephemeral port; false when that fails.
    bool listen();
    // "http://127.0.0.1:<port>", the base URL to give the clients.
    QString baseUrl() const;

    // The next request gets the first queued answer; with none queued, the
    // default answer.
    void enqueue(Answer answer) { queued_.push_back(std::move(answer)); }
    void setDefaultAnswer(Answer answer) { default_ = std::move(answer); }
    // Scripted answers serve every path, not only discovery's (to stand in
    // for other services).
    void answerEveryPath() { everyPath_ = true; }

    const QList<Request>& requests() const { return requests_; }
    int requestCount() const { return int(requests_.size()); }

  private:
    void onReadyRead(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const Answer& answer);

    QTcpServer* server_;
    std::deque<Answer> queued_;
    Answer default_{404, QByteArrayLiteral("{\"error\":\"not scripted\"}")};
    QList<Request> requests_;
    bool everyPath_ = false;
};

}  // namespace quovex::test
