/*
 * Turns a discovery record's region into host, port and TLS flag. A gRPC authority, when present,
 * wins: it is read as a URL if it contains "://", otherwise as a host or host:port. Without one
 * the server URL is parsed strictly. TLS starts from the server URL's scheme.
 */
#include "app/providers/grpc_endpoint.h"

#include <QUrl>

#include <stdexcept>

namespace quovex::app {

namespace {

int defaultPort(bool useTls) {
    return useTls ? 443 : 80;
}

// QUrl reports a missing port as -1; port 0 counts as missing too.
int portOr(const QUrl& url, int fallback) {
    return url.port() > 0 ? url.port() : fallback;
}

bool isHttps(const QUrl& url) {
    return url.scheme().toLower() == QLatin1String("https");
}

}  // namespace

GrpcEndpoint _resolveGrpcEndpointFromDiscovery(const DiscoveryRecord& record) {
    const RegionRouting& region = record.region();
    const QUrl server(region.serverUrl(), QUrl::TolerantMode);
    bool useTls = server.isValid() && isHttps(server);

    const QString authority =
        region.grpcAuthority() ? region.grpcAuthority()->trimmed() : QString();
    if (!authority.isEmpty()) {
        const QUrl url =
            authority.contains(QLatin1String("://")) ? QUrl(authority, QUrl::TolerantMode) : QUrl();
        // A bare authority, or a URL form with no host, is split on ':'; e.g. "h:9000" gives port
        // 9000, "h:x" the default port, and "h" the server URL's port or, failing that, the
        // default.
        if (url.host().isEmpty()) {
            const QStringList pieces = authority.split(u':');
            int port = 0;
            if (pieces.size() >= 2) {
                bool ok = false;
                port = pieces[1].toInt(&ok);
                if (!ok) {
                    port = defaultPort(useTls);
                }
            } else {
                port = server.isValid() ? portOr(server, defaultPort(useTls)) : defaultPort(useTls);
            }
            return {pieces[0], port, useTls};
        }
        // An authority URL may turn TLS on, never off.
        useTls = useTls || isHttps(url);
        return {url.host(), portOr(url, defaultPort(useTls)), useTls};
    }

    // Without an authority a malformed server URL is an error, unlike the tolerant parse above,
    // which only decides TLS.
    const QUrl strict(region.serverUrl(), QUrl::StrictMode);
    if (!strict.isValid()) {
        throw std::invalid_argument(
            ("Invalid server URL: " + region.serverUrl() + " (" + strict.errorString() + ")")
                .toStdString());
    }
    useTls = isHttps(strict);
    return {strict.host(), portOr(strict, defaultPort(useTls)), useTls};
}

}  // namespace quovex::app
