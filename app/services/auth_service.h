#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "platform/async/stream.h"
#include "platform/identity/firebase_auth.h"
#include "platform/identity/user.h"

namespace quovex::app {

using platform::identity::User;
using platform::identity::UserCredential;

// A failure of the authentication service itself (not of Firebase).
// Its text is "AuthServiceException(<code>): <message>".
class AuthServiceException : public std::runtime_error {
  public:
    AuthServiceException(QString code, QString message);

    // Raised by a sign-in while Firebase could not be initialised.
    static AuthServiceException notConfigured();

    const QString& code() const { return code_; }
    const QString& message() const { return message_; }

  private:
    QString code_;
    QString message_;
};

// Firebase Authentication for the application; without an instance (Firebase
// failed to initialise) everyone is signed out and sign-in fails.
class AuthService {
  public:
    explicit AuthService(std::shared_ptr<platform::identity::FirebaseAuth> auth);

    // Without an instance: one "none", then the end.
    platform::Stream<std::optional<User>> authStateChanges() const;
    std::optional<User> currentUser() const;
    // Why the sign-in will not outlast this run (FirebaseAuth::storedSignInProblem),
    // then each change; without an instance one "none".
    platform::Stream<std::optional<QString>> storedSignInProblemChanges() const;
    // The current user's freshly issued ID token; none without a user or when
    // the token cannot be had (logged).
    QCoro::Task<std::optional<QString>> getIdToken() const;
    QCoro::Task<UserCredential> signInWithEmail(QString email, QString password) const;
    QCoro::Task<void> signOut() const;

    bool hasInstance() const { return auth_ != nullptr; }

  private:
    std::shared_ptr<platform::identity::FirebaseAuth> auth_;
};

}  // namespace quovex::app
