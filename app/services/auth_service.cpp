/*
 * Gives the rest of the application the signed-in user, sign-in state and sign-in and sign-out
 * over a shared FirebaseAuth instance that may be null. Each member first checks the pointer. With
 * no instance, the streams yield a single empty value, currentUser and getIdToken give nothing,
 * sign-out does nothing and sign-in throws notConfigured. The coroutine members pass the shared
 * pointer by value to free coroutines, so every running operation holds its own reference to the
 * instance.
 */
#include "app/services/auth_service.h"

#include "platform/async/error_text.h"
#include "platform/log/debug_log.h"

namespace quovex::app {

namespace {

using platform::identity::FirebaseAuth;

// The operations run as free coroutines over a shared instance, so they
// survive the service object that started them.
QCoro::Task<std::optional<QString>> idTokenOf(std::shared_ptr<FirebaseAuth> auth) {
    if (!auth) {
        co_return std::nullopt;
    }
    const std::optional<User> user = auth->currentUser();
    if (!user) {
        co_return std::nullopt;
    }
    // Any failure of the token request is kept here, logged after the try block, and turned into
    // an empty result instead of being thrown.
    std::exception_ptr failure;
    try {
        // The argument true is what makes the token freshly issued.
        QCoro::Task<QString> token = user->getIdToken(true);
        co_return co_await token;
    } catch (...) {
        failure = std::current_exception();
    }
    platform::debugLog(QStringLiteral("Error getting ID token: ") + platform::errorText(failure));
    co_return std::nullopt;
}

QCoro::Task<UserCredential> signInWith(std::shared_ptr<FirebaseAuth> auth, QString email,
                                       QString password) {
    if (!auth) {
        // Thrown inside the coroutine, so the caller meets it when awaiting the task, not when
        // calling signInWithEmail.
        throw AuthServiceException::notConfigured();
    }
    QCoro::Task<UserCredential> signIn =
        auth->signInWithEmailAndPassword(std::move(email), std::move(password));
    co_return co_await signIn;
}

QCoro::Task<void> signOutOf(std::shared_ptr<FirebaseAuth> auth) {
    if (auth) {
        QCoro::Task<void> signOut = auth->signOut();
        co_await signOut;
    }
}

}  // namespace

AuthServiceException::AuthServiceException(QString code, QString message)
    : std::runtime_error(
          QStringLiteral("AuthServiceException(%1): %2").arg(code, message).toStdString()),
      code_(std::move(code)),
      message_(std::move(message)) {}

AuthServiceException AuthServiceException::notConfigured() {
    return AuthServiceException(
        QStringLiteral("firebase-not-configured"),
        QStringLiteral("Firebase is not configured for this platform/build."));
}

// auth may be null, and every member below handles that case.
AuthService::AuthService(std::shared_ptr<FirebaseAuth> auth) : auth_(std::move(auth)) {}

platform::Stream<std::optional<User>> AuthService::authStateChanges() const {
    if (!auth_) {
        return platform::Stream<std::optional<User>>::fromValues({std::nullopt});
    }
    return auth_->authStateChanges();
}

platform::Stream<std::optional<QString>> AuthService::storedSignInProblemChanges() const {
    if (!auth_) {
        return platform::Stream<std::optional<QString>>::fromValues({std::nullopt});
    }
    return auth_->storedSignInProblemChanges();
}

std::optional<User> AuthService::currentUser() const {
    return auth_ ? auth_->currentUser() : std::nullopt;
}

QCoro::Task<std::optional<QString>> AuthService::getIdToken() const {
    return idTokenOf(auth_);
}

QCoro::Task<UserCredential> AuthService::signInWithEmail(QString email, QString password) const {
    return signInWith(auth_, std::move(email), std::move(password));
}

QCoro::Task<void> AuthService::signOut() const {
    return signOutOf(auth_);
}

}  // namespace quovex::app
