#include "app/services/update_service.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <chrono>

#include <qcoro/qcoronetworkreply.h>

#include "app/core/utils/json_fields.h"
#include "platform/async/background_worker.h"
#include "platform/json/json_parse.h"
#include "platform/net/http_rules.h"

namespace quovex::app {

namespace {

using json::Json;
using namespace std::chrono_literals;

// A feed that never answers must not leave the check running for ever.
constexpr auto REQUEST_LIMIT = 30s;
// Same-origin redirects followed per request.
constexpr int MAX_REDIRECTS = 5;

const QString REPOSITORY = QStringLiteral("quovexlabs/quovex-browser");
const QString VERSION_FALLBACK = QStringLiteral("0.0.0");

struct FeedAnswer {
    int status = 0;
    QByteArray body;
};

bool isSuccess(int status) {
    return status >= 200 && status <= 299;
}

UpdateCheckException statusFailure(int status) {
    return UpdateCheckException(QStringLiteral("Update check failed: HTTP %1").arg(status));
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    const auto defaultPort = [](const QUrl& url) {
        return url.port(
            url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && defaultPort(a) == defaultPort(b);
}

// GET with the feed's headers and no credential; redirects to another origin
// arrive as their own status.
QCoro::Task<FeedAnswer> fetch(std::shared_ptr<QNetworkAccessManager> http, QUrl url,
                              platform::Clock* clock) {
    for (int hop = 0;; ++hop) {
        QNetworkRequest request(url);
        request.setRawHeader("Accept", "application/vnd.github+json");
        request.setRawHeader("User-Agent", "quovex-browser");
        platform::refuseRedirects(request);
        std::unique_ptr<QNetworkReply> reply(http->get(request));
        const platform::AnswerSizeLimit sizeLimit(reply.get());
        bool timedOut = false;
        QNetworkReply* pending = reply.get();
        platform::Timer limit = clock->singleShot(REQUEST_LIMIT, [pending, &timedOut] {
            timedOut = true;
            pending->abort();
        });
        co_await qCoro(reply.get()).waitForFinished();
        limit.cancel();
        if (timedOut) {
            throw UpdateCheckException(QStringLiteral("Update check failed: timeout"));
        }
        if (sizeLimit.exceeded()) {
            throw std::runtime_error(platform::AnswerSizeLimit::failureText().toStdString());
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            throw std::runtime_error(reply->errorString().toStdString());
        }
        const int code = status.toInt();
        if (code >= 300 && code <= 399 && hop < MAX_REDIRECTS) {
            const QUrl target =
                url.resolved(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
            if (target.isValid() && sameOrigin(url, target)) {
                url = target;
                continue;
            }
        }
        co_return FeedAnswer{code, reply->readAll()};
    }
}

// The following run on a worker thread.

struct ReleaseFields {
    std::optional<QString> tagName;
    std::optional<QString> htmlUrl;
};

std::optional<QString> optionalText(const Json& object, const char* key) {
    const Json* value = json::member(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        throw std::runtime_error(std::string("The release's \"") + key + "\" is not a text");
    }
    return json::fromUtf8(value->get<std::string>());
}

ReleaseFields decodeRelease(const QByteArray& body) {
    const Json decoded = platform::parseJson<Json>(platform::bytesOf(body));
    if (!decoded.is_object()) {
        throw std::runtime_error("The release answer is not a JSON object");
    }
    return {optionalText(decoded, "tag_name"), optionalText(decoded, "html_url")};
}

std::optional<QString> newestTagVersion(const QByteArray& body) {
    const Json decoded = platform::parseJson<Json>(platform::bytesOf(body));
    if (!decoded.is_array()) {
        throw std::runtime_error("The tags answer is not a JSON list");
    }
    std::optional<QString> best;
    for (const Json& element : decoded) {
        if (!element.is_object()) {
            continue;
        }
        const Json* name = json::member(element, "name");
        if (!name || !name->is_string()) {
            continue;
        }
        const QString tag = json::fromUtf8(name->get<std::string>()).trimmed();
        if (tag.isEmpty()) {
            continue;
        }
        const std::optional<QString> version = update_versions::normalizeVersionFromTag(tag);
        if (version && (!best || update_versions::compareSemver(*version, *best) > 0)) {
            best = version;
        }
    }
    return best;
}

// Only a page of the configured web host is handed to the system browser.
bool isTrustedPage(const QUrl& page, const QUrl& webBase) {
    return page.isValid() && !page.host().isEmpty() && page.userInfo().isEmpty() &&
           sameOrigin(page, webBase);
}

}  // namespace

UpdateCheckException::UpdateCheckException(QString message)
    : std::runtime_error(("Exception: " + message).toStdString()), message_(std::move(message)) {}

QString configuredReleaseUrl(const char* variable, const char* fallback,
                             const QProcessEnvironment& environment) {
    QString configured = environment.value(QString::fromLatin1(variable)).trimmed();
    while (configured.endsWith(QLatin1Char('/'))) {
        configured.chop(1);
    }
    return configured.isEmpty() ? QString::fromLatin1(fallback) : configured;
}

UpdateService::UpdateService(Options options)
    : apiBaseUrl_(std::move(options.apiBaseUrl)),
      webBaseUrl_(std::move(options.webBaseUrl)),
      clock_(options.clock),
      http_(std::make_shared<QNetworkAccessManager>()) {}

UpdateService::~UpdateService() = default;

QUrl UpdateService::_latestReleaseApi() const {
    return QUrl(apiBaseUrl_ + QStringLiteral("/repos/") + REPOSITORY +
                QStringLiteral("/releases/latest"));
}

QUrl UpdateService::_tagsApi() const {
    return QUrl(apiBaseUrl_ + QStringLiteral("/repos/") + REPOSITORY +
                QStringLiteral("/tags?per_page=100"));
}

QUrl UpdateService::_fallbackReleasePage() const {
    return QUrl(webBaseUrl_ + QLatin1Char('/') + REPOSITORY + QStringLiteral("/releases"));
}

QUrl UpdateService::organisationPage() const {
    return QUrl(webBaseUrl_ + QStringLiteral("/quovexlabs"));
}

QUrl UpdateService::issuesPage() const {
    return QUrl(webBaseUrl_ + QLatin1Char('/') + REPOSITORY + QStringLiteral("/issues"));
}

QCoro::Task<AppUpdateCheckResult> UpdateService::checkForUpdates(QString currentVersion) {
    // Checked before anything is sent.
    platform::requireSecureTransport(QUrl(apiBaseUrl_),
                                     QString::fromLatin1(RELEASE_API_URL_VARIABLE));
    platform::requireSecureTransport(QUrl(webBaseUrl_),
                                     QString::fromLatin1(RELEASE_WEB_URL_VARIABLE));
    // Nothing of the service is touched after the first suspension: it may be gone.
    const std::shared_ptr<QNetworkAccessManager> http = http_;
    platform::Clock* const clock = clock_;
    const QUrl fallbackPage = _fallbackReleasePage();
    const QUrl tagsApi = _tagsApi();
    const QUrl webBase(webBaseUrl_);

    QCoro::Task<FeedAnswer> asking = fetch(http, _latestReleaseApi(), clock);
    const FeedAnswer release = co_await asking;
    AppUpdateCheckResult result;
    if (isSuccess(release.status)) {
        QCoro::Task<ReleaseFields> decoding =
            platform::runInBackground(&decodeRelease, release.body);
        const ReleaseFields fields = co_await decoding;
        result.latestVersion =
            update_versions::normalizeVersionFromTag(fields.tagName.value_or(QString()).trimmed())
                .value_or(VERSION_FALLBACK);
        const QUrl page = fields.htmlUrl ? QUrl(*fields.htmlUrl, QUrl::StrictMode) : QUrl();
        result.releaseUrl = isTrustedPage(page, webBase) ? page : fallbackPage;
    } else if (release.status == 404) {
        QCoro::Task<FeedAnswer> askingTags = fetch(http, tagsApi, clock);
        const FeedAnswer tags = co_await askingTags;
        if (!isSuccess(tags.status)) {
            throw statusFailure(tags.status);
        }
        QCoro::Task<std::optional<QString>> decoding =
            platform::runInBackground(&newestTagVersion, tags.body);
        result.latestVersion = (co_await decoding).value_or(VERSION_FALLBACK);
        result.releaseUrl = fallbackPage;
    } else {
        throw statusFailure(release.status);
    }
    result.updateAvailable =
        update_versions::compareSemver(update_versions::stripBuild(currentVersion),
                                       result.latestVersion) < 0;
    co_return result;
}

namespace update_versions {

std::optional<QString> normalizeVersionFromTag(const QString& tag) {
    static const QRegularExpression pattern(QStringLiteral("^([0-9]+\\.[0-9]+\\.[0-9]+)"));
    QStringView rest(tag);
    if (rest.startsWith(QLatin1String("browser-v"))) {
        rest = rest.mid(9);
    }
    if (rest.startsWith(QLatin1Char('v'))) {
        rest = rest.mid(1);
    }
    const QRegularExpressionMatch match = pattern.match(rest.toString());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1);
}

QString stripBuild(const QString& version) {
    const qsizetype plus = version.indexOf(QLatin1Char('+'));
    return plus < 0 ? version : version.left(plus);
}

std::array<qint64, 3> parseSemver(const QString& version) {
    static const QRegularExpression integer(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    const QStringList pieces = version.split(QLatin1Char('.'));
    std::array<qint64, 3> numbers{0, 0, 0};
    for (qsizetype k = 0; k < 3 && k < pieces.size(); ++k) {
        if (!integer.match(pieces[k]).hasMatch()) {
            continue;
        }
        bool ok = false;
        const qint64 value = pieces[k].trimmed().toLongLong(&ok);
        numbers[std::size_t(k)] = ok ? value : 0;
    }
    return numbers;
}

int compareSemver(const QString& a, const QString& b) {
    const std::array<qint64, 3> left = parseSemver(a);
    const std::array<qint64, 3> right = parseSemver(b);
    for (std::size_t k = 0; k < 3; ++k) {
        if (left[k] != right[k]) {
            return left[k] < right[k] ? -1 : 1;
        }
    }
    return 0;
}

}  // namespace update_versions

}  // namespace quovex::app
