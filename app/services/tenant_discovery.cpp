/*
 * Finds the tenant's discovery record, first from the record stored in preferences, then from the
 * SDK's shared cache file. If neither exists, it runs a signed-in POST to the control plane on a
 * background worker under a timeout and saves the answer to preferences. A cached record is
 * returned at once, even when stale, and a stale one starts a background discovery that renews it
 * for later sessions. A failed first-time discovery is logged in a banner, its reason is passed to
 * onFailure, and none is returned. The options are held as shared const data, so running
 * coroutines, including the detached refresh, keep them alive.
 */
#include "app/services/tenant_discovery.h"

#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <chrono>
#include <stdexcept>

#include "app/services/discovery_failure.h"
#include "platform/async/background_worker.h"
#include "platform/async/error_text.h"
#include "platform/async/timeout.h"
#include "platform/json/json_parse.h"
#include "platform/log/debug_log.h"
#include "platform/net/http_rules.h"

namespace quovex::app {

namespace {

using json::Json;
using Context = std::shared_ptr<const TenantDiscovery::Options>;
using Message = QMap<QString, QString>;
using namespace std::chrono_literals;

// The signed-in discovery's request limit; the worker gets 2 s more.
constexpr auto DISCOVERY_TIMEOUT = 10s;
// Shorter limit for the refresh that runs behind a cached record.
constexpr auto BACKGROUND_REFRESH_TIMEOUT = 5s;
// Extra time beyond the request limit before the outer timeout gives up on the worker, so the
// worker's own timer normally fires first.
constexpr auto WORKER_GRACE = 2s;

const char* const DISCOVERY_PATH = "/api/discovery/tenant";
// Cache text starting with this prefix is skipped, not parsed.
const char* const ENCIPHERED_PREFIX = "enc:v1:";
const char* const SHARED_CACHE_SUFFIX = "/.quovex/discovery-cache.json";

// Reads the injected clock, so cache expiry follows whatever clock the options supply.
DateTime nowFrom(const platform::Clock& clock) {
    return DateTime::fromMillisecondsSinceEpoch(clock.nowMs(), true);
}

// A missing key throws invalid_argument naming it; an empty value is returned as is.
QString required(const Message& message, const char* key) {
    const auto it = message.constFind(QString::fromLatin1(key));
    if (it == message.cend()) {
        throw std::invalid_argument(std::string("The discovery message has no ") + key);
    }
    return *it;
}

// Runs on the background worker: plain strings in, decoded JSON out.
Json _discoverTenantInBackground(Message message) {
    const QString baseUrl = required(message, "baseUrl");
    const QString idToken = required(message, "firebaseIdToken");
    const QString tenantHint = message.value(QStringLiteral("tenantHint"));
    bool isNumber = false;
    // The timeout travels as text in the message; anything that is not an integer is refused
    // before any request is sent.
    const int timeoutMs = message.value(QStringLiteral("timeoutMs")).toInt(&isNumber);
    if (!isNumber) {
        throw std::invalid_argument("The discovery message's timeoutMs is not an integer");
    }

    Json body = Json::object();
    if (!tenantHint.isEmpty()) {
        body["tenant_hint"] = json::utf8(tenantHint);
    }
    QNetworkRequest request{QUrl(baseUrl + QString::fromLatin1(DISCOVERY_PATH))};
    request.setRawHeader("Authorization", "Bearer " + idToken.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    platform::refuseRedirects(request);

    // The manager, event loop and timer live only inside this call; the reply is declared later,
    // so it is destroyed before the manager.
    QNetworkAccessManager http;
    QEventLoop loop;
    std::unique_ptr<QNetworkReply> reply(
        http.post(request, QByteArray::fromStdString(body.dump())));
    // Connected before the isFinished check, so a reply that finishes at any point ends the loop,
    // and one already finished never enters it.
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    const platform::AnswerSizeLimit sizeLimit(reply.get());
    bool timedOut = false;
    QTimer limit;
    limit.setSingleShot(true);
    // Aborting makes the reply emit finished, which ends the loop; timedOut tells this case apart
    // from other network errors.
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    limit.start(timeoutMs);
    if (!reply->isFinished()) {
        loop.exec();
    }
    limit.stop();
    if (timedOut) {
        throw platform::TimeoutError(std::chrono::milliseconds(timeoutMs));
    }
    if (sizeLimit.exceeded()) {
        throw DiscoveryFailure(platform::AnswerSizeLimit::failureText(),
                               discovery_reason::tooLarge());
    }
    // No HTTP status means no answer arrived, so the failure is classified by the transport error.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        throw DiscoveryFailure(reply->errorString(), discovery_reason::ofTransport(reply->error()));
    }
    const QByteArray answer = reply->readAll();
    // Any status other than 200 fails, quoting the answer body and classifying the failure by
    // status.
    if (status.toInt() != 200) {
        throw DiscoveryFailure(QStringLiteral("Discovery failed: HTTP %1: %2")
                                   .arg(status.toInt())
                                   .arg(platform::quotedAnswer(answer)),
                               discovery_reason::ofStatus(status.toInt(), reply->error()));
    }
    // No JSON text holds a raw NUL; the decoder would take one for the end.
    if (answer.contains('\0')) {
        throw DiscoveryFailure(QStringLiteral("The discovery answer holds a NUL byte"),
                               discovery_reason::unreadable());
    }
    // Both parse errors and a non-object answer are reported as unreadable.
    try {
        Json decoded = platform::parseJson<Json>(platform::bytesOf(answer));
        json::requireObject(decoded, "The discovery answer");
        return decoded;
    } catch (const std::exception& error) {
        throw DiscoveryFailure(QString::fromUtf8(error.what()), discovery_reason::unreadable());
    }
}

QCoro::Task<Json> _discoverTenantJsonInIsolate(Context context, QString baseUrl, QString idToken,
                                               std::chrono::milliseconds timeout) {
    // Only strings cross to the worker; the timeout is sent in milliseconds.
    const Message message{{QStringLiteral("baseUrl"), baseUrl},
                          {QStringLiteral("firebaseIdToken"), idToken},
                          {QStringLiteral("timeoutMs"), QString::number(timeout.count())}};
    QCoro::Task<Json> work =
        platform::runInBackground(context->workers, &_discoverTenantInBackground, message);
    // The outer limit is the request timeout plus WORKER_GRACE, measured on the injected clock.
    QCoro::Task<Json> limited =
        platform::withTimeout(std::move(work), timeout + WORKER_GRACE, *context->clock);
    co_return co_await limited;
}

std::optional<QString> _tryGetSdkDiscoveryCacheFile(const QProcessEnvironment& environment) {
    // An explicit cache path, trimmed, wins. Otherwise the first of HOME, USERPROFILE and HOMEPATH
    // that is set decides; a set but blank one yields none without trying the next (HOME="" with
    // USERPROFILE set gives none).
    const QString configured =
        environment.value(QStringLiteral("QUOVEX_DISCOVERY_CACHE_FILE")).trimmed();
    if (!configured.isEmpty()) {
        return configured;
    }
    for (const char* name : {"HOME", "USERPROFILE", "HOMEPATH"}) {
        if (environment.contains(QString::fromLatin1(name))) {
            const QString home = environment.value(QString::fromLatin1(name)).trimmed();
            if (home.isEmpty()) {
                return std::nullopt;
            }
            return home + QString::fromLatin1(SHARED_CACHE_SUFFIX);
        }
    }
    return std::nullopt;
}

// The SDK's own cache; read, never written.
QCoro::Task<std::optional<DiscoveryRecord>> _tryLoadDiscoveryFromSdkCache(Context context) {
    // Any failure, including a missing file, empty or enciphered text, non-object JSON or no
    // "__default__" object, yields none.
    try {
        const std::optional<QString> path = _tryGetSdkDiscoveryCacheFile(context->environment);
        if (!path) {
            co_return std::nullopt;
        }
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly)) {
            co_return std::nullopt;
        }
        const QString text = QString::fromUtf8(file.readAll()).trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1String(ENCIPHERED_PREFIX))) {
            co_return std::nullopt;
        }
        const Json decoded = platform::parseJson<Json>(json::utf8(text));
        if (!decoded.is_object()) {
            co_return std::nullopt;
        }
        const Json* record = json::member(decoded, "__default__");
        if (!record || !record->is_object()) {
            co_return std::nullopt;
        }
        co_return DiscoveryRecord::fromJson(*record);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<DiscoveryRecord>> _loadCachedDiscoveryRecord(Context context) {
    // The preferences record comes first, and an empty one falls through to the SDK cache. A
    // stored record that fails to parse yields none without trying the SDK cache.
    try {
        if (!context->preferences) {
            co_return std::nullopt;
        }
        const std::optional<QString> stored =
            context->preferences->getString(QString::fromLatin1(DISCOVERY_RECORD_PREFERENCE_KEY));
        if (stored && !stored->isEmpty()) {
            co_return DiscoveryRecord::fromJson(platform::parseJson<Json>(json::utf8(*stored)));
        }
        QCoro::Task<std::optional<DiscoveryRecord>> shared = _tryLoadDiscoveryFromSdkCache(context);
        co_return co_await shared;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> _saveCachedDiscoveryRecord(Context context, DiscoveryRecord record) {
    // A failed write is swallowed, so discovery still succeeds.
    try {
        if (context->preferences) {
            QCoro::Task<void> write = context->preferences->setString(
                QString::fromLatin1(DISCOVERY_RECORD_PREFERENCE_KEY),
                json::fromUtf8(record.toJson().dump()));
            co_await write;
        }
    } catch (...) {
        // The record still serves this session.
    }
}

QCoro::Task<DiscoveryRecord> discoverAndSave(Context context, QString idToken,
                                             std::chrono::milliseconds timeout) {
    QCoro::Task<Json> discovery =
        _discoverTenantJsonInIsolate(context, context->controlPlaneUrl, idToken, timeout);
    const Json answer = co_await discovery;
    // A record that fails to decode is reported as an unreadable discovery failure, not as a raw
    // exception.
    DiscoveryRecord record = [&answer] {
        try {
            return DiscoveryRecord::fromJson(answer);
        } catch (const std::exception& error) {
            throw DiscoveryFailure(QString::fromUtf8(error.what()), discovery_reason::unreadable());
        }
    }();
    // The save is awaited before the record is returned.
    QCoro::Task<void> save = _saveCachedDiscoveryRecord(context, record);
    co_await save;
    co_return record;
}

// Renews a stale cached record for the next session; never reports anything.
QCoro::Task<void> refreshInBackground(Context context, QString idToken) {
    // Every failure is swallowed, because no caller waits on this task.
    try {
        QCoro::Task<DiscoveryRecord> refresh =
            discoverAndSave(context, idToken, BACKGROUND_REFRESH_TIMEOUT);
        co_await refresh;
    } catch (...) {
    }
}

void logDiscoveryFailure(const QString& errorText) {
    // Sixty box-drawing characters form the banner's top and bottom edges.
    const QString bars(60, QChar(0x2550));
    QStringList lines{QStringLiteral("╔") + bars, QStringLiteral("║ Tenant discovery failed!"),
                      QStringLiteral("║ Error: ") + errorText};
    // An error text mentioning tenant_not_found gets the account-mapping advice; any other failure
    // gets the generic hint.
    if (errorText.contains(QLatin1String("tenant_not_found"))) {
        lines << QStringLiteral("║ The control-plane could not map this account to a tenant.")
              << QStringLiteral("║ If you recently used anonymous browsing, clear any tenant")
              << QStringLiteral("║ overrides and try again. Otherwise, your account may not")
              << QStringLiteral("║ be linked to a tenant in the production database.");
    } else {
        lines << QStringLiteral("║ This usually means your Firebase account is not linked to")
              << QStringLiteral("║ a tenant in the production Quovex database.");
    }
    lines << QStringLiteral("╚") + bars;
    for (const QString& line : lines) {
        platform::debugLog(line);
    }
}

QCoro::Task<std::optional<DiscoveryRecord>> resolve(Context context, QString idToken) {
    QCoro::Task<std::optional<DiscoveryRecord>> load = _loadCachedDiscoveryRecord(context);
    std::optional<DiscoveryRecord> cached = co_await load;
    if (cached) {
        const DateTime now = nowFrom(*context->clock);
        // An expired or refresh-due record is still returned now; only the renewal happens in the
        // background.
        if (cached->cacheControl().isExpired(now) || cached->cacheControl().shouldRefresh(now)) {
            // The returned task is not awaited; the caller gets the cached record without waiting
            // for the refresh.
            refreshInBackground(context, idToken);
        }
        co_return cached;
    }
    // The exception is kept and handled after the catch block: it is logged first, then classified
    // for onFailure.
    std::exception_ptr failure;
    try {
        QCoro::Task<DiscoveryRecord> discovery =
            discoverAndSave(context, idToken, DISCOVERY_TIMEOUT);
        co_return co_await discovery;
    } catch (...) {
        failure = std::current_exception();
    }
    logDiscoveryFailure(platform::errorText(failure));
    if (context->onFailure) {
        context->onFailure(discoveryReason(failure));
    }
    co_return std::nullopt;
}

}  // namespace

TenantDiscovery::TenantDiscovery(Options options)
    : options_(std::make_shared<const Options>(std::move(options))) {
    platform::requireSecureTransport(QUrl(options_->controlPlaneUrl),
                                     QStringLiteral("The control plane"));
}

QCoro::Task<std::optional<DiscoveryRecord>> TenantDiscovery::resolveRecord(QString idToken) const {
    // Passes the shared options pointer, so a running resolve keeps them alive even if this object
    // is destroyed.
    return resolve(options_, std::move(idToken));
}

}  // namespace quovex::app
