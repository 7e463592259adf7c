#pragma once

#include <QString>

namespace quovex::app {

// The file of the application asset `relative` ("assets/images/x.png"): beside
// the executable or in one of the folders above it (a build tree). The
// executable's folder when none holds it, so that loading reports it missing.
QString assetPath(const QString& relative);

}  // namespace quovex::app
