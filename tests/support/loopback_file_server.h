#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

namespace quovex::test {

// A small HTTP/1.1 server on 127.0.0.1 that serves registered files, with
// HEAD and byte ranges (players seek with them). One request per connection.
class LoopbackFileServer : public QObject {
    Q_OBJECT
  public:
    explicit LoopbackFileServer(QObject* parent = nullptr);
    ~LoopbackFileServer() override;

    // Listens on an ephemeral port; false when that fails.
    bool listen();
    quint16 port() const;

    // Serves the file at `path` as "/<name>".
    void addFile(const QString& name, const QString& path,
                 const QByteArray& contentType = "video/mp4");
    QUrl urlFor(const QString& name) const;

    int requestCount() const { return requestCount_; }
    // Requests for "/<name>" only: a player of another test process may still
    // be reading from an earlier server on a port now reused by this one.
    int requestsFor(const QString& name) const { return requestsByName_.value(name); }

  private:
    struct Served {
        QString path;
        QByteArray contentType;
    };

    void onReadyRead(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const QByteArray& head);

    QTcpServer* server_;
    QHash<QString, Served> files_;
    int requestCount_ = 0;
    QHash<QString, int> requestsByName_;
};

}  // namespace quovex::test
