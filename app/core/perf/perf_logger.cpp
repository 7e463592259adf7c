/*
 * Keeps one process-wide stopwatch: sinceStartMs reads the clock set by useClock, or else the
 * system clock, and takes its first reading as zero; useClock clears that start so two clocks'
 * readings never mix.
 */
#include "app/core/perf/perf_logger.h"

#include <optional>

namespace quovex::app {

namespace {
platform::Clock* stopwatchClock = nullptr;
std::optional<qint64> stopwatchStart;
}  // namespace

qint64 PerfLogger::sinceStartMs() {
    platform::Clock& clock = stopwatchClock ? *stopwatchClock : platform::systemClock();
    const qint64 now = clock.monotonicMs();
    if (!stopwatchStart) {
        stopwatchStart = now;
    }
    return now - *stopwatchStart;
}

void PerfLogger::useClock(platform::Clock& clock) {
    stopwatchClock = &clock;
    stopwatchStart.reset();
}

}  // namespace quovex::app
