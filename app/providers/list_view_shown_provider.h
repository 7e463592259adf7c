#pragma once

#include "platform/state/state.h"

namespace quovex::app {

// Whether the list view is shown (so the grid is not). Set by the list view.
// Below the root the list searches the space itself, and the grid's listing
// of the same space waits until the grid is shown again.
inline const auto listViewShownProvider = platform::state::StateProvider<bool>(
    [](platform::state::Ref&) { return false; }, "listViewShownProvider");

}  // namespace quovex::app
