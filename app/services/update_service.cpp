/*
 * Checks a release feed for the newest browser version and builds the URLs of its pages from two
 * configured base URLs. checkForUpdates first refuses insecure base URLs. fetch then asks the
 * latest-release endpoint, following same-origin redirects under a time and size limit, and a 404
 * falls back to the tag list. decodeFeed parses each body on a worker thread and turns parse
 * errors into UpdateCheckException, and the version found is then compared with the running one.
 * The coroutine copies the network manager, clock and URLs before its first suspension, so it
 * keeps no reference to the service.
 */
#include "app/services/update_service.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <chrono>

#include <qcoro/qcoronetworkreply.h>

#include "platform/async/background_worker.h"
#include "platform/json/json_parse.h"
#include "platform/log/debug_log.h"
#include "platform/net/http_rules.h"

namespace quovex::app {

namespace {

using namespace std::chrono_literals;

// A feed that never answers must not leave the check running for ever.
constexpr auto REQUEST_LIMIT = 30s;
// Same-origin redirects followed per request.
constexpr int MAX_REDIRECTS = 5;

// Owner and name of the repository, placed into every feed and page URL built below.
const QString REPOSITORY = QStringLiteral("quovexlabs/quovex-browser");
// Reported as the latest version when no tag can be normalized into a version.
const QString VERSION_FALLBACK = QStringLiteral("0.0.0");

// Raw result of one fetch: the final HTTP status after any followed redirects, and the body.
struct FeedAnswer {
    int status = 0;
    QByteArray body;
};

// Any 2xx counts; a 3xx that was not followed is not a success.
bool isSuccess(int status) {
    return status >= 200 && status <= 299;
}

// For status 503, message() is "Update check failed: HTTP 503" and what() adds the "Exception: "
// prefix.
UpdateCheckException statusFailure(int status) {
    return UpdateCheckException(QStringLiteral("Update check failed: HTTP %1").arg(status));
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    // Any scheme other than https is given 80 as its default port.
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
    // hop counts redirects already followed. Hops 0 to 4 may follow one, so at most five are
    // followed, and a sixth 3xx is returned as it is.
    for (int hop = 0;; ++hop) {
        QNetworkRequest request(url);
        request.setRawHeader("Accept", "application/vnd.github+json");
        request.setRawHeader("User-Agent", "quovex-browser");
        // Redirects are followed by this loop instead, so each target is checked against the
        // current origin before it is requested.
        platform::refuseRedirects(request);
        std::unique_ptr<QNetworkReply> reply(http->get(request));
        // Watches the reply's size while it downloads; its verdict is read after the wait.
        const platform::AnswerSizeLimit sizeLimit(reply.get());
        bool timedOut = false;
        QNetworkReply* pending = reply.get();
        // The timer aborts the reply, which ends the wait below. timedOut tells that abort apart
        // from other network errors, and the timer is cancelled right after the wait.
        platform::Timer limit = clock->singleShot(REQUEST_LIMIT, [pending, &timedOut] {
            timedOut = true;
            pending->abort();
        });
        co_await qCoro(reply.get()).waitForFinished();
        limit.cancel();
        // Checked before the status, since an aborted reply has no status to read.
        if (timedOut) {
            throw UpdateCheckException(QStringLiteral("Update check failed: timeout"));
        }
        if (sizeLimit.exceeded()) {
            throw UpdateCheckException(QStringLiteral("Update check failed: ") +
                                       platform::AnswerSizeLimit::failureText());
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No HTTP status means no HTTP answer arrived, so the network error text is reported
        // instead.
        if (!status.isValid()) {
            throw UpdateCheckException(QStringLiteral("Update check failed: ") +
                                       reply->errorString());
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
        // Any other answer, including a redirect to another origin, is returned with its status
        // for the caller to judge.
        co_return FeedAnswer{code, reply->readAll()};
    }
}

// The feed's answer decoded by `decode` on a worker thread. An answer that is
// no JSON at all is said in plain words; the parser's own text, which quotes
// the answer, goes only to the debug log. The decoder's own failures (a
// mistyped member) are update-check failures like the others.
template <class T>
QCoro::Task<T> decodeFeed(T (*decode)(const QByteArray&), QByteArray body) {
    // Set only by the two JSON catches. The code after the try runs only when one of them fired,
    // since success returns and other errors throw.
    QString unreadable;
    try {
        // The decoder runs on a worker thread, and its exception comes back through the awaited
        // task.
        QCoro::Task<T> decoding = platform::runInBackground(decode, std::move(body));
        co_return co_await decoding;
    } catch (const nlohmann::json::exception& error) {
        unreadable = QString::fromUtf8(error.what());
    } catch (const platform::JsonDepthError& error) {
        unreadable = QString::fromUtf8(error.what());
    } catch (const std::runtime_error& error) {
        throw UpdateCheckException(QStringLiteral("Update check failed: ") +
                                   QString::fromUtf8(error.what()));
    }
    platform::debugLog(QStringLiteral("[Update] The release feed's answer could not be read: ") +
                       unreadable);
    // The thrown text carries none of the parser's words, so nothing quoted from the answer
    // reaches the user.
    throw UpdateCheckException(
        QStringLiteral("Update check failed: the release feed's answer could not be read"));
}

// Only a page of the configured web host is handed to the system browser.
bool isTrustedPage(const QUrl& page, const QUrl& webBase) {
    // A page must parse, name a host, carry no user info and share scheme, host and port with the
    // web base. Otherwise the caller opens the releases listing instead.
    return page.isValid() && !page.host().isEmpty() && page.userInfo().isEmpty() &&
           sameOrigin(page, webBase);
}

}  // namespace

// message() keeps the text without the prefix.
UpdateCheckException::UpdateCheckException(QString message)
    : std::runtime_error(("Exception: " + message).toStdString()), message_(std::move(message)) {}

// A value of "  x/// " becomes "x"; an unset, empty or blank value yields fallback.
QString configuredReleaseUrl(const char* variable, const char* fallback,
                             const QProcessEnvironment& environment) {
    QString configured = environment.value(QString::fromLatin1(variable)).trimmed();
    while (configured.endsWith(QLatin1Char('/'))) {
        configured.chop(1);
    }
    return configured.isEmpty() ? QString::fromLatin1(fallback) : configured;
}

// One network manager, held by shared_ptr so that a running check keeps it alive after the service
// is gone.
UpdateService::UpdateService(Options options)
    : apiBaseUrl_(std::move(options.apiBaseUrl)),
      webBaseUrl_(std::move(options.webBaseUrl)),
      clock_(options.clock),
      http_(std::make_shared<QNetworkAccessManager>()) {}

UpdateService::~UpdateService() = default;

// Plain concatenation gives a single slash when the base comes from configuredReleaseUrl, which
// strips trailing slashes.
QUrl UpdateService::_latestReleaseApi() const {
    return QUrl(apiBaseUrl_ + QStringLiteral("/repos/") + REPOSITORY +
                QStringLiteral("/releases/latest"));
}

QUrl UpdateService::_tagsApi() const {
    // Asks for up to a hundred tags in one page; no later page is requested.
    return QUrl(apiBaseUrl_ + QStringLiteral("/repos/") + REPOSITORY +
                QStringLiteral("/tags?per_page=100"));
}

QUrl UpdateService::_fallbackReleasePage() const {
    // The releases listing, opened when the feed gives no usable page of its own.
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
    // Computed now, while the service is certainly still there.
    const QUrl fallbackPage = _fallbackReleasePage();
    const QUrl tagsApi = _tagsApi();
    const QUrl webBase(webBaseUrl_);

    QCoro::Task<FeedAnswer> asking = fetch(http, _latestReleaseApi(), clock);
    const FeedAnswer release = co_await asking;
    AppUpdateCheckResult result;
    // There are three outcomes: a 2xx reads the release, a 404 falls back to the newest tag, and
    // anything else fails the check.
    if (isSuccess(release.status)) {
        QCoro::Task<release_feed::ReleaseFields> decoding =
            decodeFeed(&release_feed::decodeRelease, release.body);
        const release_feed::ReleaseFields fields = co_await decoding;
        // A missing tag, or one that does not normalize, gives VERSION_FALLBACK.
        result.latestVersion =
            update_versions::normalizeVersionFromTag(fields.tagName.value_or(QString()).trimmed())
                .value_or(VERSION_FALLBACK);
        // StrictMode leaves a malformed URL invalid, which isTrustedPage then rejects.
        const QUrl page = fields.htmlUrl ? QUrl(*fields.htmlUrl, QUrl::StrictMode) : QUrl();
        result.releaseUrl = isTrustedPage(page, webBase) ? page : fallbackPage;
    } else if (release.status == 404) {
        QCoro::Task<FeedAnswer> askingTags = fetch(http, tagsApi, clock);
        const FeedAnswer tags = co_await askingTags;
        // A failed tag request fails the check with its own status, not with the 404.
        if (!isSuccess(tags.status)) {
            throw statusFailure(tags.status);
        }
        QCoro::Task<std::optional<QString>> decoding =
            decodeFeed(&release_feed::newestTagVersion, tags.body);
        result.latestVersion = (co_await decoding).value_or(VERSION_FALLBACK);
        // Tags carry no page of their own, so the releases listing is used.
        result.releaseUrl = fallbackPage;
    } else {
        throw statusFailure(release.status);
    }
    // Build metadata of the running version is stripped first; an update is reported only when
    // ours compares strictly lower.
    result.updateAvailable =
        update_versions::compareSemver(update_versions::stripBuild(currentVersion),
                                       result.latestVersion) < 0;
    co_return result;
}

}  // namespace quovex::app
