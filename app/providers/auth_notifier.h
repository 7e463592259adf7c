#pragma once

#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/services/auth_service.h"
#include "platform/state/state.h"

namespace quovex::app {

// The sign-in state for the views: loading, the signed-in user (or none), or
// the error of the last sign-in or sign-out.
using SignInState = platform::state::AsyncValue<std::optional<User>>;

// Follows the auth state and performs e-mail sign-in and sign-out.
class AuthNotifier : public platform::state::StateNotifier<SignInState>,
                     public std::enable_shared_from_this<AuthNotifier> {
  public:
    explicit AuthNotifier(std::shared_ptr<AuthService> service);

    // Fails with the sign-in error after logging it and storing it in the state.
    QCoro::Task<void> signInWithEmail(QString email, QString password);
    // A failure only reaches the state.
    QCoro::Task<void> signOut();

  protected:
    void onDisposed() override;

  private:
    static QCoro::Task<void> runSignIn(std::shared_ptr<AuthNotifier> self, QString email,
                                       QString password);
    static QCoro::Task<void> runSignOut(std::shared_ptr<AuthNotifier> self);
    void publish(SignInState next);

    std::shared_ptr<AuthService> service_;
    platform::StreamSubscription subscription_;
};

}  // namespace quovex::app
