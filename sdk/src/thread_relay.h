#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

namespace quovex::sdk {

// Carries work from gRPC's threads to the thread of a receiver object (the UI
// thread). Reactions post copies of what they need; once detached, nothing
// more runs, including work already queued, and posting becomes a no-op.
class ThreadRelay : public std::enable_shared_from_this<ThreadRelay> {
  public:
    // Delivers to `receiver`, which the caller owns and which must outlive
    // the relay's attachment (detach before deleting it).
    static std::shared_ptr<ThreadRelay> to(QObject* receiver);
    // Delivers to an object of its own, made in the calling thread.
    static std::shared_ptr<ThreadRelay> toCurrentThread();

    ~ThreadRelay();
    ThreadRelay(const ThreadRelay&) = delete;
    ThreadRelay& operator=(const ThreadRelay&) = delete;

    // Any thread.
    void post(std::function<void()> work);
    // Receiver's thread only.
    void detach();
    bool isAttached() const;

  private:
    ThreadRelay(QObject* receiver, bool owned);

    mutable std::mutex mutex_;
    QObject* receiver_;
    bool owned_;
};

}  // namespace quovex::sdk
