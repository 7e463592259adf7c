#pragma once

#include "platform/state/state.h"

namespace quovex::app {

// Incremented by one by every view that asks the listings to reload (the
// refresh button, F5, deprecate, restore and delete, the auto-refresh
// controller); the project list and the listings watch it.
inline const auto quovexRefreshTriggerProvider = platform::state::StateProvider<int>(
    [](platform::state::Ref&) { return 0; }, "quovexRefreshTriggerProvider");

}  // namespace quovex::app
