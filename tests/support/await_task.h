#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "platform/async/shared_future.h"

namespace quovex::test {

// Far above what any machine needs: a wait ends on its event, and the
// suite's own time-out guards against one that never comes.
inline constexpr std::chrono::milliseconds TASK_WAIT_LIMIT = std::chrono::minutes(4);

// Runs the event loop until `condition` holds or `limit` passes; returns whether it held.
// Sleeps between events (checking at least every 10 ms, for conditions that
// other threads change) instead of spinning a core.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(5));

// Blocks on the event loop until `notify` has been called (through the
// callback it is given) or `limit` passes; returns whether it was.
bool waitForCall(const std::function<void(std::function<void()>)>& notify,
                 std::chrono::milliseconds limit);

// Runs the event loop until `task` finishes and returns its result or rethrows
// its failure; throws std::runtime_error when it does not finish within `limit`.
template <class T>
T awaitTask(QCoro::Task<T> task, std::chrono::milliseconds limit = TASK_WAIT_LIMIT) {
    auto future = platform::SharedFuture<T>::fromTask(std::move(task));
    if (!future.isReady() &&
        !waitForCall([&future](std::function<void()> done) { future.then(std::move(done)); },
                     limit)) {
        throw std::runtime_error("the task did not finish in time");
    }
    if (future.hasError()) {
        std::rethrow_exception(future.error());
    }
    if constexpr (!std::is_void_v<T>) {
        return future.value();
    }
}

}  // namespace quovex::test
