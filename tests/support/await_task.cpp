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

// What is pending now, as much as 10 ms allow: a wait that ends leaves no
// event of that moment unhandled.
void handlePendingEvents() {
    platform::drainMicrotasks();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Sleeps until an event arrives and handles it.
void waitForEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    if (condition()) {
        return true;
    }
    QDeadlineTimer deadline(limit);
    QTimer wake;
    wake.setInterval(10ms);
    wake.start();
    for (;;) {
        handlePendingEvents();
        if (condition()) {
            return true;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        waitForEvents();
    }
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
    handlePendingEvents();
    return true;
}

}  // namespace quovex::test
