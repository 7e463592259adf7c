#include "tests/support/await_task.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <memory>

#include "platform/async/event_loop.h"

namespace quovex::test {

namespace {

using namespace std::chrono_literals;

// Handles the events there are, or sleeps until one arrives.
void waitForEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    QDeadlineTimer deadline(limit);
    QTimer wake;
    wake.setInterval(10ms);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        platform::drainMicrotasks();
        if (condition()) {
            return true;
        }
        if (!wake.isActive()) {
            wake.start();
        }
        waitForEvents();
    }
    return true;
}

bool waitForCall(const std::function<void(std::function<void()>)>& notify,
                 std::chrono::milliseconds limit) {
    // Shared with the callback, which may run after this wait has given up.
    auto called = std::make_shared<bool>(false);
    notify([called] {
        *called = true;
        // The dispatcher may go on to sleep after the events it has just
        // handled: this one ends the wait now.
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
            dispatcher->interrupt();
        }
    });
    QDeadlineTimer deadline(limit);
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(limit);
    while (!*called) {
        if (deadline.hasExpired()) {
            return false;
        }
        waitForEvents();
    }
    return true;
}

}  // namespace quovex::test
