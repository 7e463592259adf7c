#pragma once

#include <exception>
#include <functional>

namespace quovex::platform::state {

// Options of a listen call.
struct ListenOptions {
    // Also call the listener at once with (no previous value, current value).
    bool fireImmediately = false;
    // Called instead of the listener when the provider holds an error.
    std::function<void(std::exception_ptr)> onError;
};

}  // namespace quovex::platform::state
