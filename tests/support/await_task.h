#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "platform/async/shared_future.h"

namespace quovex::test {

// Spins the event loop until `condition` holds or `limit` passes; returns whether it held.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(5));

// Runs the event loop until `task` finishes and returns its result or rethrows
// its failure; throws std::runtime_error when it does not finish within `limit`.
template <class T>
T awaitTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    auto future = platform::SharedFuture<T>::fromTask(std::move(task));
    if (!waitUntil([&] { return future.isReady(); }, limit)) {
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
