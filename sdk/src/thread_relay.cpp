#include "sdk/src/thread_relay.h"

#include <QMetaObject>

namespace quovex::sdk {

std::shared_ptr<ThreadRelay> ThreadRelay::to(QObject* receiver) {
    return std::shared_ptr<ThreadRelay>(new ThreadRelay(receiver, false));
}

std::shared_ptr<ThreadRelay> ThreadRelay::toCurrentThread() {
    return std::shared_ptr<ThreadRelay>(new ThreadRelay(new QObject, true));
}

ThreadRelay::ThreadRelay(QObject* receiver, bool owned) : receiver_(receiver), owned_(owned) {}

ThreadRelay::~ThreadRelay() {
    // The last owner may be a gRPC thread; deleteLater hands the object back
    // to its own thread.
    if (owned_ && receiver_) {
        receiver_->deleteLater();
    }
}

void ThreadRelay::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (!receiver_) {
        return;
    }
    // Holding the lock keeps the receiver alive while the event is posted.
    QMetaObject::invokeMethod(
        receiver_,
        [self = shared_from_this(), work = std::move(work)] {
            if (self->isAttached()) {
                work();
            }
        },
        Qt::QueuedConnection);
}

void ThreadRelay::detach() {
    QObject* ownedReceiver = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (owned_) {
            ownedReceiver = receiver_;
        }
        receiver_ = nullptr;
    }
    // Deferred: detach may run inside a call delivered to this very object.
    if (ownedReceiver) {
        ownedReceiver->deleteLater();
    }
}

bool ThreadRelay::isAttached() const {
    std::lock_guard lock(mutex_);
    return receiver_ != nullptr;
}

}  // namespace quovex::sdk
