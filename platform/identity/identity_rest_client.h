#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>
#include <nlohmann/json.hpp>

#include "platform/identity/firebase_options.h"

class QNetworkAccessManager;

namespace quovex::platform::identity {

// The profile of a signed-in account.
struct UserInfo {
    QString uid;
    std::optional<QString> email;
    std::optional<QString> displayName;
    std::optional<QString> photoUrl;
    // As the account lookup reports it; false when unknown.
    bool emailVerified = false;

    bool operator==(const UserInfo&) const = default;
};

// A newly issued ID token with the refresh token that renews it.
struct TokenGrant {
    QString idToken;
    QString refreshToken;
    qint64 expiresInSeconds = 0;
};

struct PasswordSignIn {
    UserInfo info;
    TokenGrant tokens;
};

// Firebase Authentication's public REST protocol (Identity Toolkit and Secure
// Token services), or the same paths on the local emulator. Failures are
// FirebaseAuthException. Lives on the UI thread.
class IdentityRestClient {
  public:
    // `emulatorHost` is "host:port" of the Authentication emulator; a host
    // other than localhost, 127.0.0.1 or [::1] throws InsecureTransportError.
    IdentityRestClient(FirebaseOptions options, std::optional<QString> emulatorHost);
    ~IdentityRestClient();
    IdentityRestClient(const IdentityRestClient&) = delete;
    IdentityRestClient& operator=(const IdentityRestClient&) = delete;

    void useEmulator(std::optional<QString> emulatorHost);
    const std::optional<QString>& emulatorHost() const { return emulatorHost_; }

    QCoro::Task<PasswordSignIn> signInWithPassword(QString email, QString password);
    // The account's full profile (display name, photo) for an ID token.
    QCoro::Task<UserInfo> lookup(QString idToken);
    QCoro::Task<TokenGrant> refresh(QString refreshToken);

  private:
    QUrl endpoint(const QString& service, const QString& path) const;
    QCoro::Task<nlohmann::json> post(QUrl url, QByteArray body, QByteArray contentType);

    FirebaseOptions options_;
    std::optional<QString> emulatorHost_;
    std::unique_ptr<QNetworkAccessManager> network_;
};

}  // namespace quovex::platform::identity
