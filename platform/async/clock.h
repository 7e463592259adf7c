#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace quovex::platform {

namespace detail {
// Shared between a Timer handle and the clock that fires it.
struct TimerState {
    std::function<void()> onTimeout;
    bool active = true;
    bool periodic = false;
    std::function<void()> stop;  // set by the clock; releases its resources
};
}  // namespace detail

// A running one-shot or periodic timer. Destroying the handle cancels it, so a
// timer never outlives the object that owns it.
class Timer {
  public:
    Timer() = default;
    explicit Timer(std::shared_ptr<detail::TimerState> state) : state_(std::move(state)) {}
    Timer(Timer&&) noexcept = default;
    Timer& operator=(Timer&& other) noexcept;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer();

    void cancel();
    // A one-shot timer stops being active once it has fired.
    bool isActive() const { return state_ && state_->active; }

  private:
    std::shared_ptr<detail::TimerState> state_;
};

// The source of time and timers. Code that waits for seconds takes a Clock so
// that tests can substitute a FakeClock and advance it by hand.
class Clock {
  public:
    virtual ~Clock() = default;

    // Wall-clock time in UTC.
    virtual QDateTime now() const = 0;
    // A monotonic reading in milliseconds from an arbitrary origin.
    virtual qint64 monotonicMs() const = 0;

    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }

    // The callback runs on the thread that started the timer.
    [[nodiscard]] Timer singleShot(std::chrono::milliseconds delay,
                                   std::function<void()> onTimeout);
    [[nodiscard]] Timer periodic(std::chrono::milliseconds interval, std::function<void()> onTick);

    // Completes after `delay`.
    QCoro::Task<void> sleep(std::chrono::milliseconds delay);

  protected:
    virtual void start(const std::shared_ptr<detail::TimerState>& timer,
                       std::chrono::milliseconds interval) = 0;

    // Runs the timer's callback as the clock fires it; one-shot timers end first.
    static void fire(const std::shared_ptr<detail::TimerState>& timer);
};

// Real time, real QTimers on the calling thread's event loop.
class SystemClock : public Clock {
  public:
    QDateTime now() const override;
    qint64 monotonicMs() const override;

  protected:
    void start(const std::shared_ptr<detail::TimerState>& timer,
               std::chrono::milliseconds interval) override;
};

// The process-wide real clock.
Clock& systemClock();

}  // namespace quovex::platform
