#pragma once

#include <vector>

#include "platform/async/clock.h"

namespace quovex::platform {

// A clock for tests: time stands still until advance() moves it, firing every
// timer that falls due on the way, in order, with microtasks drained after each
// (so coroutines sleeping on this clock resume within advance()).
class FakeClock : public Clock {
  public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
    // Timers still pending never fire; their callbacks are released.
    ~FakeClock() override;

    QDateTime now() const override;
    qint64 monotonicMs() const override { return elapsedMs_; }

    void advance(std::chrono::milliseconds by);
    // Moves the wall clock to `time` without firing timers or moving monotonic time.
    void setNow(const QDateTime& time);

    int activeTimerCount() const;

  protected:
    void start(const std::shared_ptr<detail::TimerState>& timer,
               std::chrono::milliseconds interval) override;

  private:
    struct Scheduled {
        qint64 dueMs;
        quint64 order;
        qint64 intervalMs;
        std::weak_ptr<detail::TimerState> timer;
    };

    void dropFinished();

    QDateTime wallAtZero_;
    qint64 elapsedMs_ = 0;
    quint64 nextOrder_ = 0;
    std::vector<Scheduled> scheduled_;
};

}  // namespace quovex::platform
