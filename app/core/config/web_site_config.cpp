/*
 * Resolves the web site base address from QUOVEX_WEB_SITE_URL with a silent fallback to the
 * default, and builds page URLs on that base; webSitePage calls configuredWebSiteUrl on every
 * call.
 */
#include "app/core/config/web_site_config.h"

#include "platform/log/debug_log.h"

namespace quovex::app {

QString configuredWebSiteUrl(const QProcessEnvironment& environment) {
    const QString configured = environment.value(QStringLiteral("QUOVEX_WEB_SITE_URL")).trimmed();
    if (configured.isEmpty()) {
        return QString::fromLatin1(DEFAULT_WEB_SITE_URL);
    }
    const QUrl url(configured, QUrl::StrictMode);
    // A bad value does not throw as the control plane URL check might: anything that is not a
    // valid https URL with a host is logged and replaced by the default.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        platform::debugLog(
            QStringLiteral("QUOVEX_WEB_SITE_URL is not an https address; using the default"));
        return QString::fromLatin1(DEFAULT_WEB_SITE_URL);
    }
    return configured;
}

QUrl webSitePage(const QString& path, const QProcessEnvironment& environment) {
    QString base = configuredWebSiteUrl(environment);
    // Trailing slashes are dropped so a base ending in '/' and the path "/login" join with a
    // single slash; a path without a leading slash would be glued straight onto the host.
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return QUrl(base + path);
}

}  // namespace quovex::app
