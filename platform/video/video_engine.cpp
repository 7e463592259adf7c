#include "platform/video/video_engine.h"

#include <mpv/client.h>

#include <clocale>
#include <mutex>
#include <utility>

#include "platform/video/video_error.h"

namespace quovex::platform {
namespace {

struct EngineState {
    std::mutex mutex;
    bool done = false;
    std::optional<QString> error;
    std::optional<QString> forcedFailure;
};

EngineState& engineState() {
    static EngineState state;
    return state;
}

// Starts and stops one headless core, so a broken libmpv is found here and
// not in the middle of the first playback.
std::optional<QString> startEngine() {
    const unsigned long linkedMajor = mpv_client_api_version() >> 16;
    if (linkedMajor != (MPV_CLIENT_API_VERSION >> 16)) {
        return QStringLiteral("libmpv client API %1 does not match the expected %2")
            .arg(linkedMajor)
            .arg(MPV_CLIENT_API_VERSION >> 16);
    }
    // libmpv refuses to run under a numeric locale other than "C".
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* probe = mpv_create();
    if (probe == nullptr) {
        return QStringLiteral("libmpv could not create a player");
    }
    mpv_set_option_string(probe, "vo", "null");
    mpv_set_option_string(probe, "ao", "null");
    // The probe only proves the core starts: without the user's configuration,
    // scripts and key bindings it does so in a few milliseconds instead of
    // tens, and start-up waits for it before the window's first frame.
    for (const char* part : {"config", "load-scripts", "osc", "ytdl", "input-default-bindings",
                             "load-stats-overlay", "load-osd-console", "load-auto-profiles"}) {
        mpv_set_option_string(probe, part, "no");
    }
    const int status = mpv_initialize(probe);
    mpv_terminate_destroy(probe);
    if (status < 0) {
        return QStringLiteral("libmpv failed to initialise: %1")
            .arg(QString::fromUtf8(mpv_error_string(status)));
    }
    return std::nullopt;
}

}  // namespace

void VideoEngine::ensureInitialized() {
    EngineState& state = engineState();
    std::lock_guard lock(state.mutex);
    if (!state.done) {
        state.error =
            state.forcedFailure ? std::exchange(state.forcedFailure, std::nullopt) : startEngine();
        state.done = true;
    }
    if (state.error) {
        throw VideoError(*state.error);
    }
}

void VideoEngine::resetForTesting(std::optional<QString> failure) {
    EngineState& state = engineState();
    std::lock_guard lock(state.mutex);
    state.done = false;
    state.error.reset();
    state.forcedFailure = std::move(failure);
}

}  // namespace quovex::platform
