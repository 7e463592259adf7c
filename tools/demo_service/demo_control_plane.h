#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QHttpServer;

namespace quovex::demo {

// The control plane of the demo on 127.0.0.1: the public discovery
// ("POST /api/discovery/tenant" with {"tenant_hint": ...}) answers the demo
// tenant's record, whose region points at the demo asset service over
// plaintext loopback. Other tenants get 404 "tenant_not_found"; there is no
// signed-in discovery (no identity service stands behind the demo).
class DemoControlPlane : public QObject {
    Q_OBJECT
  public:
    DemoControlPlane(QString tenantId, QString tenantName, int grpcPort, QObject* parent = nullptr);
    ~DemoControlPlane() override;

    // Port 0 picks a free one; false when listening fails.
    bool listen(quint16 port = 0);
    // "http://127.0.0.1:<port>", the value of QUOVEX_CONTROL_PLANE_URL.
    QString baseUrl() const;

    // The answer to one discovery request body: HTTP status and JSON body.
    std::pair<int, QByteArray> discover(const QByteArray& body) const;

  private:
    QString tenantId_;
    QString tenantName_;
    int grpcPort_;
    std::unique_ptr<QHttpServer> server_;
    quint16 port_ = 0;
};

}  // namespace quovex::demo
