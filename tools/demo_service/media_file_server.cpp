/*
 * Serves files below one directory over HTTP/1.1 on loopback, answering one request per
 * connection. Each accepted socket is hooked to onReadyRead, which waits until the request head is
 * complete, marks the socket answered and passes the head to respond. respond checks the method
 * and path, resolves the file inside the root, applies any Range header and writes the whole
 * answer before closing. The "answered" socket property is the only state kept per connection.
 */
#include "tools/demo_service/media_file_server.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>

namespace quovex::demo {

namespace {

// The largest request head accepted. Once more than this is buffered without a blank line, the
// answer is 400.
constexpr qsizetype kMaxHeadBytes = 16 * 1024;
const QByteArray kPrefix = QByteArrayLiteral("/media/");

QByteArray statusLine(int status) {
    switch (status) {
        case 200:
            return "HTTP/1.1 200 OK\r\n";
        case 206:
            return "HTTP/1.1 206 Partial Content\r\n";
        case 400:
            return "HTTP/1.1 400 Bad Request\r\n";
        case 404:
            return "HTTP/1.1 404 Not Found\r\n";
        case 405:
            return "HTTP/1.1 405 Method Not Allowed\r\n";
        // Every status not listed maps to 416; the callers pass only the listed ones or 416.
        default:
            return "HTTP/1.1 416 Range Not Satisfiable\r\n";
    }
}

// Writes a full response whose Content-Length is the body size, then closes the connection once
// the write has gone out.
void finish(QTcpSocket* socket, int status, const QByteArray& headers = {},
            const QByteArray& body = {}) {
    socket->write(statusLine(status) + headers + "Content-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}

// The first and last byte of "bytes=a-b", "bytes=a-" or "bytes=-n"; false
// when the range is not satisfiable or not of these forms.
bool parseRange(const QByteArray& value, qint64 size, qint64* first, qint64* last) {
    static const QRegularExpression form(QStringLiteral("^bytes=(\\d*)-(\\d*)$"));
    const auto match = form.match(QString::fromLatin1(value.trimmed()));
    if (!match.hasMatch() || (match.captured(1).isEmpty() && match.captured(2).isEmpty())) {
        return false;
    }
    bool ok = true;
    // Suffix form: "bytes=-500" of a 1200-byte file gives 700-1199, and a suffix longer than the
    // file is clamped to the whole file.
    if (match.captured(1).isEmpty()) {
        const qint64 tail = std::min(match.captured(2).toLongLong(&ok), size);
        *first = size - tail;
        *last = size - 1;
    } else {
        *first = match.captured(1).toLongLong(&ok);
        *last = match.captured(2).isEmpty() ? size - 1
                                            : std::min(match.captured(2).toLongLong(&ok), size - 1);
    }
    // An end past the file is clamped, so "bytes=100-5000" of 1200 bytes gives 100-1199. A start
    // at or past the size, a start after the end, or digits too large for qint64 all fail. For an
    // empty file every form fails, because last becomes -1.
    return ok && *first <= *last && *first < size;
}

}  // namespace

MediaFileServer::MediaFileServer(QString directory, QObject* parent)
    : QObject(parent), root_(directory), server_(new QTcpServer(this)) {
    // Drains every pending connection in one go, since one newConnection signal can stand for
    // several.
    connect(server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            // The socket deletes itself once either the peer or finish disconnects it.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

MediaFileServer::~MediaFileServer() = default;

bool MediaFileServer::listen(quint16 port) {
    return server_->listen(QHostAddress::LocalHost, port);
}

QString MediaFileServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1/media").arg(server_->serverPort());
}

void MediaFileServer::onReadyRead(QTcpSocket* socket) {
    // After a response, any further bytes, such as a body or a pipelined request, are read and
    // thrown away.
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    // peek leaves the bytes buffered, so a partial head is looked at again in full on the next
    // readyRead. The four extra bytes let a head of exactly the limit still show its terminator.
    const QByteArray buffered = socket->peek(kMaxHeadBytes + 4);
    const qsizetype end = buffered.indexOf("\r\n\r\n");
    if (end < 0) {
        if (buffered.size() > kMaxHeadBytes) {
            socket->setProperty("answered", true);
            finish(socket, 400);
        }
        return;
    }
    socket->setProperty("answered", true);
    // Only the head before the blank line is consumed. The terminator stays buffered and is
    // dropped by the answered branch if more data arrives.
    respond(socket, socket->read(end));
}

void MediaFileServer::respond(QTcpSocket* socket, const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    // The request line must be exactly method, target and version split by single spaces; any
    // other shape is 400.
    const QList<QByteArray> request = lines.first().trimmed().split(' ');
    if (request.size() != 3) {
        finish(socket, 400);
        return;
    }
    const QByteArray& method = request[0];
    if (method != "GET" && method != "HEAD") {
        finish(socket, 405, "Allow: GET, HEAD\r\n");
        return;
    }
    // The query string is ignored; only the path after "/media/" names the file.
    const QByteArray target = request[1].split('?').first();
    if (!target.startsWith(kPrefix)) {
        finish(socket, 404);
        return;
    }
    const QString relative = QUrl::fromPercentEncoding(target.mid(kPrefix.size()));
    const QStringList segments = relative.split(u'/');
    // Checked after percent-decoding, so "%2e%2e" is caught like "..". Empty segments such as
    // "a//b", "." and backslashes are refused as well.
    const bool unsafe =
        relative.isEmpty() || std::any_of(segments.begin(), segments.end(), [](const QString& s) {
            return s.isEmpty() || s == u"." || s == u".." || s.contains(u'\\');
        });
    const QFileInfo info(root_.filePath(relative));
    const QString canonicalRoot = root_.canonicalPath();
    // The canonical path, with symlinks resolved, must still lie under the canonical root. A root
    // that cannot be resolved gives an empty path and therefore 404.
    if (unsafe || !info.isFile() || canonicalRoot.isEmpty() ||
        !info.canonicalFilePath().startsWith(canonicalRoot + u'/')) {
        finish(socket, 404);
        return;
    }
    QFile file(info.canonicalFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        finish(socket, 404);
        return;
    }
    const qint64 size = file.size();
    qint64 first = 0;
    qint64 last = size - 1;
    int status = 200;
    // Range headers are handled in order: the first unsatisfiable one ends the request with 416,
    // and otherwise the last one decides the range.
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "range") {
            if (!parseRange(line.mid(colon + 1), size, &first, &last)) {
                finish(socket, 416, "Content-Range: bytes */" + QByteArray::number(size) + "\r\n");
                return;
            }
            status = 206;
        }
    }
    const QByteArray type = QMimeDatabase().mimeTypeForFile(info).name().toLatin1();
    QByteArray headers = "Content-Type: " + type + "\r\nAccept-Ranges: bytes\r\n";
    if (status == 206) {
        headers += "Content-Range: bytes " + QByteArray::number(first) + "-" +
                   QByteArray::number(last) + "/" + QByteArray::number(size) + "\r\n";
    }
    // The body length follows from the range, so 700-1199 sends 500 bytes and a whole 1200-byte
    // file sends 1200.
    const qint64 length = size == 0 ? 0 : last - first + 1;
    // HEAD sends the headers and the Content-Length that GET would, but no body, so it writes
    // directly instead of going through finish.
    if (method == "HEAD") {
        socket->write(statusLine(status) + headers + "Content-Length: " +
                      QByteArray::number(length) + "\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    // The requested range is read fully into memory and then sent as one body.
    file.seek(first);
    finish(socket, status, headers, file.read(length));
}

}  // namespace quovex::demo
