#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/core/config/control_plane_config.h"
#include "app/models/discovery_record.h"
#include "platform/async/clock.h"
#include "platform/prefs/preference_store.h"

namespace quovex::app {

// The preference entry holding the JSON of the last record discovered for a
// signed-in user.
inline constexpr const char* DISCOVERY_RECORD_PREFERENCE_KEY = "quovex.discoveryRecord.v1";

// The discovery record of a signed-in user: from the preference entry or the
// SDK's shared cache file when one is there (stale ones are renewed behind the
// user's back), else from the control plane, asked on a background worker.
class TenantDiscovery {
  public:
    struct Options {
        std::shared_ptr<platform::PreferenceStore> preferences;
        QString controlPlaneUrl = configuredControlPlaneUrl();
        // Gives the current time and limits the wait for the worker.
        platform::Clock* clock = &platform::systemClock();
        // Where the shared cache file is looked for.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QThreadPool* workers = QThreadPool::globalInstance();
        // Told why discovery failed, in plain words; the banner of the debug
        // log holds the detail.
        std::function<void(const QString&)> onFailure = {};
    };

    // Throws platform::InsecureTransportError for a plain-http URL to a host
    // other than this machine: the ID token must not travel in clear.
    explicit TenantDiscovery(Options options);

    // The cached record (used at once even when expired), else the one the
    // control plane discovers for `idToken` (saved for the next start). None
    // when discovery fails; the failure banner goes to the debug log then.
    QCoro::Task<std::optional<DiscoveryRecord>> resolveRecord(QString idToken) const;

  private:
    std::shared_ptr<const Options> options_;
};

}  // namespace quovex::app
