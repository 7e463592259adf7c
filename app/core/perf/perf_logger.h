#pragma once

#include <QString>

#include <functional>
#include <type_traits>

#include <qcoro/qcorotask.h>

#include "platform/async/clock.h"

namespace quovex::app {

// Timing helpers of the service layers. They print nothing.
class PerfLogger {
  public:
    // Awaits `action()` (a callable returning a QCoro::Task) and returns its
    // result or rethrows its failure. The label names the operation at the call site.
    template <class F>
    static auto timeAsync(QString label, F action)
        -> QCoro::Task<typename std::invoke_result_t<F&>::value_type> {
        Q_UNUSED(label);
        // `action` lives in this frame until the task it returned has finished.
        co_return co_await std::invoke(action);
    }

    // Whole milliseconds on the logger's stopwatch, which starts at the first call.
    static qint64 sinceStartMs();

    // Makes the stopwatch read `clock` and restart at the next call (tests).
    static void useClock(platform::Clock& clock);
};

}  // namespace quovex::app
