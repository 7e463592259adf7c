/*
 * Runs the loopback listener that waits for the browser's OAuth redirect. Each accepted socket is
 * tracked in reading_, in arrival order, and in connections_, which holds its growing head and
 * idle timer, until a complete head arrives. The socket then leaves both, is answered once and
 * closes itself. drop() forcibly ends a socket that is still reading; it serves the connection
 * cap, the idle timeout, oversized heads and close().
 */
#include "app/services/oauth_callback_server.h"

#include "app/services/oauth_callback_request.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace quovex::app {

OAuthCallbackServer::OAuthCallbackServer(CallbackHandler onCallback, platform::Clock& clock,
                                         QObject* parent)
    : QObject(parent),
      onCallback_(std::move(onCallback)),
      clock_(clock),
      server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, &OAuthCallbackServer::accept);
}

OAuthCallbackServer::~OAuthCallbackServer() {
    close();
}

bool OAuthCallbackServer::listen(quint16 port) {
    return server_->listen(QHostAddress::LocalHost, port);
}

QString OAuthCallbackServer::errorString() const {
    return server_->errorString();
}

quint16 OAuthCallbackServer::port() const {
    return server_->serverPort();
}

bool OAuthCallbackServer::isListening() const {
    return server_->isListening();
}

void OAuthCallbackServer::close() {
    server_->close();
    // Iterates over a copy because drop() removes each socket from reading_.
    const QList<QTcpSocket*> open = reading_;
    for (QTcpSocket* socket : open) {
        drop(socket);
    }
}

void OAuthCallbackServer::accept() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        // Parented to the server, so sockets still held are deleted along with it.
        socket->setParent(this);
        // With MAX_OPEN (4) sockets already reading, the oldest is aborted to make room for a
        // fifth.
        if (reading_.size() >= MAX_OPEN) {
            drop(reading_.front());
        }
        reading_.append(socket);
        connections_.insert(socket, std::make_shared<Connection>());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            reading_.removeOne(socket);
            connections_.remove(socket);
            socket->deleteLater();
        });
        armIdle(socket);
        // Data already buffered at accept time is read now instead of waiting for another
        // readyRead.
        if (socket->bytesAvailable() > 0) {
            onReadyRead(socket);
        }
    }
}

void OAuthCallbackServer::armIdle(QTcpSocket* socket) {
    const auto connection = connections_.value(socket);
    if (!connection) {
        return;
    }
    // The timer holds a QPointer, so a socket deleted before it fires is skipped. It acts only
    // while the socket is still reading its head.
    QPointer<QTcpSocket> guarded(socket);
    connection->idle = clock_.singleShot(IDLE_LIMIT, [this, guarded] {
        if (guarded && reading_.contains(guarded.data())) {
            drop(guarded);
        }
    });
}

void OAuthCallbackServer::onReadyRead(QTcpSocket* socket) {
    const auto connection = connections_.value(socket);
    if (!connection || !reading_.contains(socket)) {
        // Data arriving after the head, or on a socket no longer tracked, is read and thrown away
        // so it does not stay buffered.
        socket->readAll();
        return;
    }
    // Reads no more than MAX_HEAD_BYTES + 1 bytes in total, so a single byte past the limit proves
    // the head too long. For example, once 8193 bytes are held with no blank line, the socket is
    // dropped.
    connection->head += socket->read(MAX_HEAD_BYTES + 1 - connection->head.size());
    const qsizetype end = connection->head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (connection->head.size() > MAX_HEAD_BYTES) {
            drop(socket);
        } else {
            armIdle(socket);
        }
        return;
    }
    // Leaving reading_ first means later data is discarded and the idle timer can no longer drop
    // this socket.
    reading_.removeOne(socket);
    connection->idle.cancel();
    const std::optional<QUrlQuery> query = callbackQuery(connection->head.left(end));
    if (!query) {
        answer(socket, 404, "Not Found", "text/plain; charset=utf-8", "Not Found");
        return;
    }
    // onCallback_ runs only for a GET on /callback, and its page is written before
    // callbackReceived is emitted.
    answer(socket, 200, "OK", "text/html; charset=utf-8", onCallback_(*query));
    emit callbackReceived(*query);
}

void OAuthCallbackServer::answer(QTcpSocket* socket, int status, const QByteArray& reason,
                                 const QByteArray& type, const QByteArray& body) {
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    response += "Content-Type: " + type + "\r\n";
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    response += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    response += body;
    // The answer finishes on its own even when the server closes right after.
    connections_.remove(socket);
    socket->disconnect(this);
    socket->setParent(nullptr);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->write(response);
    socket->disconnectFromHost();
}

void OAuthCallbackServer::drop(QTcpSocket* socket) {
    reading_.removeOne(socket);
    connections_.remove(socket);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

}  // namespace quovex::app
