#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace quovex::app {

// The control plane's built-in base URL.
inline constexpr const char* DEFAULT_CONTROL_PLANE_URL = "https://control.quovex.io";

// The control plane's base URL: QUOVEX_CONTROL_PLANE_URL when set and not
// blank (trimmed), else the built-in default. One value for every caller.
// Throws platform::InsecureTransportError when the variable names plain http
// to a host other than localhost, 127.0.0.1 or ::1.
QString configuredControlPlaneUrl(
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

}  // namespace quovex::app
