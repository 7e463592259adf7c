#pragma once

#include <QObject>

#include <coroutine>
#include <functional>

#include <qcoro/qcorotask.h>

namespace quovex::platform {

// Runs `task` on the UI thread after the current synchronous work, before any
// event already waiting in the queue (timers, input, painting, queued calls).
// Microtasks scheduled while the queue drains run in the same drain.
void scheduleMicrotask(std::function<void()> task);

// `co_await nextMicrotask()` resumes the coroutine as a microtask, after the
// microtasks queued before it: how an asynchronous result is delivered.
struct NextMicrotask {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) const {
        scheduleMicrotask([waiter] { waiter.resume(); });
    }
    void await_resume() const noexcept {}
};
inline NextMicrotask nextMicrotask() {
    return {};
}

// Runs every queued microtask now. Tests and the fake clock call this to reach
// a settled state without spinning the event loop.
void drainMicrotasks();

// Suspends the calling coroutine for one turn of the event loop (a zero timer),
// so that queued input, painting and other events run first.
QCoro::Task<void> yieldToEventLoop();

// A QObject that lives as long as the calling thread, usable as the target of
// calls posted from other threads (see postTo).
QObject* currentThreadContext();

// Calls `task` on the thread that owns `context` through its event queue; does
// nothing when `context` is destroyed first. Callable from any thread.
void postTo(QObject* context, std::function<void()> task);

// Processes pending events and microtasks for a few turns of the event loop.
// Meant for tests that need queued rebuilds and deliveries to have happened.
void processPendingEvents(int turns = 4);

}  // namespace quovex::platform
