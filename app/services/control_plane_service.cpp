/*
 * Asks the control plane which tenant a hint names by posting the hint as JSON to the discovery
 * path under the configured base URL, then decodes the answer into a DiscoveryRecord. The service
 * owns the URL, the clock and a shared network manager. Each call hands copies of all three to a
 * free coroutine, which keeps the manager alive while the request runs. The coroutine checks its
 * time limit first, then the answer size, a missing status, a non-200 status, NUL bytes and
 * finally decoding. Every failure leaves as a ControlPlaneException with a plain-words reason from
 * discovery_reason.
 */
#include "app/services/control_plane_service.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <chrono>

#include <qcoro/qcoronetworkreply.h>

#include "platform/json/json_parse.h"
#include "platform/net/http_rules.h"

namespace quovex::app {

namespace {

using json::Json;
using namespace std::chrono_literals;

constexpr auto PUBLIC_DISCOVERY_LIMIT = 3s;

const char* const DISCOVERY_PATH = "/api/discovery/tenant";

// The error's own words: the answer's "error" member, else its "message"
// member, else the whole body.
QString failureDetail(const QByteArray& body) {
    // Anything that does not decode to a JSON object, plain text included, falls through and is
    // quoted whole.
    const Json decoded = platform::parseJsonOrDiscarded<Json>(platform::bytesOf(body));
    if (decoded.is_object()) {
        // "error" is looked at before "message". A non-string member is quoted as its JSON text,
        // e.g. {"error":{"code":7}} yields {"code":7}.
        for (const char* key : {"error", "message"}) {
            if (const Json* value = json::member(decoded, key)) {
                return platform::quotedAnswer(value->is_string()
                                                  ? json::fromUtf8(value->get<std::string>())
                                                  : json::fromUtf8(value->dump()));
            }
        }
    }
    return platform::quotedAnswer(body);
}

QCoro::Task<DiscoveryRecord> discover(std::shared_ptr<QNetworkAccessManager> http, QString url,
                                      platform::Clock* clock, QString tenantHint) {
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const Json body{{"tenant_hint", json::utf8(tenantHint)}};
    std::unique_ptr<QNetworkReply> reply(
        http->post(request, QByteArray::fromStdString(body.dump())));
    const platform::AnswerSizeLimit sizeLimit(reply.get());
    bool timedOut = false;
    QNetworkReply* pending = reply.get();
    // The timer aborts the reply, which ends the wait below. The flag tells that abort apart from
    // other transport errors, and it is tested first because an aborted reply also has no status.
    platform::Timer limit = clock->singleShot(PUBLIC_DISCOVERY_LIMIT, [pending, &timedOut] {
        timedOut = true;
        pending->abort();
    });
    co_await qCoro(reply.get()).waitForFinished();
    // Cancelled once the reply has finished, so the timer cannot later abort the reply or write
    // the flag.
    limit.cancel();
    if (timedOut) {
        throw ControlPlaneException(
            QStringLiteral("Public discovery failed: timeout (url=") + url + QStringLiteral(")"),
            discovery_reason::timedOut());
    }
    if (sizeLimit.exceeded()) {
        throw ControlPlaneException(
            QStringLiteral("Public discovery failed: ") + platform::AnswerSizeLimit::failureText(),
            discovery_reason::tooLarge());
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP answer arrived at all, so the transport error picks the reason.
    if (!status.isValid()) {
        throw ControlPlaneException(
            QStringLiteral("Public discovery failed: ") + reply->errorString(),
            discovery_reason::ofTransport(reply->error()));
    }
    const QByteArray answer = reply->readAll();
    if (status.toInt() != 200) {
        QString detail = failureDetail(answer).trimmed();
        if (detail.isEmpty()) {
            // No words of its own (a redirect loop, an empty error page).
            detail = QStringLiteral("HTTP %1").arg(status.toInt());
            if (reply->error() != QNetworkReply::NoError) {
                detail += QStringLiteral(": ") + reply->errorString();
            }
        }
        throw ControlPlaneException(QStringLiteral("Public discovery failed: ") + detail,
                                    discovery_reason::ofStatus(status.toInt(), reply->error()));
    }
    // No JSON text holds a raw NUL; the decoder would take one for the end.
    if (answer.contains('\0')) {
        throw ControlPlaneException(
            QStringLiteral("Public discovery failed: the answer holds a NUL byte"),
            discovery_reason::unreadable());
    }
    try {
        // A decoder error and a rejection by DiscoveryRecord::fromJson both land in the catch
        // below as an unreadable answer.
        const Json decoded = platform::parseJson<Json>(platform::bytesOf(answer));
        co_return DiscoveryRecord::fromJson(decoded);
    } catch (const std::exception& error) {
        // A decoder's text quotes what it read.
        throw ControlPlaneException(QStringLiteral("Public discovery failed: ") +
                                        platform::quotedAnswer(QString::fromUtf8(error.what())),
                                    discovery_reason::unreadable());
    }
}

}  // namespace

// An empty reason is replaced by a fixed phrase, so reason() is never empty for this type.
ControlPlaneException::ControlPlaneException(QString message, QString reason)
    : DiscoveryFailure(QStringLiteral("ControlPlaneException: ") + message,
                       reason.isEmpty() ? QStringLiteral("the tenant could not be discovered")
                                        : std::move(reason)),
      message_(std::move(message)) {}

ControlPlaneService::ControlPlaneService(Options options)
    : controlPlaneUrl_(std::move(options.controlPlaneUrl)),
      clock_(options.clock),
      http_(std::make_shared<QNetworkAccessManager>()) {
    // Checked at construction, so an insecure URL fails before any request is made.
    platform::requireSecureTransport(QUrl(controlPlaneUrl_), QStringLiteral("The control plane"));
}

ControlPlaneService::~ControlPlaneService() = default;

QCoro::Task<DiscoveryRecord> ControlPlaneService::discoverPublicTenant(QString tenantHint) {
    return discover(http_, controlPlaneUrl_ + QString::fromLatin1(DISCOVERY_PATH), clock_,
                    std::move(tenantHint));
}

}  // namespace quovex::app
