#pragma once

#include <QObject>
#include <QThread>

#include <memory>

#include "platform/video/mpv_callback_relay.h"

struct mpv_handle;
struct mpv_render_context;

namespace quovex::platform::detail {

// What a disposed player leaves behind for libmpv to shut down.
struct MpvRemains {
    mpv_handle* handle = nullptr;
    mpv_render_context* renderContext = nullptr;
    // Told to quit already; ends before the render context is freed.
    std::unique_ptr<QThread> renderThread;
    std::unique_ptr<QObject> renderer;
    std::unique_ptr<CallbackRelay> wakeupRelay;
    std::unique_ptr<CallbackRelay> updateRelay;
};

// Shuts the core down off the UI thread, because libmpv may wait there for
// its decoder, network and audio threads. Order: end the render thread, clear
// the render update callback, free the render context, clear the wakeup
// callback, destroy the core. The process waits for running shutdowns at exit.
void destroyInBackground(MpvRemains remains);

}  // namespace quovex::platform::detail
