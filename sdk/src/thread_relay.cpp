#include "sdk/src/thread_relay.h"

#include <QMetaObject>

#include <utility>

namespace quovex::sdk {

namespace {

// One per thread and never deleted: gRPC threads may post to it for as long
// as the process runs, and deleting it could race with them.
QObject* receiverForCurrentThread() {
    thread_local QObject* const receiver = new QObject;
    return receiver;
}

}  // namespace

std::shared_ptr<ThreadRelay> ThreadRelay::toCurrentThread() {
    return std::shared_ptr<ThreadRelay>(new ThreadRelay(receiverForCurrentThread()));
}

ThreadRelay::ThreadRelay(QObject* receiver) : receiver_(receiver) {}

void ThreadRelay::post(std::function<void()> work) {
    QMetaObject::invokeMethod(
        receiver_,
        [self = shared_from_this(), work = std::move(work)]() mutable {
            // Qt may destroy this functor on the posting thread, after the
            // work ran: take what the work carries, so it dies here.
            const std::function<void()> run = std::exchange(work, nullptr);
            if (self->isAttached()) {
                run();
            }
        },
        Qt::QueuedConnection);
}

}  // namespace quovex::sdk
