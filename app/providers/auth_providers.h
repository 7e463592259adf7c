#pragma once

#include <memory>
#include <optional>
#include <variant>

#include "app/providers/auth_notifier.h"
#include "app/providers/settings_provider.h"
#include "app/providers/store_providers.h"
#include "app/providers/token_refresh.h"
#include "app/services/auth_service.h"
#include "platform/identity/firebase_auth.h"
#include "platform/identity/firebase_options.h"
#include "platform/state/state.h"

namespace quovex::app {

// Whether Firebase was initialised; the application root overrides it with the
// outcome of the initialisation at start-up.
inline const auto firebaseEnabledProvider = platform::state::Provider<bool>(
    [](platform::state::Ref&) { return true; }, "firebaseEnabledProvider");

// The Firebase Authentication instance of the initialised default app, or none
// when Firebase is disabled.
inline const auto firebaseAuthProvider =
    platform::state::Provider<std::shared_ptr<platform::identity::FirebaseAuth>>(
        [](platform::state::Ref& ref) -> std::shared_ptr<platform::identity::FirebaseAuth> {
            if (!ref.watch(firebaseEnabledProvider)) {
                return nullptr;
            }
            const auto options = platform::identity::FirebaseApp::defaultApp();
            if (!options) {
                return nullptr;
            }
            return platform::identity::FirebaseAuth::create(*options,
                                                            ref.watch(secureStoreProvider));
        },
        "firebaseAuthProvider");

inline const auto authServiceProvider = platform::state::Provider<std::shared_ptr<AuthService>>(
    [](platform::state::Ref& ref) {
        return std::make_shared<AuthService>(ref.watch(firebaseAuthProvider));
    },
    "authServiceProvider");

inline const auto authStateProvider = platform::state::StreamProvider<std::optional<User>>(
    [](platform::state::Ref& ref) { return ref.watch(authServiceProvider)->authStateChanges(); },
    "authStateProvider");

// Why the sign-in will not outlast this run, in plain words; the views tell the user.
inline const auto storedSignInProblemProvider =
    platform::state::StreamProvider<std::optional<QString>>(
        [](platform::state::Ref& ref) {
            return ref.watch(authServiceProvider)->storedSignInProblemChanges();
        },
        "storedSignInProblemProvider");

// The latest user of the auth state; none before the first one.
inline const auto currentUserProvider = platform::state::Provider<std::optional<User>>(
    [](platform::state::Ref& ref) -> std::optional<User> {
        const auto state = ref.watch(authStateProvider);
        const std::optional<User>* user = state.valueOrNull();
        return user ? *user : std::nullopt;
    },
    "currentUserProvider");

inline const auto isAuthenticatedProvider = platform::state::Provider<bool>(
    [](platform::state::Ref& ref) { return ref.watch(currentUserProvider).has_value(); },
    "isAuthenticatedProvider");

// Whether the browser may list anything: signed in, or an anonymous tenant is set.
inline const auto canBrowseProvider = platform::state::Provider<bool>(
    [](platform::state::Ref& ref) {
        if (ref.watch(isAuthenticatedProvider)) {
            return true;
        }
        const std::optional<QString> tenant = ref.watch(settingsProvider).anonymousTenantId();
        return tenant.has_value() && !tenant->isEmpty();
    },
    "canBrowseProvider");

inline const auto authNotifierProvider =
    platform::state::StateNotifierProvider<AuthNotifier, SignInState>(
        [](platform::state::Ref& ref) {
            return std::make_shared<AuthNotifier>(ref.watch(authServiceProvider));
        },
        "authNotifierProvider");

// Incremented after each successful token refresh.
inline const auto authTokenRefreshTriggerProvider = platform::state::StateProvider<int>(
    [](platform::state::Ref&) { return 0; }, "authTokenRefreshTriggerProvider");

// Keeps the signed-in user's ID token fresh: a check 15 s after each change of
// user and a forced refresh every 2700 s. Watched by the application root.
inline const auto authTokenAutoRefreshProvider = platform::state::Provider<std::monostate>(
    [](platform::state::Ref& ref) { return detail::runTokenRefreshTimers(ref); },
    "authTokenAutoRefreshProvider");

}  // namespace quovex::app
