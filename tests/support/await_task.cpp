#include "tests/support/await_task.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "platform/async/event_loop.h"

namespace quovex::test {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    QDeadlineTimer deadline(limit);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        platform::drainMicrotasks();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace quovex::test
