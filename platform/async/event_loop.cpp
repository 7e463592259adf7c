/*
 * Keeps one microtask queue object per thread. A push appends the task and posts at most one
 * high-priority custom event, and delivering that event runs every queued task. Tasks run through
 * runGuarded, which logs exceptions instead of letting them escape. postTo sends a guarded task to
 * another object's thread as a queued call, and processPendingEvents alternates drains with event
 * processing for tests.
 */
#include "platform/async/event_loop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <deque>
#include <exception>

#include <qcoro/qcorotimer.h>

#include "platform/log/debug_log.h"

namespace quovex::platform {

namespace {

// Registered once, so the queue can tell its own event apart from any other.
const QEvent::Type MICROTASK_EVENT = static_cast<QEvent::Type>(QEvent::registerEventType());

void runGuarded(const std::function<void()>& task) {
    try {
        task();
    } catch (const std::exception& error) {
        debugLog(QStringLiteral("Uncaught error in a microtask: %1")
                     .arg(QString::fromUtf8(error.what())));
    } catch (...) {
        debugLog(QStringLiteral("Uncaught error in a microtask"));
    }
}

// One per thread that schedules microtasks; lives on that thread.
class MicrotaskQueue : public QObject {
  public:
    void push(std::function<void()> task) {
        tasks_.push_back(std::move(task));
        // Only one event is pending at a time. posted_ is cleared before draining, so tasks pushed
        // during a drain run in that same drain, and the event they post later finds the queue
        // empty.
        if (!posted_) {
            posted_ = true;
            QCoreApplication::postEvent(this, new QEvent(MICROTASK_EVENT), Qt::HighEventPriority);
        }
    }

    void drain() {
        while (!tasks_.empty()) {
            // Each task is taken off the queue before it runs, so a task that pushes more tasks or
            // drains again does not run twice.
            std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            runGuarded(task);
        }
    }

  protected:
    bool event(QEvent* event) override {
        if (event->type() == MICROTASK_EVENT) {
            posted_ = false;
            drain();
            return true;
        }
        return QObject::event(event);
    }

  private:
    std::deque<std::function<void()>> tasks_;
    bool posted_ = false;
};

MicrotaskQueue& queueForThisThread() {
    // Never deleted: queued events may still point at it while the thread ends.
    thread_local MicrotaskQueue* queue = new MicrotaskQueue();
    return *queue;
}

}  // namespace

void scheduleMicrotask(std::function<void()> task) {
    queueForThisThread().push(std::move(task));
}

QObject* currentThreadContext() {
    return &queueForThisThread();
}

void drainMicrotasks() {
    queueForThisThread().drain();
}

// A zero-length sleep resumes only after events already queued.
QCoro::Task<void> yieldToEventLoop() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

void postTo(QObject* context, std::function<void()> task) {
    // The queued call is dropped by Qt when `context` dies before delivery.
    QMetaObject::invokeMethod(
        context, [task = std::move(task)]() { runGuarded(task); }, Qt::QueuedConnection);
}

void processPendingEvents(int turns) {
    for (int i = 0; i < turns; ++i) {
        // Each turn drains microtasks, delivers posted events, then processes everything else. A
        // final drain catches microtasks those events scheduled.
        drainMicrotasks();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    drainMicrotasks();
}

}  // namespace quovex::platform
