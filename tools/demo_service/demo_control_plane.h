#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QHttpServer;

namespace quovex::demo {

// The control plane of the demo on 127.0.0.1: the public discovery
// ("POST /api/discovery/tenant" with {"tenant_hint": ...}) answers the demo
// tenant's record, whose region points at the demo asset service over
// plaintext loopback. Other tenants get 404 "tenant_not_found". Once
// `allowSignedIn` names the demo account, the signed-in discovery (the same
// request with "Authorization: Bearer <ID token>") answers that account with
// the demo tenant; any other bearer gets 401 "unauthorized".
class DemoControlPlane : public QObject {
    Q_OBJECT
  public:
    DemoControlPlane(QString tenantId, QString tenantName, int grpcPort, QObject* parent = nullptr);
    ~DemoControlPlane() override;

    // Port 0 picks a free one; false when listening fails.
    bool listen(quint16 port = 0);
    // "http://127.0.0.1:<port>", the value of QUOVEX_CONTROL_PLANE_URL.
    QString baseUrl() const;

    // The one account of the identity emulator that may sign in: its e-mail
    // address and the emulator's project (the ID token's audience).
    void allowSignedIn(QString email, QString projectId);

    // The answer to one discovery request: HTTP status and JSON body.
    // `authorization` is the request's Authorization header, if any.
    std::pair<int, QByteArray> discover(const QByteArray& body,
                                        const QByteArray& authorization = {}) const;

  private:
    QString tenantId_;
    QString tenantName_;
    int grpcPort_;
    QString signedInEmail_;
    QString projectId_;
    std::unique_ptr<QHttpServer> server_;
    quint16 port_ = 0;
};

}  // namespace quovex::demo
