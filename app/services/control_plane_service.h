#pragma once

#include <QString>

#include <memory>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "app/core/config/control_plane_config.h"
#include "app/models/discovery_record.h"
#include "app/services/discovery_failure.h"
#include "platform/async/clock.h"

class QNetworkAccessManager;

namespace quovex::app {

// A failure of a control-plane call; its text is "ControlPlaneException: <message>".
class ControlPlaneException : public DiscoveryFailure {
  public:
    explicit ControlPlaneException(QString message, QString reason = {});
    const QString& message() const { return message_; }

  private:
    QString message_;
};

// The control plane's discovery for anonymous browsing. UI thread only.
class ControlPlaneService {
  public:
    struct Options {
        QString controlPlaneUrl = configuredControlPlaneUrl();
        // The clock of the request's time limit.
        platform::Clock* clock = &platform::systemClock();
    };

    // Throws platform::InsecureTransportError for a plain-http URL to a host
    // other than this machine.
    explicit ControlPlaneService(Options options);
    ControlPlaneService() : ControlPlaneService(Options{}) {}
    ~ControlPlaneService();
    ControlPlaneService(const ControlPlaneService&) = delete;
    ControlPlaneService& operator=(const ControlPlaneService&) = delete;

    const QString& controlPlaneUrl() const { return controlPlaneUrl_; }

    // The tenant named by `tenantHint`, within 3 s; every failure is a
    // ControlPlaneException.
    QCoro::Task<DiscoveryRecord> discoverPublicTenant(QString tenantHint);

  private:
    QString controlPlaneUrl_;
    platform::Clock* clock_;
    std::shared_ptr<QNetworkAccessManager> http_;
};

}  // namespace quovex::app
