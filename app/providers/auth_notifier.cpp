/*
 * Publishes the sign-in state from an AuthService. The constructor starts in loading and
 * subscribes to the service's auth-state stream, and the e-mail sign-in and sign-out coroutines
 * publish loading, then the result or the error. Every state goes through publish, which drops it
 * once the notifier is unmounted, and onDisposed cancels the subscription.
 */
#include "app/providers/auth_notifier.h"

#include "platform/async/error_text.h"
#include "platform/log/debug_log.h"

namespace quovex::app {

AuthNotifier::AuthNotifier(std::shared_ptr<AuthService> service)
    : StateNotifier(SignInState::loading()), service_(std::move(service)) {
    subscription_ = service_->authStateChanges().listen(
        [this](const std::optional<User>& user) { publish(SignInState::data(user)); });
}

void AuthNotifier::onDisposed() {
    subscription_.cancel();
}

void AuthNotifier::publish(SignInState next) {
    if (mounted()) {
        setState(std::move(next));
    }
}

QCoro::Task<void> AuthNotifier::signInWithEmail(QString email, QString password) {
    // The static coroutine holds a shared_ptr to the notifier, so it stays alive across the
    // awaited call. shared_from_this needs the notifier to be owned by a shared_ptr.
    return runSignIn(shared_from_this(), std::move(email), std::move(password));
}

QCoro::Task<void> AuthNotifier::signOut() {
    return runSignOut(shared_from_this());
}

QCoro::Task<void> AuthNotifier::runSignIn(std::shared_ptr<AuthNotifier> self, QString email,
                                          QString password) {
    self->publish(SignInState::loading());
    // This is logged before the e-mail is moved into the service call below.
    platform::debugLog(QStringLiteral("[Auth] Starting email sign-in for: ") + email);
    std::exception_ptr failure;
    try {
        QCoro::Task<UserCredential> signIn =
            self->service_->signInWithEmail(std::move(email), std::move(password));
        const UserCredential credential = co_await signIn;
        platform::debugLog(QStringLiteral("[Auth] Email sign-in success: ") +
                           credential.user.email().value_or(QStringLiteral("null")));
        self->publish(SignInState::data(credential.user));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    platform::debugLog(QStringLiteral("[Auth] Email sign-in failed: ") +
                       platform::errorText(failure));
    self->publish(SignInState::error(failure));
    std::rethrow_exception(failure);
}

QCoro::Task<void> AuthNotifier::runSignOut(std::shared_ptr<AuthNotifier> self) {
    self->publish(SignInState::loading());
    std::exception_ptr failure;
    try {
        QCoro::Task<void> signOut = self->service_->signOut();
        co_await signOut;
    } catch (...) {
        failure = std::current_exception();
    }
    // Unlike sign-in, a sign-out failure is not rethrown; success publishes no user.
    self->publish(failure ? SignInState::error(failure) : SignInState::data(std::nullopt));
}

}  // namespace quovex::app
