/*
 * Returns the control plane base URL from QUOVEX_CONTROL_PLANE_URL, trimmed, or the built-in
 * default when that is blank; only a set value goes through the secure-transport check.
 */
#include "app/core/config/control_plane_config.h"

#include <QUrl>

#include "platform/net/http_rules.h"

namespace quovex::app {

QString configuredControlPlaneUrl(const QProcessEnvironment& environment) {
    const QString configured =
        environment.value(QStringLiteral("QUOVEX_CONTROL_PLANE_URL")).trimmed();
    if (configured.isEmpty()) {
        return QString::fromLatin1(DEFAULT_CONTROL_PLANE_URL);
    }
    // The default is returned before this point, so only a value from the environment is checked.
    platform::requireSecureTransport(QUrl(configured), QStringLiteral("QUOVEX_CONTROL_PLANE_URL"));
    return configured;
}

}  // namespace quovex::app
