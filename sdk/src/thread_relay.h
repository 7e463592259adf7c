#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace quovex::sdk {

// Carries work from gRPC's threads to the thread that made the relay (the UI
// thread). Reactions post copies of what they need. Once detached, posted
// work is no longer run, but it is still carried over and destroyed on that
// thread: a call's final release must never happen on a gRPC thread, because
// destroying the last reference to a channel there corrupts gRPC's
// completion queues.
class ThreadRelay : public std::enable_shared_from_this<ThreadRelay> {
  public:
    static std::shared_ptr<ThreadRelay> toCurrentThread();

    ThreadRelay(const ThreadRelay&) = delete;
    ThreadRelay& operator=(const ThreadRelay&) = delete;

    // Any thread.
    void post(std::function<void()> work);
    // Relay's thread only, like the work itself.
    void detach() { attached_ = false; }
    bool isAttached() const { return attached_; }

  private:
    explicit ThreadRelay(QObject* receiver);

    QObject* const receiver_;
    bool attached_ = true;
};

}  // namespace quovex::sdk
