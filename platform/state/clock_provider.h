#pragma once

#include "platform/async/clock.h"
#include "platform/state/provider.h"

namespace quovex::platform::state {

// The clock and timer source providers and views use. Tests override it with
// a FakeClock: `clockProvider.overrideWithValue(&fakeClock)`.
inline const auto clockProvider =
    Provider<Clock*>([](Ref&) -> Clock* { return &systemClock(); }, "clockProvider");

}  // namespace quovex::platform::state
