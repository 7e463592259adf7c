#pragma once

#include <memory>

#include "platform/prefs/keychain_secure_store.h"
#include "platform/prefs/preference_store.h"
#include "platform/prefs/secure_store.h"
#include "platform/state/state.h"

namespace quovex::app {

// The user's preference file, opened once per container; tests override it
// with a store over a temporary file.
inline const auto preferenceStoreProvider =
    platform::state::FutureProvider<std::shared_ptr<platform::PreferenceStore>>(
        [](platform::state::Ref&) -> QCoro::Task<std::shared_ptr<platform::PreferenceStore>> {
            co_return co_await platform::PreferenceStore::open();
        },
        "preferenceStoreProvider");

// Where account tokens live; tests override it with an in-memory store.
inline const auto secureStoreProvider =
    platform::state::Provider<std::shared_ptr<platform::SecureStore>>(
        [](platform::state::Ref&) -> std::shared_ptr<platform::SecureStore> {
            return std::make_shared<platform::KeychainSecureStore>();
        },
        "secureStoreProvider");

}  // namespace quovex::app
