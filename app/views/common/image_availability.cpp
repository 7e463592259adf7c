/*
 * Decides with bare HTTP requests whether an image URL answers. checkImageAvailable strips user
 * info, refuses URLs that are not web URLs or have no host, then calls statusOf with HEAD on a
 * private network manager. statusOf runs fetchHead once per hop and follows up to five redirects
 * by hand. A final status from 200 to 399 means available and 404 means not; any other status gets
 * one more round with GET. fetchHead settles as soon as a status is known, then aborts the reply.
 */
#include "app/views/common/image_availability.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

#include "platform/async/shared_future.h"

namespace quovex::app {

namespace {

constexpr int MAX_REDIRECTS = 5;

bool isWebScheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isUsable(const QUrl& url) {
    return url.isValid() && isWebScheme(url) && !url.host().isEmpty();
}

// Only these codes count as redirects; 300 and 304 end the chain as final statuses.
bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A jar that keeps nothing and offers nothing.
class NoCookies : public QNetworkCookieJar {
  public:
    using QNetworkCookieJar::QNetworkCookieJar;
    // No cookie is sent with any request.
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    // No cookie is stored; returning false reports that none were set.
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// The status code and the raw Location header of one response.
struct Head {
    int status = 0;
    QByteArray location;
};

// The head of one request, or none when it failed or took too long.
QCoro::Task<std::optional<Head>> fetchHead(QNetworkAccessManager* manager, QByteArray verb,
                                           QUrl url, std::chrono::milliseconds timeout,
                                           platform::Clock& clock) {
    QNetworkRequest request(url);
    // Redirects come back as plain statuses for statusOf to follow. The other attributes skip the
    // cache and leave cookies and authentication reuse to manual control.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // Qt aborts the transfer when no data moves for this long.
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    QNetworkReply* reply = verb == "HEAD" ? manager->head(request) : manager->get(request);

    platform::Completer<std::optional<Head>> done;
    // The first call completes the result and later calls do nothing. A failure, or a reply with
    // no HTTP status, gives none.
    auto settle = [reply, done](bool failed) mutable {
        if (done.isCompleted()) {
            return;
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (failed || !status.isValid()) {
            done.complete(std::nullopt);
            return;
        }
        done.complete(Head{status.toInt(), reply->rawHeader("Location")});
    };
    // Headers arrive before the body, so a status is often known here without waiting for any
    // body.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, settle]() mutable {
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            settle(false);
        }
    });
    // Also covers errors and replies that never showed a status on metaDataChanged; without a
    // status, the result is none.
    QObject::connect(reply, &QNetworkReply::finished, reply, [settle]() mutable { settle(false); });
    // A hard cap of three timeouts, for example 15 seconds for a 5-second timeout. It holds even
    // while data keeps trickling, which resets the transfer timeout.
    const platform::Timer cap = clock.singleShot(3 * timeout, [settle]() mutable { settle(true); });

    std::optional<Head> head = co_await done.future();
    // Stops the body at its head and drops the connection.
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    reply->abort();
    delete reply;
    co_return head;
}

// The status after following redirects, or none on a failure.
QCoro::Task<std::optional<int>> statusOf(QNetworkAccessManager* manager, QByteArray verb, QUrl url,
                                         std::chrono::milliseconds timeout,
                                         platform::Clock& clock) {
    // redirects counts the hops already followed. With the limit of five, at most six requests are
    // made, and a sixth redirect answer gives none.
    for (int redirects = 0;; ++redirects) {
        const std::optional<Head> head = co_await fetchHead(manager, verb, url, timeout, clock);
        if (!head) {
            co_return std::nullopt;
        }
        // A redirect without a Location header is taken as the final status.
        if (!isRedirect(head->status) || head->location.isEmpty()) {
            co_return head->status;
        }
        if (redirects == MAX_REDIRECTS) {
            co_return std::nullopt;
        }
        // Location is resolved against the current URL, so relative targets work. User info is
        // dropped at each hop, and a target that is not a web URL ends the chain with none.
        url = url.resolved(QUrl::fromEncoded(head->location)).adjusted(QUrl::RemoveUserInfo);
        if (!isUsable(url)) {
            co_return std::nullopt;
        }
    }
}

// Every status from 200 to 399 counts, including a final 300 or 304.
bool isAvailableStatus(int status) {
    return status >= 200 && status <= 399;
}

}  // namespace

std::optional<QUrl> usableImageUrl(const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!isUsable(url)) {
        return std::nullopt;
    }
    return url.adjusted(QUrl::RemoveUserInfo);
}

QCoro::Task<bool> checkImageAvailable(QUrl url, std::chrono::milliseconds timeout,
                                      platform::Clock& clock) {
    // User info is dropped again, since a caller may pass any URL.
    url = url.adjusted(QUrl::RemoveUserInfo);
    if (!isUsable(url)) {
        co_return false;
    }
    // Its own manager: no cache, no cookies, no stored credentials, and its
    // connections close with it.
    const auto manager = std::make_unique<QNetworkAccessManager>();
    // The manager takes ownership of the jar.
    manager->setCookieJar(new NoCookies);
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // fetchHead deletes each reply itself.
    manager->setAutoDeleteReplies(false);
    const std::optional<int> head =
        co_await statusOf(manager.get(), QByteArrayLiteral("HEAD"), url, timeout, clock);
    if (!head) {
        co_return false;
    }
    if (isAvailableStatus(*head)) {
        co_return true;
    }
    // A 404 is final; any other status, such as 403 or 405, is tried once more with GET.
    if (*head == 404) {
        co_return false;
    }
    const std::optional<int> get =
        co_await statusOf(manager.get(), QByteArrayLiteral("GET"), url, timeout, clock);
    // A failed GET, or a GET whose status is outside 200 to 399, gives false.
    co_return get&& isAvailableStatus(*get);
}

}  // namespace quovex::app
