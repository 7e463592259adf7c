/*
 * Turns the auth notifier's state after sign-out into a message: none unless the state is an
 * error, otherwise the error's own text or a generic failure line.
 */
#include "app/views/common/sign_out_failure.h"

#include "app/providers/auth_providers.h"
#include "platform/identity/firebase_auth_exception.h"

namespace quovex::app {

using platform::state::ProviderContainer;

std::optional<QString> signOutFailureMessage(ProviderContainer& container) {
    const SignInState state = container.read(authNotifierProvider);
    if (state.kind() != SignInState::Kind::error) {
        return std::nullopt;
    }
    try {
        // Rethrowing the stored exception is how its type gets tested.
        std::rethrow_exception(state.error());
    } catch (const platform::identity::StoredSignInNotRemoved& incomplete) {
        // Signed out all the same: the text says what is left behind.
        return QString::fromUtf8(incomplete.what());
    } catch (...) {
        return QStringLiteral("Failed to sign out: ") + state.errorText();
    }
}

}  // namespace quovex::app
