#pragma once

#include <QString>

#include <optional>

#include "platform/video/video_options.h"

struct mpv_handle;
struct mpv_render_context;

namespace quovex::platform::detail {

// A started libmpv core, owned by whoever receives it.
struct MpvCore {
    mpv_handle* handle = nullptr;
    // Present when a video output was asked for.
    mpv_render_context* renderContext = nullptr;
    // Why starting failed; then nothing else is set.
    QString error;
};

// Makes, configures and initialises a core, with a software render context
// when `output` is given. Takes tens of milliseconds and may run on any
// thread; the numeric locale must already be "C".
MpvCore startCore(const VideoPlayerOptions& options,
                  const std::optional<VideoOutputOptions>& output);

// The software render context for a started core, or null with `error` set.
mpv_render_context* createRenderContext(mpv_handle* handle, QString* error);

// libmpv's "hwdec" for an output. The software render context takes frames
// in main memory, so a hardware decoder would only copy each frame back, and
// libmpv's probing of the GPU back ends (CUDA, VDPAU) writes its failures to
// the terminal: every output decodes in software.
inline const char* hardwareDecoding(const VideoOutputOptions&) {
    return "no";
}

// libmpv's text for one of its error codes.
QString mpvErrorText(int error);

}  // namespace quovex::platform::detail
