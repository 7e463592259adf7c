#pragma once

#include <memory>

#include "platform/video/mpv_callback_relay.h"

struct mpv_handle;
struct mpv_render_context;

namespace quovex::platform::detail {

// What a disposed player leaves behind for libmpv to shut down.
struct MpvRemains {
    mpv_handle* handle = nullptr;
    mpv_render_context* renderContext = nullptr;
    std::unique_ptr<CallbackRelay> wakeupRelay;
    std::unique_ptr<CallbackRelay> updateRelay;
};

// Shuts the core down off the UI thread, because libmpv may wait there for
// its decoder, network and audio threads. The caller has already cleared the
// render update callback. Order: free the render context, clear the wakeup
// callback, destroy the core. The process waits for running shutdowns at exit.
void destroyInBackground(MpvRemains remains);

}  // namespace quovex::platform::detail
