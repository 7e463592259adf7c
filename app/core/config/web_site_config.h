#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

namespace quovex::app {

// The product web site's built-in base address.
inline constexpr const char* DEFAULT_WEB_SITE_URL = "https://quovex.io";

// The web site's base address: QUOVEX_WEB_SITE_URL when it is an https
// address with a host (trimmed), else the built-in default.
QString configuredWebSiteUrl(
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// The page at `path` ("/login") below the configured base address.
QUrl webSitePage(const QString& path,
                 const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

}  // namespace quovex::app
