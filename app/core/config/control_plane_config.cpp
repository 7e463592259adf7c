#include "app/core/config/control_plane_config.h"

namespace quovex::app {

QString configuredControlPlaneUrl(const QProcessEnvironment& environment) {
    const QString configured =
        environment.value(QStringLiteral("QUOVEX_CONTROL_PLANE_URL")).trimmed();
    return configured.isEmpty() ? QString::fromLatin1(DEFAULT_CONTROL_PLANE_URL) : configured;
}

}  // namespace quovex::app
