#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <mutex>

namespace quovex::platform::detail {

// Context of a libmpv callback (wakeup or render update). The callback runs on
// an mpv thread and may call no mpv function, so it only queues `action` on
// the target's thread; repeated callbacks before that runs fold into it. It
// outlives the target: after detach() callbacks do nothing.
class CallbackRelay {
  public:
    CallbackRelay(QObject* target, std::function<void()> action)
        : target_(target), action_(std::move(action)) {}

    // Suitable as the C callback, with the relay as its context.
    static void notify(void* relay) { static_cast<CallbackRelay*>(relay)->post(); }

    // Called by the action when it starts, so the next callback queues again.
    void rearm() { queued_.store(false); }

    void detach() {
        std::lock_guard lock(mutex_);
        target_ = nullptr;
    }

  private:
    void post() {
        if (queued_.exchange(true)) {
            return;
        }
        std::lock_guard lock(mutex_);
        if (target_ != nullptr) {
            QMetaObject::invokeMethod(target_, action_, Qt::QueuedConnection);
        }
    }

    std::mutex mutex_;
    QObject* target_;
    std::function<void()> action_;
    std::atomic<bool> queued_{false};
};

}  // namespace quovex::platform::detail
