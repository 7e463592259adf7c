/*
 * Answers HTTP requests on loopback from a table the test fills with on(), keyed by method and
 * path. Each socket buffers bytes until its headers end, records the request with lower-cased
 * header names, and picks an exact match, then a "*" match, then a bare 404, answering at once or
 * after the scripted delay. answer() can stay silent, reply in full and close, or announce more
 * bytes than it sends and keep the connection open.
 */
#include "tests/support/scripted_http_server.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace quovex::test {

ScriptedHttpServer::ScriptedHttpServer(QObject* parent)
    : QObject(parent), server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            // Parenting to this object ties sockets to its lifetime; sockets that disconnect
            // delete themselves sooner.
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

ScriptedHttpServer::~ScriptedHttpServer() = default;

bool ScriptedHttpServer::listen() {
    return server_->listen(QHostAddress::LocalHost, 0);
}

quint16 ScriptedHttpServer::port() const {
    return server_->serverPort();
}

QString ScriptedHttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void ScriptedHttpServer::on(const QByteArray& method, const QByteArray& path, Answer answer) {
    // A second answer for the same method and path replaces the first.
    answers_.insert(method + ' ' + path, std::move(answer));
}

void ScriptedHttpServer::clear() {
    answers_.clear();
    requests_.clear();
}

QStringList ScriptedHttpServer::requestLines() const {
    QStringList lines;
    for (const Request& request : requests_) {
        lines.append(QString::fromLatin1(request.method + ' ' + request.path));
    }
    return lines;
}

void ScriptedHttpServer::onReadyRead(QTcpSocket* socket) {
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    // Once the first request is answered, further bytes are kept but start no further answer.
    if (socket->property("answered").toBool()) {
        return;
    }
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        return;
    }
    socket->setProperty("answered", true);
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    Request request{first.value(0), first.value(1), {}};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) {
            // A header that appears twice keeps only its last value.
            request.headers.insert(line.left(colon).trimmed().toLower(),
                                   line.mid(colon + 1).trimmed());
        }
    }
    requests_.append(request);
    // The path is matched exactly as sent, query string included.
    const auto found = answers_.constFind(request.method + ' ' + request.path);
    const auto any = answers_.constFind("* " + request.path);
    Answer chosen;
    if (found != answers_.cend()) {
        chosen = *found;
    } else if (any != answers_.cend()) {
        chosen = *any;
    } else {
        chosen.status = 404;
    }
    const bool head = request.method == "HEAD";
    if (chosen.delay.count() > 0) {
        // With the socket as context the timer is dropped if the socket goes first; the QPointer
        // checks the same case inside the call.
        QTimer::singleShot(chosen.delay, socket,
                           [this, socket = QPointer<QTcpSocket>(socket), chosen, head] {
                               if (socket) {
                                   answer(socket, chosen, head);
                               }
                           });
        return;
    }
    answer(socket, chosen, head);
}

void ScriptedHttpServer::answer(QTcpSocket* socket, const Answer& answer, bool head) {
    // A silent answer writes nothing and leaves the connection open, so the client waits until it
    // gives up.
    if (answer.silent) {
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " Scripted\r\n";
    // With announcedBytes of 10000000 the header says 10000000, only 65536 bytes follow, and the
    // connection stays open, so the client keeps waiting for the rest.
    const qint64 length = answer.announcedBytes >= 0 ? answer.announcedBytes : answer.body.size();
    out += "Content-Length: " + QByteArray::number(length) + "\r\n";
    for (const auto& [name, value] : answer.headers) {
        out += name + ": " + value + "\r\n";
    }
    if (answer.announcedBytes < 0) {
        out += "Connection: close\r\n";
    }
    out += "\r\n";
    if (!head) {
        out += answer.announcedBytes >= 0 ? QByteArray(64 * 1024, 'x') : answer.body;
    }
    socket->write(out);
    if (answer.announcedBytes < 0) {
        socket->disconnectFromHost();
    }
}

}  // namespace quovex::test
