#pragma once

#include <QMap>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "app/models/social_account.h"
#include "app/services/oauth1_signature.h"
#include "app/services/x_api_config.h"
#include "app/services/x_http.h"
#include "platform/async/clock.h"
#include "platform/async/shared_future.h"

class QNetworkAccessManager;

namespace quovex::app {

class OAuthCallbackServer;

// The "Exception: " text form of the errors shown to the user.
class OAuthException : public std::runtime_error {
  public:
    explicit OAuthException(const QString& message);
};

// Connects an X account with the three-legged OAuth 1.0a flow of a desktop
// application: request token, authorisation in the system browser, the
// redirect to a loopback server, access token, account details.
class OAuthService : public std::enable_shared_from_this<OAuthService> {
  public:
    static constexpr std::chrono::seconds CALLBACK_LIMIT{300};

    struct Options {
        platform::Clock* clock = &platform::systemClock();
        OAuth1Signer::NonceSource nonces = {};
        OAuth1Signer::TimeSource seconds = {};
        std::chrono::milliseconds inactivityLimit = xhttp::DEFAULT_INACTIVITY_LIMIT;
    };

    explicit OAuthService(XApiConfig config, Options options);
    explicit OAuthService(XApiConfig config) : OAuthService(std::move(config), Options{}) {}
    ~OAuthService();

    // The connected account, or none when any step fails; never throws.
    QCoro::Task<std::optional<SocialAccount>> authenticateTwitter();
    // Always fails: LinkedIn is not offered yet.
    QCoro::Task<std::optional<SocialAccount>> authenticateLinkedIn();

    // Whether a flow waits for its callback now.
    bool isWaitingForCallback() const;
    // Ends the running flow, if any, at once: its callback port is freed and it
    // gives no account (its later steps are not taken).
    void cancelPendingFlow();
    // "http://localhost:<port>/callback".
    QString callbackUrl() const;

    // The page the browser shows after the redirect; nothing of the request is echoed.
    static QByteArray _getCallbackHtml(bool success);

  private:
    using Answer = QMap<QString, QString>;

    QCoro::Task<std::optional<SocialAccount>> runTwitterFlow();
    QCoro::Task<std::optional<Answer>> _getTwitterRequestToken();
    QCoro::Task<std::optional<QString>> _performOAuth1Flow(QUrl authorizeUrl, QString requestToken);
    QCoro::Task<std::optional<Answer>> _getTwitterAccessToken(QString requestToken,
                                                              QString requestSecret,
                                                              QString verifier);
    QCoro::Task<std::optional<json::Json>> _getTwitterUserInfo1a(QString token, QString secret);

    XApiConfig config_;
    Options options_;
    OAuth1Signer signer_;
    // Deleted later: the last owner may let go inside a reply's signal.
    struct DeleteLater {
        void operator()(QNetworkAccessManager* http) const;
    };
    std::unique_ptr<QNetworkAccessManager, DeleteLater> http_;
    QPointer<OAuthCallbackServer> _callbackServer;
    // The running flow: later steps of an ended one are not taken.
    quint64 flow_ = 0;
    std::optional<platform::Completer<std::optional<QString>>> pendingCallback_;
};

}  // namespace quovex::app
