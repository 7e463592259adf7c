#include "sdk/src/thread_relay.h"

#include <QMetaObject>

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
        [self = shared_from_this(), work = std::move(work)] {
            if (self->isAttached()) {
                work();
            }
        },
        Qt::QueuedConnection);
}

}  // namespace quovex::sdk
