#pragma once

#include <QDir>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace quovex::demo {

// Serves the files below one directory over HTTP/1.1 on 127.0.0.1 as
// "/media/<relative path>": GET and HEAD, with single byte ranges so that
// players can seek. Nothing outside the directory is reachable. One request
// per connection.
class MediaFileServer : public QObject {
    Q_OBJECT
  public:
    MediaFileServer(QString directory, QObject* parent = nullptr);
    ~MediaFileServer() override;

    // Port 0 picks a free one; false when listening fails.
    bool listen(quint16 port = 0);
    // "http://127.0.0.1:<port>/media"
    QString baseUrl() const;

  private:
    void onReadyRead(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const QByteArray& head);

    QDir root_;
    QTcpServer* server_;
};

}  // namespace quovex::demo
