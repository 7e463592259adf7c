#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace quovex::sdk {

// The wall clock behind correlation ids; tests inject a fixed one.
using WallClock = std::function<std::chrono::system_clock::time_point()>;

WallClock systemWallClock();

// "quovex-" + the milliseconds since the epoch in hex + (microsecond within
// the millisecond * 1000 + millisecond within the second) in hex, at least 4
// digits. Each of the three values is its own reading of the clock. Not
// random and not unique; it only varies with the clock.
std::string generateCorrelationId(const WallClock& clock);

}  // namespace quovex::sdk
