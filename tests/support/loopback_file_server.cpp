/*
 * Serves registered files over HTTP/1.1 on loopback, one request per connection. Each new socket
 * gathers bytes until the blank line that ends the headers; respond() then parses the request line
 * and any Range header, writes the status and headers, for GET the chosen bytes, and closes. A
 * total request count and a count per name are kept for tests to inspect.
 */
#include "tests/support/loopback_file_server.h"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

namespace quovex::test {
namespace {

constexpr int kMaxHeadBytes = 64 * 1024;

QByteArray statusLine(int code, const char* reason) {
    return "HTTP/1.1 " + QByteArray::number(code) + ' ' + reason + "\r\n";
}

QByteArray emptyResponse(int code, const char* reason) {
    return statusLine(code, reason) + "Content-Length: 0\r\nConnection: close\r\n\r\n";
}

}  // namespace

LoopbackFileServer::LoopbackFileServer(QObject* parent)
    : QObject(parent), server_(new QTcpServer(this)) {
    // Loops because one signal can stand for several queued connections; each socket deletes
    // itself once the connection ends.
    connect(server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

LoopbackFileServer::~LoopbackFileServer() = default;

bool LoopbackFileServer::listen() {
    return server_->listen(QHostAddress::LocalHost, 0);
}

quint16 LoopbackFileServer::port() const {
    return server_->serverPort();
}

void LoopbackFileServer::addFile(const QString& name, const QString& path,
                                 const QByteArray& contentType) {
    files_.insert(name, {path, contentType});
}

QUrl LoopbackFileServer::urlFor(const QString& name) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(port()).arg(name));
}

void LoopbackFileServer::onReadyRead(QTcpSocket* socket) {
    // Partial headers live on the socket as a dynamic property between readyRead calls.
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        // A client that sends over 64 KiB without ending its headers is dropped rather than
        // buffered without bound.
        if (head.size() > kMaxHeadBytes) {
            socket->disconnectFromHost();
        } else {
            socket->setProperty("head", head);
        }
        return;
    }
    // Disconnecting here makes later bytes on this socket, such as a body, go unread, so each
    // connection answers one request only.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    ++requestCount_;
    respond(socket, head.left(end));
}

void LoopbackFileServer::respond(QTcpSocket* socket, const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
    const QByteArray method = request.value(0);
    // The name is the URL path without its leading slash, so "/clip.mp4?x=1" looks up "clip.mp4";
    // names that are not registered are counted too.
    const QString name = QUrl(QString::fromLatin1(request.value(1))).path().mid(1);
    ++requestsByName_[name];
    const auto served = files_.constFind(name);
    QFile file(served == files_.cend() ? QString() : served->path);
    // Any method besides GET and HEAD, an unregistered name or a file that cannot open gets an
    // empty 404.
    if ((method != "GET" && method != "HEAD") || served == files_.cend() ||
        !file.open(QIODevice::ReadOnly)) {
        socket->write(emptyResponse(404, "Not Found"));
        socket->disconnectFromHost();
        return;
    }
    const qint64 total = file.size();
    qint64 first = 0;
    qint64 last = total - 1;
    bool partial = false;
    static const QRegularExpression kRange(QStringLiteral("^range:\\s*bytes=(\\d*)-(\\d*)"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Three Range forms are read: "bytes=100-199" serves 100..199, "bytes=100-" from 100 to the
    // end, and "bytes=-100" the last 100 bytes (a total of 1000 gives 900..999). An end past the
    // file is clipped to total - 1.
    for (const QByteArray& line : lines) {
        const QRegularExpressionMatch match = kRange.match(QString::fromLatin1(line.trimmed()));
        if (!match.hasMatch()) {
            continue;
        }
        partial = true;
        if (!match.captured(1).isEmpty()) {
            first = match.captured(1).toLongLong();
            if (!match.captured(2).isEmpty()) {
                last = qMin(last, match.captured(2).toLongLong());
            }
        } else if (!match.captured(2).isEmpty()) {
            first = qMax<qint64>(0, total - match.captured(2).toLongLong());
        }
    }
    // A start at or past the end, such as "bytes=1000-" on a 1000-byte file, gets 416 with the
    // total in Content-Range.
    if (partial && first >= total) {
        socket->write(statusLine(416, "Range Not Satisfiable") + "Content-Range: bytes */" +
                      QByteArray::number(total) +
                      "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    // Without a range this is the whole file; an empty file gives last = -1 and a length of 0.
    const qint64 length = last - first + 1;
    QByteArray response = partial ? statusLine(206, "Partial Content") : statusLine(200, "OK");
    response += "Content-Type: " + served->contentType + "\r\n";
    response += "Accept-Ranges: bytes\r\n";
    response += "Content-Length: " + QByteArray::number(length) + "\r\n";
    if (partial) {
        response += "Content-Range: bytes " + QByteArray::number(first) + '-' +
                    QByteArray::number(last) + '/' + QByteArray::number(total) + "\r\n";
    }
    response += "Connection: close\r\n\r\n";
    socket->write(response);
    // HEAD gets the same headers, Content-Length included, but no body.
    if (method == "GET") {
        file.seek(first);
        socket->write(file.read(length));
    }
    socket->disconnectFromHost();
}

}  // namespace quovex::test
