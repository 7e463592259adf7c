#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <time.h>

#include <algorithm>

namespace quovex::bench {

// CPU time of the calling thread in milliseconds.
inline double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The longest time the UI thread was kept from a 1 ms heartbeat: the
// longest stretch of other work between two of its ticks. Of such a
// stretch, the part the UI thread itself spent working is its CPU time; the
// rest it waited, for other threads or for a core of a busy machine.
class StallMeter : public QObject {
  public:
    StallMeter() {
        heartbeat_.setTimerType(Qt::PreciseTimer);
        heartbeat_.setInterval(1);
        connect(&heartbeat_, &QTimer::timeout, this, [this] {
            const double cpu = threadCpuMs();
            if (last_.isValid()) {
                const qint64 stall = last_.nsecsElapsed() - 1'000'000;
                longest_ = std::max(longest_, stall);
                over16_ += stall > 16'000'000 ? 1 : 0;
                over50_ += stall > 50'000'000 ? 1 : 0;
                longestBusy_ = std::max(longestBusy_, cpu - lastCpu_);
            }
            last_.start();
            lastCpu_ = cpu;
        });
        heartbeat_.start();
    }
    double longestMs() const { return std::max<qint64>(0, longest_) / 1e6; }
    int stallsOver16Ms() const { return over16_; }
    int stallsOver50Ms() const { return over50_; }
    // The most CPU time the UI thread spent between two ticks.
    double longestBusyMs() const { return longestBusy_; }

  private:
    QTimer heartbeat_;
    QElapsedTimer last_;
    double lastCpu_ = 0;
    qint64 longest_ = 0;
    int over16_ = 0;
    int over50_ = 0;
    double longestBusy_ = 0;
};

}  // namespace quovex::bench
