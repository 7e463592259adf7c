/*
 * Implements Timer handles and Clock timers over a shared TimerState. singleShot and periodic
 * store the callback and let the subclass's start arm the timer and set stop; the returned handle
 * owns the state. fire runs each timeout. SystemClock backs every timer with a QTimer that holds
 * only a weak pointer to the state. Cancelling deactivates the state, runs stop once and clears
 * the callback.
 */
#include "platform/async/clock.h"

#include <QElapsedTimer>
#include <QTimer>

#include "platform/async/shared_future.h"

namespace quovex::platform {

Timer& Timer::operator=(Timer&& other) noexcept {
    if (this != &other) {
        // Any timer this handle already owned is cancelled before it takes the other's.
        cancel();
        state_ = std::move(other.state_);
    }
    return *this;
}

Timer::~Timer() {
    cancel();
}

void Timer::cancel() {
    if (!state_) {
        return;
    }
    // Moving the state out leaves the handle empty, so isActive is false and a second cancel does
    // nothing.
    std::shared_ptr<detail::TimerState> state = std::move(state_);
    state->active = false;
    if (state->stop) {
        // stop is moved out before it is called, so it runs at most once.
        auto stop = std::move(state->stop);
        stop();
    }
    // Clearing the callback releases whatever it captured, even while the clock still holds the
    // state.
    state->onTimeout = nullptr;
}

Timer Clock::singleShot(std::chrono::milliseconds delay, std::function<void()> onTimeout) {
    auto state = std::make_shared<detail::TimerState>();
    state->onTimeout = std::move(onTimeout);
    start(state, delay);
    return Timer(state);
}

Timer Clock::periodic(std::chrono::milliseconds interval, std::function<void()> onTick) {
    auto state = std::make_shared<detail::TimerState>();
    state->onTimeout = std::move(onTick);
    state->periodic = true;
    start(state, interval);
    return Timer(state);
}

void Clock::fire(const std::shared_ptr<detail::TimerState>& timer) {
    if (!timer->active) {
        return;
    }
    // The callback may cancel or drop its own timer: keep a copy alive.
    std::function<void()> callback = timer->onTimeout;
    // A one-shot timer is ended before its callback runs, so isActive is already false inside the
    // callback and the callback may start a new timer.
    if (!timer->periodic) {
        timer->active = false;
        if (timer->stop) {
            auto stop = std::move(timer->stop);
            stop();
        }
    }
    if (callback) {
        callback();
    }
}

QCoro::Task<void> Clock::sleep(std::chrono::milliseconds delay) {
    // Only the timer holds the completer: a clock that drops the timer releases
    // the sleeper (with BrokenPromiseError) instead of leaving it suspended.
    SharedFuture<void> woken;
    // The timer lives in the coroutine frame, so it runs for the whole wait and is cancelled if
    // the frame is destroyed.
    Timer timer = [&] {
        Completer<void> done;
        woken = done.future();
        return singleShot(delay, [done]() mutable { done.complete(); });
    }();
    co_await woken;
}

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTimeUtc();
}

qint64 SystemClock::monotonicMs() const {
    // The origin starts on the first call, so readings count from the first use.
    static QElapsedTimer origin = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return origin.elapsed();
}

void SystemClock::start(const std::shared_ptr<detail::TimerState>& timer,
                        std::chrono::milliseconds interval) {
    // The QTimer has no parent and lives on the calling thread. The stop function set below is
    // what deletes it.
    auto* qtimer = new QTimer();
    qtimer->setTimerType(Qt::PreciseTimer);
    qtimer->setSingleShot(!timer->periodic);
    // The QTimer holds only a weak pointer, so once the state is gone, timeouts do nothing.
    std::weak_ptr<detail::TimerState> weak = timer;
    QObject::connect(qtimer, &QTimer::timeout, qtimer, [weak] {
        if (auto state = weak.lock()) {
            fire(state);
        }
    });
    // stop halts the QTimer and schedules its deletion on its own thread.
    timer->stop = [qtimer] {
        qtimer->stop();
        qtimer->deleteLater();
    };
    qtimer->start(interval);
}

Clock& systemClock() {
    static SystemClock clock;
    return clock;
}

}  // namespace quovex::platform
