/*
 * Maps the error codes of the Firebase Authentication REST service to the codes and messages the
 * platform SDKs use, and builds the two exception types that carry them. fromServiceError looks
 * the service code up in KNOWN_ERRORS; a code not found becomes the code unknown with the service
 * text as its message. networkFailure builds the local network-request-failed error, whose
 * serviceCode stays empty.
 */
#include "platform/identity/firebase_auth_exception.h"

#include <array>

namespace quovex::platform::identity {

namespace {

// One row of the table: the service's code, the SDK code given to callers, and the message for
// users.
struct KnownError {
    const char* serviceCode;
    const char* code;
    const char* message;
};

constexpr const char* USER_NOT_FOUND_TEXT =
    "There is no user record corresponding to this identifier. The user may have been deleted.";
constexpr const char* INVALID_USER_TOKEN_TEXT =
    "This user's credential isn't valid for this project. This can happen if the user's token "
    "has been tampered with, or if the user isn't for the project associated with this API key.";
constexpr const char* SIGN_IN_DISABLED_TEXT =
    "The given sign-in provider is disabled for this Firebase project. Enable it in the Firebase "
    "console, under the sign-in method tab of the Auth section.";

// Each service code appears once, so the linear search's order does not matter; several service
// codes share one SDK code and message, e.g. EMAIL_NOT_FOUND and USER_NOT_FOUND both give
// user-not-found.
constexpr std::array KNOWN_ERRORS = {
    KnownError{"INVALID_PASSWORD", "wrong-password",
               "The password is invalid or the user does not have a password."},
    KnownError{"EMAIL_NOT_FOUND", "user-not-found", USER_NOT_FOUND_TEXT},
    KnownError{"USER_NOT_FOUND", "user-not-found", USER_NOT_FOUND_TEXT},
    KnownError{"INVALID_LOGIN_CREDENTIALS", "invalid-credential",
               "The supplied auth credential is incorrect, malformed or has expired."},
    KnownError{"INVALID_EMAIL", "invalid-email", "The email address is badly formatted."},
    KnownError{"MISSING_PASSWORD", "missing-password", "A non-empty password must be provided."},
    KnownError{"USER_DISABLED", "user-disabled",
               "The user account has been disabled by an administrator."},
    KnownError{"TOO_MANY_ATTEMPTS_TRY_LATER", "too-many-requests",
               "We have blocked all requests from this device due to unusual activity. Try "
               "again later."},
    KnownError{"OPERATION_NOT_ALLOWED", "operation-not-allowed", SIGN_IN_DISABLED_TEXT},
    KnownError{"PASSWORD_LOGIN_DISABLED", "operation-not-allowed", SIGN_IN_DISABLED_TEXT},
    KnownError{"TOKEN_EXPIRED", "user-token-expired",
               "The user's credential is no longer valid. The user must sign in again."},
    KnownError{"INVALID_REFRESH_TOKEN", "invalid-user-token", INVALID_USER_TOKEN_TEXT},
    KnownError{"INVALID_ID_TOKEN", "invalid-user-token", INVALID_USER_TOKEN_TEXT},
    KnownError{"API_KEY_INVALID", "invalid-api-key",
               "An invalid API Key was supplied in the request."},
};

}  // namespace

// what() combines both parts: code wrong-password with its message gives
// "[firebase_auth/wrong-password] The password is invalid or the user does not have a password."
FirebaseAuthException::FirebaseAuthException(QString code, QString message, QString serviceCode)
    : std::runtime_error(QStringLiteral("[firebase_auth/%1] %2").arg(code, message).toStdString()),
      code_(std::move(code)),
      message_(std::move(message)),
      serviceCode_(std::move(serviceCode)) {}

FirebaseAuthException FirebaseAuthException::fromServiceError(const QString& serviceMessage) {
    // The service appends details after " : " to some codes.
    const QString serviceCode = serviceMessage.section(QStringLiteral(" : "), 0, 0).trimmed();
    for (const KnownError& known : KNOWN_ERRORS) {
        if (serviceCode == QLatin1String(known.serviceCode)) {
            return FirebaseAuthException(QString::fromLatin1(known.code),
                                         QString::fromUtf8(known.message), serviceCode);
        }
    }
    // A message starting with "API key not valid" goes through the API_KEY_INVALID row; the
    // recursion ends at once since that code is in the table, and serviceCode then holds
    // API_KEY_INVALID rather than the original text.
    if (serviceCode.startsWith(QLatin1String("API key not valid"))) {
        return fromServiceError(QStringLiteral("API_KEY_INVALID"));
    }
    // An unknown code keeps the whole original text, details included, as its message; an empty
    // input gets a generic message and an empty service code.
    return FirebaseAuthException(
        QStringLiteral("unknown"),
        serviceMessage.isEmpty() ? QStringLiteral("An unknown error occurred.") : serviceMessage,
        serviceCode);
}

FirebaseAuthException FirebaseAuthException::networkFailure() {
    return FirebaseAuthException(
        QStringLiteral("network-request-failed"),
        QStringLiteral("A network error (such as timeout, interrupted connection or unreachable "
                       "host) has occurred."));
}

// The text is the fixed prefix followed by the reason, which signOut takes from errorText of the
// store's failure.
StoredSignInNotRemoved::StoredSignInNotRemoved(const QString& reason)
    : std::runtime_error(
          (QStringLiteral("Signed out, but the stored sign-in could not be removed: ") + reason)
              .toStdString()) {}

}  // namespace quovex::platform::identity
