/*
 * Holds the two texts of a failed tenant discovery and the fixed user-facing phrase for each kind
 * of failure. DiscoveryFailure keeps a detailed what() for the log beside a short reason(). The
 * discovery_reason helpers build those reasons from Qt network error codes and HTTP statuses.
 * discoveryReason maps any captured exception back to such a phrase: it uses the exception's own
 * reason for a DiscoveryFailure and a fixed phrase for each other known type.
 */
#include "app/services/discovery_failure.h"

#include <nlohmann/json.hpp>

#include "platform/async/timeout.h"
#include "platform/json/json_parse.h"

namespace quovex::app {

DiscoveryFailure::DiscoveryFailure(const QString& text, QString reason)
    : std::runtime_error(text.toStdString()), reason_(std::move(reason)) {}

namespace discovery_reason {

QString unreadable() {
    return QStringLiteral("the control plane's answer could not be read");
}

QString tooLarge() {
    return QStringLiteral("the control plane's answer is too large");
}

QString timedOut() {
    return QStringLiteral("the control plane did not answer in time");
}

// Redirect errors take precedence over the status. For example, (302, TooManyRedirectsError) gives
// "too many redirects", while (503, NoError) gives "HTTP 503".
QString ofStatus(int status, QNetworkReply::NetworkError error) {
    if (error == QNetworkReply::TooManyRedirectsError) {
        return QStringLiteral("too many redirects");
    }
    if (error == QNetworkReply::InsecureRedirectError) {
        return QStringLiteral("a redirect to an insecure address was refused");
    }
    return QStringLiteral("HTTP %1").arg(status);
}

QString ofTransport(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
            return QStringLiteral("the connection was refused");
        case QNetworkReply::RemoteHostClosedError:
            return QStringLiteral("the connection was closed");
        case QNetworkReply::HostNotFoundError:
            return QStringLiteral("the control plane's address was not found");
        // Qt's own transfer timeout reads the same to the user as the discovery time limit.
        case QNetworkReply::TimeoutError:
            return timedOut();
        case QNetworkReply::SslHandshakeFailedError:
            return QStringLiteral("no secure connection could be made");
        case QNetworkReply::TooManyRedirectsError:
            return QStringLiteral("too many redirects");
        case QNetworkReply::InsecureRedirectError:
            return QStringLiteral("a redirect to an insecure address was refused");
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
        case QNetworkReply::ProxyAuthenticationRequiredError:
            return QStringLiteral("the proxy could not be used");
        // Any other code gets the generic unreachable phrase.
        default:
            return QStringLiteral("the control plane could not be reached");
    }
}

}  // namespace discovery_reason

QString discoveryReason(const std::exception_ptr& failure) {
    // An empty pointer means there was no failure, so the reason is empty text.
    if (!failure) {
        return {};
    }
    try {
        std::rethrow_exception(failure);
    } catch (const DiscoveryFailure& known) {
        return known.reason();
    } catch (const platform::TimeoutError&) {
        return discovery_reason::timedOut();
    } catch (const platform::JsonDepthError&) {
        return discovery_reason::unreadable();
    } catch (const nlohmann::json::exception&) {
        return discovery_reason::unreadable();
    } catch (...) {
        return QStringLiteral("the tenant could not be discovered");
    }
}

}  // namespace quovex::app
