/*
 * Shuts down each disposed player on its own detached thread, counted by a process-wide tracker
 * whose static destructor blocks until the count returns to zero. The count rises before the
 * thread is created and falls only after everything the remains own is destroyed, so the exit wait
 * covers the whole shutdown.
 */
#include "platform/video/mpv_teardown.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace quovex::platform::detail {
namespace {

// Counts shutdowns in flight; its destructor (at process exit) waits for them,
// so no mpv thread outlives the libraries it runs in.
class TeardownTracker {
  public:
    ~TeardownTracker() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return running_ == 0; });
    }

    void started() {
        std::lock_guard lock(mutex_);
        ++running_;
    }

    void finished() {
        std::lock_guard lock(mutex_);
        --running_;
        idle_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable idle_;
    int running_ = 0;
};

TeardownTracker& tracker() {
    static TeardownTracker instance;
    return instance;
}

void shutDown(MpvRemains& remains) {
    if (remains.renderThread) {
        remains.renderThread->wait();
    }
    if (remains.renderContext != nullptr) {
        mpv_render_context_set_update_callback(remains.renderContext, nullptr, nullptr);
        mpv_render_context_free(remains.renderContext);
    }
    if (remains.handle != nullptr) {
        mpv_set_wakeup_callback(remains.handle, nullptr, nullptr);
        mpv_terminate_destroy(remains.handle);
    }
}

}  // namespace

void destroyInBackground(MpvRemains remains) {
    TeardownTracker& shutdowns = tracker();
    // Counted here and not inside the thread, so an exit that comes before the thread runs still
    // waits for it.
    shutdowns.started();
    std::thread([remains = std::move(remains), &shutdowns]() mutable {
        shutDown(remains);
        // Destroys the render thread object, renderer and relays before the count falls.
        remains = {};
        shutdowns.finished();
    }).detach();
}

}  // namespace quovex::platform::detail
