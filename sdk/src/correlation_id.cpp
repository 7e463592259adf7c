/*
 * Builds correlation ids from an injected wall clock; systemWallClock wraps system_clock::now.
 */
#include "sdk/src/correlation_id.h"

#include <cstdio>

namespace quovex::sdk {

namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::milliseconds;

long long millisecondsSinceEpoch(std::chrono::system_clock::time_point t) {
    return duration_cast<milliseconds>(t.time_since_epoch()).count();
}

long long microsecondsSinceEpoch(std::chrono::system_clock::time_point t) {
    return duration_cast<microseconds>(t.time_since_epoch()).count();
}

}  // namespace

WallClock systemWallClock() {
    return [] { return std::chrono::system_clock::now(); };
}

std::string generateCorrelationId(const WallClock& clock) {
    const long long epochMs = millisecondsSinceEpoch(clock());
    // Example with a clock fixed at 1000.005 ms after the epoch: epochMs 1000 is "3e8", and
    // microsecond 5 with millisecond 0 gives 5000, which is "1388", so the id is "quovex-3e81388".
    // The second part is at most 999999, which takes five hex digits.
    const long long microsecond = microsecondsSinceEpoch(clock()) % 1000;
    const long long millisecond = millisecondsSinceEpoch(clock()) % 1000;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "quovex-%llx%04llx",
                  static_cast<unsigned long long>(epochMs),
                  static_cast<unsigned long long>(microsecond * 1000 + millisecond));
    return buffer;
}

}  // namespace quovex::sdk
