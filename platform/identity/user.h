#pragma once

#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "platform/async/shared_future.h"
#include "platform/identity/identity_rest_client.h"

namespace quovex::platform::identity {

class FirebaseAuth;

namespace detail {

// One signed-in session: the profile and its tokens. Shared by every copy of
// the User that stands for it.
struct UserSession {
    UserInfo info;
    QString refreshToken;
    QString idToken;
    qint64 idTokenExpiresAtMs = 0;
    // A refresh in flight, shared by everyone who asks meanwhile.
    SharedFuture<QString> pendingRefresh;
    // Set while a sign-out removes the stored session, so nothing writes it back.
    bool signingOut = false;
    // Whether the store may hold this session: it came from there, or a write
    // reached a store that exists (a timed-out write may still land).
    bool mayBeStored = false;
    std::weak_ptr<FirebaseAuth> auth;
};

}  // namespace detail

// A signed-in user. Copies stand for the same session; two users are equal when
// they come from the same sign-in (or the same restored sign-in).
class User {
  public:
    explicit User(std::shared_ptr<detail::UserSession> session) : session_(std::move(session)) {}

    const QString& uid() const { return session_->info.uid; }
    const std::optional<QString>& email() const { return session_->info.email; }
    const std::optional<QString>& displayName() const { return session_->info.displayName; }
    const std::optional<QString>& photoUrl() const { return session_->info.photoUrl; }
    bool emailVerified() const { return session_->info.emailVerified; }

    // The ID token. Without `forceRefresh` the cached token is given while it is
    // valid for more than five minutes, else a new one is fetched; with it, a
    // new one is always fetched. Fails with FirebaseAuthException.
    QCoro::Task<QString> getIdToken(bool forceRefresh = false) const;

    bool operator==(const User& other) const { return session_ == other.session_; }

    const std::shared_ptr<detail::UserSession>& session() const { return session_; }

  private:
    static QCoro::Task<QString> tokenFor(std::shared_ptr<detail::UserSession> session,
                                         bool forceRefresh);

    std::shared_ptr<detail::UserSession> session_;
};

// The result of a sign-in.
struct UserCredential {
    User user;
};

}  // namespace quovex::platform::identity
