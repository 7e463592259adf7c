/*
 * Connects an X (Twitter) account through the three-legged OAuth 1.0a flow and returns it as a
 * SocialAccount. runTwitterFlow drives the steps in order: a signed request-token call, then a
 * browser authorisation whose redirect is caught by a loopback OAuthCallbackServer, then a signed
 * access-token call, and finally a profile lookup for name and avatar. The service must be owned
 * by a std::shared_ptr, because the flow coroutines call shared_from_this to stay alive while
 * suspended. The counter flow_, the pending callback and the stored server let cancelPendingFlow
 * end a running flow from outside and free the callback port at once. The network steps catch
 * their own errors and yield nothing.
 */
#include "app/services/oauth_service.h"

#include <QNetworkAccessManager>
#include <QUrlQuery>

#include "app/services/oauth_callback_server.h"
#include "app/services/x_answers.h"
#include "platform/async/background_worker.h"
#include "platform/async/shared_future.h"
#include "platform/desktop/desktop.h"
#include "platform/json/json_parse.h"
#include "platform/log/debug_log.h"

namespace quovex::app {

namespace {

using Answer = QMap<QString, QString>;

const char* const LINKEDIN_COMING_SOON =
    "LinkedIn integration coming soon! We are setting up API access.";

// An empty value counts as missing. For example, an answer without oauth_token_secret throws "The
// request token answer has no oauth_token_secret", which authenticateTwitter logs before returning
// no account.
QString required(const Answer& answer, const QString& key, const char* step) {
    const QString value = answer.value(key);
    if (value.isEmpty()) {
        throw std::runtime_error(
            QStringLiteral("The %1 answer has no %2").arg(QLatin1String(step), key).toStdString());
    }
    return value;
}

QString bodyText(const QByteArray& body) {
    return QString::fromUtf8(body);
}

}  // namespace

// what() carries an "Exception: " prefix before the message.
OAuthException::OAuthException(const QString& message)
    : std::runtime_error(("Exception: " + message).toStdString()) {}

OAuthService::OAuthService(XApiConfig config, Options options)
    : config_(std::move(config)),
      options_(std::move(options)),
      signer_(config_.consumerKey, config_.consumerSecret, options_.nonces, options_.seconds),
      http_(new QNetworkAccessManager) {}

// Deletion of the network manager is handed to the Qt event loop instead of happening inside the
// owner's destructor.
void OAuthService::DeleteLater::operator()(QNetworkAccessManager* http) const {
    http->deleteLater();
}

OAuthService::~OAuthService() {
    // Deleted at once, not later, because the service itself is going away. The QPointer is null
    // if the server was already deleted.
    if (_callbackServer) {
        delete _callbackServer.data();
    }
}

bool OAuthService::isWaitingForCallback() const {
    return !_callbackServer.isNull();
}

void OAuthService::cancelPendingFlow() {
    // Raising the counter makes every running flow see ended() at its next check and stop.
    ++flow_;
    // Completing with nothing wakes a flow waiting in _performOAuth1Flow, which then returns no
    // verifier.
    if (pendingCallback_ && !pendingCallback_->isCompleted()) {
        pendingCallback_->complete(std::nullopt);
    }
    pendingCallback_.reset();
    if (_callbackServer) {
        // Closed now, not with the flow's next turn: the port is free for the next "Connect".
        _callbackServer->close();
        _callbackServer->deleteLater();
        _callbackServer.clear();
    }
}

QString OAuthService::callbackUrl() const {
    // The port must match the one the callback server listens on. This URL is signed into the
    // request-token call as oauth_callback.
    return QStringLiteral("http://localhost:%1/callback").arg(config_.callbackPort);
}

QCoro::Task<std::optional<SocialAccount>> OAuthService::authenticateLinkedIn() {
    // co_return makes this a coroutine, so the exception surfaces when the task is awaited.
    throw OAuthException(QString::fromLatin1(LINKEDIN_COMING_SOON));
    co_return std::nullopt;
}

QCoro::Task<std::optional<SocialAccount>> OAuthService::authenticateTwitter() {
    // Keeps the service alive across the awaits. Any exception from the flow, including a
    // required() failure, is logged and becomes no account.
    const std::shared_ptr<OAuthService> self = shared_from_this();
    try {
        co_return co_await self->runTwitterFlow();
    } catch (const std::exception& error) {
        platform::debugLog(QStringLiteral("Twitter OAuth 1.0a error: ") +
                           QString::fromUtf8(error.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<SocialAccount>> OAuthService::runTwitterFlow() {
    // A cancel ends every flow started before it.
    const quint64 flow = flow_;
    // ended() is checked after every await, because a cancel may happen while the flow is
    // suspended. A cancelled flow returns nothing and skips every later step.
    const auto ended = [this, flow] {
        if (flow_ != flow) {
            platform::debugLog(QStringLiteral("Twitter OAuth 1.0a flow ended before it finished"));
            return true;
        }
        return false;
    };
    const std::optional<Answer> requestToken = co_await _getTwitterRequestToken();
    if (ended()) {
        co_return std::nullopt;
    }
    if (!requestToken) {
        platform::debugLog(QStringLiteral("Failed to get request token"));
        co_return std::nullopt;
    }
    const QString token = required(*requestToken, QStringLiteral("oauth_token"), "request token");
    const QString secret =
        required(*requestToken, QStringLiteral("oauth_token_secret"), "request token");

    QUrl authorize = XApiConfig::endpoint(config_.apiBaseUrl, QStringLiteral("/oauth/authorize"));
    // StrictMode keeps the already encoded token as given; for example, a token "a+b" is sent as
    // oauth_token=a%2Bb.
    authorize.setQuery(QStringLiteral("oauth_token=") + percentEncode(token), QUrl::StrictMode);
    // Suspends until the redirect arrives, CALLBACK_LIMIT passes or the flow is cancelled.
    const std::optional<QString> verifier = co_await _performOAuth1Flow(authorize, token);
    if (ended()) {
        co_return std::nullopt;
    }
    if (!verifier) {
        platform::debugLog(QStringLiteral("Failed to get OAuth verifier"));
        co_return std::nullopt;
    }

    // The request token's secret signs this call together with the verifier taken from the
    // redirect.
    const std::optional<Answer> access = co_await _getTwitterAccessToken(token, secret, *verifier);
    if (ended()) {
        co_return std::nullopt;
    }
    if (!access) {
        platform::debugLog(QStringLiteral("Failed to get access token"));
        co_return std::nullopt;
    }
    const QString accessToken = required(*access, QStringLiteral("oauth_token"), "access token");
    const QString accessSecret =
        required(*access, QStringLiteral("oauth_token_secret"), "access token");
    // Either value may be empty; that only changes the fallbacks below.
    const QString screenName = access->value(QStringLiteral("screen_name"));
    const QString userId = access->value(QStringLiteral("user_id"));

    const std::optional<json::Json> details =
        co_await _getTwitterUserInfo1a(accessToken, accessSecret);
    if (ended()) {
        co_return std::nullopt;
    }
    // A failed profile lookup leaves only the name and avatar empty; the account is still created.
    const xanswers::AccountDetails shown =
        details ? xanswers::accountDetailsOf(*details) : xanswers::AccountDetails{};
    const std::optional<QString>& name = shown.name;
    const std::optional<QString>& avatar = shown.avatarUrl;

    SocialAccount::Fields fields;
    fields.platform = QStringLiteral("twitter");
    // For example, screen_name "jo" gives "@jo", a user_id of "42" alone gives "@42", and neither
    // gives "@unknown".
    fields.username = QStringLiteral("@") + (!screenName.isEmpty() ? screenName
                                             : !userId.isEmpty()   ? userId
                                                                   : QStringLiteral("unknown"));
    // The profile name comes first, then the screen name, then a fixed label.
    fields.displayName = name                    ? *name
                         : !screenName.isEmpty() ? screenName
                                                 : QStringLiteral("Twitter User");
    fields.avatarUrl = avatar;
    fields.accessToken = accessToken;
    fields.accessTokenSecret = accessSecret;
    fields.connectedAt = DateTime::now();
    co_return SocialAccount(std::move(fields));
}

QCoro::Task<std::optional<Answer>> OAuthService::_getTwitterRequestToken() {
    try {
        const QUrl url =
            XApiConfig::endpoint(config_.apiBaseUrl, QStringLiteral("/oauth/request_token"));
        QNetworkRequest request = xhttp::request(
            url, signer_.authorization({.method = "POST", .url = url, .callback = callbackUrl()}),
            options_.inactivityLimit);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        const xhttp::Answer answer = co_await xhttp::post(*http_, request, QByteArray());
        if (answer.status != 200) {
            platform::debugLog(QStringLiteral("Request token failed: %1 - ").arg(answer.status) +
                               bodyText(answer.body));
            co_return std::nullopt;
        }
        // The form-encoded answer is parsed by a background worker, off the calling thread.
        co_return co_await platform::runInBackground(xanswers::parseForm, answer.body);
    } catch (const std::exception& error) {
        platform::debugLog(QStringLiteral("Request token error: ") +
                           QString::fromUtf8(error.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> OAuthService::_performOAuth1Flow(QUrl authorizeUrl,
                                                                     QString requestToken) {
    const std::shared_ptr<OAuthService> self = shared_from_this();
    // Copies of the completer in the handler, the time limit and pendingCallback_ all complete
    // this one future. The isCompleted checks let only the first completion count.
    platform::Completer<std::optional<QString>> result;
    const auto handler = [result, requestToken](const QUrlQuery& query) mutable {
        const bool denied = query.hasQueryItem(QStringLiteral("denied"));
        const bool hasVerifier = query.hasQueryItem(QStringLiteral("oauth_verifier"));
        const QString verifier =
            query.queryItemValue(QStringLiteral("oauth_verifier"), QUrl::FullyDecoded);
        // The redirect must echo this flow's request token. For example, "?denied=x" gives
        // nothing, while the matching token with oauth_verifier=v gives v. A matching token with
        // an empty verifier, or a different token, gives nothing.
        const bool tokenMatches =
            query.queryItemValue(QStringLiteral("oauth_token"), QUrl::FullyDecoded) == requestToken;
        std::optional<QString> outcome;
        if (!denied) {
            if (!tokenMatches) {
                platform::debugLog(QStringLiteral("OAuth token mismatch"));
            } else if (hasVerifier && !verifier.isEmpty()) {
                outcome = verifier;
            }
        }
        // Later callbacks still get a page but cannot change the result.
        if (!result.isCompleted()) {
            result.complete(outcome);
        }
        // Success only for the answer this flow asked for.
        return _getCallbackHtml(outcome.has_value());
    };
    auto* server = new OAuthCallbackServer(handler, *options_.clock);
    const QPointer<OAuthCallbackServer> guarded(server);
    std::optional<QString> verifier;
    bool failed = false;
    try {
        if (!server->listen(config_.callbackPort)) {
            throw std::runtime_error(QStringLiteral("Could not listen on 127.0.0.1:%1: %2")
                                         .arg(config_.callbackPort)
                                         .arg(server->errorString())
                                         .toStdString());
        }
        // Stored only after listen succeeds, so cancelPendingFlow can close this server and
        // complete this result.
        _callbackServer = server;
        pendingCallback_ = result;
        if (!platform::openUrl(authorizeUrl)) {
            throw std::runtime_error("Could not open browser for authentication");
        }
    } catch (const std::exception& error) {
        platform::debugLog(QStringLiteral("OAuth 1.0a flow error: ") +
                           QString::fromUtf8(error.what()));
        failed = true;
    }
    if (!failed) {
        // If the browser never returns, the result is completed with nothing when CALLBACK_LIMIT
        // passes.
        platform::Timer limit = options_.clock->singleShot(CALLBACK_LIMIT, [result]() mutable {
            if (!result.isCompleted()) {
                result.complete(std::nullopt);
            }
        });
        verifier = co_await result.future();
    }
    // Shared state is cleared only while it still refers to this flow's server, so an older flow
    // finishing after a cancel cannot clear a newer flow's server.
    if (self->_callbackServer == guarded) {
        self->_callbackServer.clear();
        self->pendingCallback_.reset();
    }
    // Null once a deletion scheduled by a cancel has run. Otherwise the server is closed and
    // deleted here on every path, failures included.
    if (guarded) {
        guarded->close();
        guarded->deleteLater();
    }
    co_return verifier;
}

QCoro::Task<std::optional<Answer>> OAuthService::_getTwitterAccessToken(QString requestToken,
                                                                        QString requestSecret,
                                                                        QString verifier) {
    try {
        const QUrl url =
            XApiConfig::endpoint(config_.apiBaseUrl, QStringLiteral("/oauth/access_token"));
        QNetworkRequest request =
            xhttp::request(url,
                           signer_.authorization({.method = "POST",
                                                  .url = url,
                                                  .token = requestToken,
                                                  .verifier = verifier,
                                                  .tokenSecret = requestSecret}),
                           options_.inactivityLimit);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        const xhttp::Answer answer = co_await xhttp::post(*http_, request, QByteArray());
        if (answer.status != 200) {
            platform::debugLog(QStringLiteral("Access token failed: %1 - ").arg(answer.status) +
                               bodyText(answer.body));
            co_return std::nullopt;
        }
        co_return co_await platform::runInBackground(xanswers::parseForm, answer.body);
    } catch (const std::exception& error) {
        platform::debugLog(QStringLiteral("Access token error: ") +
                           QString::fromUtf8(error.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<json::Json>> OAuthService::_getTwitterUserInfo1a(QString token,
                                                                           QString secret) {
    try {
        const QUrl url = XApiConfig::endpoint(
            config_.apiBaseUrl, QStringLiteral("/1.1/account/verify_credentials.json"));
        const QNetworkRequest request = xhttp::request(
            url,
            signer_.authorization(
                {.method = "GET", .url = url, .token = token, .tokenSecret = secret}),
            options_.inactivityLimit);
        // A non-200 answer just yields no details, and nothing is logged.
        const xhttp::Answer answer = co_await xhttp::get(*http_, request);
        if (answer.status != 200) {
            co_return std::nullopt;
        }
        co_return co_await platform::runInBackground(xanswers::accountDetailsAnswer, answer.body);
    } catch (const std::exception& error) {
        // By position only: the parser's own text quotes X's answer.
        platform::debugLog(QStringLiteral("Twitter user info error: ") +
                           QString::fromStdString(platform::jsonFailureText(error)));
    }
    co_return std::nullopt;
}

// Builds the page shown in the browser after the redirect. success selects the icon, colour,
// heading and text, which fill %1, %2, %3 and %4 in that order. The script asks the window to
// close after 3 seconds.
QByteArray OAuthService::_getCallbackHtml(bool success) {
    const QString icon = success ? QStringLiteral("\u2713") : QStringLiteral("\u2717");
    const QString heading = success ? QStringLiteral("Success!") : QStringLiteral("Failed");
    const QString colour = success ? QStringLiteral("#4CAF50") : QStringLiteral("#f44336");
    const QString text =
        success ? QStringLiteral("Authentication successful! You can close this window.")
                : QStringLiteral("Authentication failed. Please try again.");
    return QStringLiteral(
               "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
               "<title>Quovex Authentication</title><style>"
               "body{margin:0;min-height:100vh;display:flex;align-items:center;"
               "justify-content:center;background:linear-gradient(135deg,#1a1a2e,#16213e);"
               "color:#fff;font-family:-apple-system,BlinkMacSystemFont,'Segoe UI',Roboto,"
               "Helvetica,Arial,sans-serif}"
               ".card{text-align:center;padding:40px 56px;border-radius:16px;"
               "background:rgba(255,255,255,0.08)}"
               ".icon{font-size:64px}h1{color:%2;margin:12px 0}"
               "</style></head><body><div class=\"card\"><div class=\"icon\">%1</div>"
               "<h1>%3</h1><p>%4</p></div>"
               "<script>window.onload=function(){setTimeout(function(){window.close();},3000);};"
               "</script></body></html>\n")
        .arg(icon, colour, heading, text)
        .toUtf8();
}

}  // namespace quovex::app
