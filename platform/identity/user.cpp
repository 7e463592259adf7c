/*
 * Gives User its token call by handing the shared session to the FirebaseAuth that owns it:
 * tokenFor locks the session's weak reference to the auth and awaits that auth's idToken.
 */
#include "platform/identity/user.h"

#include "platform/identity/firebase_auth.h"
#include "platform/identity/firebase_auth_exception.h"

namespace quovex::platform::identity {

QCoro::Task<QString> User::getIdToken(bool forceRefresh) const {
    // Forwarded with the session by value: the User may be a temporary.
    return tokenFor(session_, forceRefresh);
}

QCoro::Task<QString> User::tokenFor(std::shared_ptr<detail::UserSession> session,
                                    bool forceRefresh) {
    // The session holds only a weak reference; once the auth is destroyed, asking for a token
    // fails with app-deleted.
    std::shared_ptr<FirebaseAuth> auth = session->auth.lock();
    if (!auth) {
        throw FirebaseAuthException(QStringLiteral("app-deleted"),
                                    QStringLiteral("The Firebase app of this user is gone."));
    }
    // The locked auth stays in the coroutine frame until the token arrives, so it outlives the
    // await.
    QCoro::Task<QString> token = auth->idToken(std::move(session), forceRefresh);
    co_return co_await token;
}

}  // namespace quovex::platform::identity
