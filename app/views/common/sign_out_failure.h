#pragma once

#include <QString>

#include <optional>

#include "platform/state/state.h"

namespace quovex::app {

// What the user is told after AuthNotifier.signOut: nothing when it went
// through, else the failure from the notifier's state.
std::optional<QString> signOutFailureMessage(platform::state::ProviderContainer& container);

}  // namespace quovex::app
