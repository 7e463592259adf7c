/*
 * A minimal HTTP/1.1 server on a Qt TCP server. It buffers each connection until the whole head
 * and its Content-Length body have arrived, records the request, then sends one scripted Answer
 * and closes the connection. Partial data waits in a dynamic "buffer" property on the socket
 * between readyRead calls, and each connection serves one request.
 */
#include "tests/support/fake_control_plane.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace quovex::test {

namespace {

// A request whose buffered bytes exceed this size is dropped unrecorded.
constexpr int MAX_REQUEST_BYTES = 1024 * 1024;

QByteArray reasonFor(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        default:
            return "Status";
    }
}

}  // namespace

FakeControlPlane::FakeControlPlane(QObject* parent)
    : QObject(parent), server_(new QTcpServer(this)) {
    // Loops because a single signal can cover several pending connections.
    connect(server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

FakeControlPlane::~FakeControlPlane() = default;

bool FakeControlPlane::listen() {
    return server_->listen(QHostAddress::LocalHost, 0);
}

QString FakeControlPlane::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(server_->serverPort());
}

// Each call rebuilds the whole request from the stored bytes plus the new ones.
void FakeControlPlane::onReadyRead(QTcpSocket* socket) {
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    if (buffer.size() > MAX_REQUEST_BYTES) {
        socket->disconnectFromHost();
        return;
    }
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        socket->setProperty("buffer", buffer);
        return;
    }
    Request request;
    // The request line "POST /api/discovery/tenant HTTP/1.1" splits into method "POST" and path
    // "/api/discovery/tenant". A repeated header keeps its last value.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) {
            request.headers.insert(line.left(colon).trimmed().toLower(),
                                   line.mid(colon + 1).trimmed());
        }
    }
    // A missing Content-Length means an empty body, and any bytes past the stated length are
    // ignored.
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    const QByteArray body = buffer.mid(headEnd + 4);
    if (body.size() < length) {
        socket->setProperty("buffer", buffer);
        return;
    }
    request.body = body.left(length);
    // Stops reading, so later bytes on this socket never produce a second request.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    requests_.append(request);

    // A path other than discovery gets 404 before the queue is touched, so it consumes no queued
    // answer unless answerEveryPath is set. The path is compared exactly, query string included.
    Answer answer = default_;
    if (!everyPath_ && request.path != "/api/discovery/tenant") {
        answer = Answer{404, QByteArrayLiteral("{\"error\":\"no such path\"}")};
    } else if (!queued_.empty()) {
        answer = queued_.front();
        queued_.pop_front();
    }
    // The socket is left open and unanswered until the client closes it.
    if (answer.hang) {
        return;
    }
    if (answer.delay.count() > 0) {
        // If the client disconnects and the socket is deleted before the timer fires, the answer
        // is dropped. Using this as the timer's context stops the callback if the fake is
        // destroyed first.
        QPointer<QTcpSocket> guarded(socket);
        QTimer::singleShot(answer.delay, this, [this, guarded, answer] {
            if (guarded) {
                respond(guarded, answer);
            }
        });
        return;
    }
    respond(socket, answer);
}

// Always sends a JSON content type and closes the connection after the write.
void FakeControlPlane::respond(QTcpSocket* socket, const Answer& answer) {
    QByteArray response =
        "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonFor(answer.status) + "\r\n";
    response += "Content-Type: application/json\r\n";
    response += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    for (const auto& [name, value] : answer.headers) {
        response += name + ": " + value + "\r\n";
    }
    response += "Connection: close\r\n\r\n";
    response += answer.body;
    socket->write(response);
    socket->disconnectFromHost();
}

}  // namespace quovex::test
