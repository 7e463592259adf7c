/*
 * A test clock whose time moves only through advance. Wall time is an origin plus the elapsed
 * milliseconds. Each timer is recorded with its due time, an insertion order, its interval and a
 * weak pointer to its state. advance fires due timers in order of due time, then insertion, and
 * moves the elapsed time to each due time. It drains microtasks after each one and ends exactly at
 * the target.
 */
#include "platform/async/fake_clock.h"

#include <algorithm>

#include "platform/async/event_loop.h"

namespace quovex::platform {

// The origin is stored in UTC, so now() is always UTC.
FakeClock::FakeClock(QDateTime start) : wallAtZero_(start.toUTC()) {}

// Timers still alive are disarmed, so handles that outlive the clock report inactive and hold no
// callback.
FakeClock::~FakeClock() {
    for (const Scheduled& entry : scheduled_) {
        if (auto timer = entry.timer.lock()) {
            timer->active = false;
            timer->stop = nullptr;
            timer->onTimeout = nullptr;
        }
    }
}

QDateTime FakeClock::now() const {
    return wallAtZero_.addMSecs(elapsedMs_);
}

void FakeClock::setNow(const QDateTime& time) {
    // Shifts the origin, not the elapsed time. Example: with 5000 ms elapsed, setting T makes the
    // origin T − 5 s, so now() is T and pending timers keep their due times.
    wallAtZero_ = time.toUTC().addMSecs(-elapsedMs_);
}

void FakeClock::start(const std::shared_ptr<detail::TimerState>& timer,
                      std::chrono::milliseconds interval) {
    // A negative delay becomes zero, which makes the timer due at the current time.
    const qint64 ms = std::max<qint64>(0, interval.count());
    scheduled_.push_back({elapsedMs_ + ms, nextOrder_++, ms, timer});
}

void FakeClock::dropFinished() {
    std::erase_if(scheduled_, [](const Scheduled& entry) {
        auto timer = entry.timer.lock();
        return !timer || !timer->active;
    });
}

int FakeClock::activeTimerCount() const {
    return static_cast<int>(std::count_if(scheduled_.begin(), scheduled_.end(), [](const auto& e) {
        auto timer = e.timer.lock();
        return timer && timer->active;
    }));
}

void FakeClock::advance(std::chrono::milliseconds by) {
    // A negative step is treated as zero.
    const qint64 target = elapsedMs_ + std::max<qint64>(0, by.count());
    drainMicrotasks();
    for (;;) {
        dropFinished();
        auto next = std::min_element(
            scheduled_.begin(), scheduled_.end(), [](const Scheduled& a, const Scheduled& b) {
                // Ties fire in insertion order. A rescheduled periodic timer gets a fresh order,
                // so it runs after others due at the same moment.
                return a.dueMs != b.dueMs ? a.dueMs < b.dueMs : a.order < b.order;
            });
        if (next == scheduled_.end() || next->dueMs > target) {
            break;
        }
        // dropFinished has just removed dead and inactive entries, so this lock succeeds.
        std::shared_ptr<detail::TimerState> timer = next->timer.lock();
        elapsedMs_ = std::max(elapsedMs_, next->dueMs);
        if (timer->periodic) {
            // A zero interval would never let time move on.
            next->dueMs += std::max<qint64>(1, next->intervalMs);
            next->order = nextOrder_++;
        }
        fire(timer);
        // Draining after each firing lets coroutines woken by that timer, such as a sleep, run
        // before the next timer fires.
        drainMicrotasks();
    }
    elapsedMs_ = target;
}

}  // namespace quovex::platform
