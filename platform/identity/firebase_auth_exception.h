#pragma once

#include <QString>

#include <stdexcept>

namespace quovex::platform::identity {

// A failure of Firebase Authentication, named as the platform SDKs name it.
// Its text is "[firebase_auth/<code>] <message>", fit to show to the user.
class FirebaseAuthException : public std::runtime_error {
  public:
    FirebaseAuthException(QString code, QString message, QString serviceCode = {});

    // Builds the exception for an error code of the service ("INVALID_PASSWORD",
    // "TOO_MANY_ATTEMPTS_TRY_LATER : details", ...).
    static FirebaseAuthException fromServiceError(const QString& serviceMessage);
    static FirebaseAuthException networkFailure();

    // The SDK's code, e.g. "wrong-password".
    const QString& code() const { return code_; }
    const QString& message() const { return message_; }
    // The service's own code, e.g. "INVALID_PASSWORD"; empty for local failures.
    const QString& serviceCode() const { return serviceCode_; }

  private:
    QString code_;
    QString message_;
    QString serviceCode_;
};

// The sign-out ended the session here, but the store kept the stored
// sign-in: "Signed out, but the stored sign-in could not be removed: <reason>".
class StoredSignInNotRemoved : public std::runtime_error {
  public:
    explicit StoredSignInNotRemoved(const QString& reason);
};

}  // namespace quovex::platform::identity
