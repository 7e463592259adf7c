/*
 * withTimeout races the source against a single-shot timer, with both sides settling one shared
 * Completer. Whichever side gets there first completes it; the other sees isCompleted and does
 * nothing, because a second complete would throw. settleFrom copies the source's value or error
 * across and is started without being awaited. The Task overload first turns the task into a
 * SharedFuture through fromTask, so the task keeps running after a timeout.
 */
#pragma once

#include <QString>

#include <chrono>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "platform/async/clock.h"
#include "platform/async/shared_future.h"

namespace quovex::platform {

// The failure of an operation that did not complete within its limit.
class TimeoutError : public std::runtime_error {
  public:
    // For example, a limit of 1500 ms gives the message "Timed out after 1500 ms".
    explicit TimeoutError(std::chrono::milliseconds limit)
        : std::runtime_error(
              QStringLiteral("Timed out after %1 ms").arg(limit.count()).toStdString()),
          limit_(limit) {}
    std::chrono::milliseconds limit() const { return limit_; }

  private:
    std::chrono::milliseconds limit_;
};

namespace detail {

template <class T>
QCoro::Task<void> settleFrom(SharedFuture<T> source, std::shared_ptr<Completer<T>> target) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await source;
            if (!target->isCompleted()) {
                target->complete();
            }
        } else {
            auto value = co_await source;
            if (!target->isCompleted()) {
                target->complete(std::move(value));
            }
        }
    } catch (...) {
        // The source's error becomes the target's, unless the timer already failed the target.
        if (!target->isCompleted()) {
            target->completeError(std::current_exception());
        }
    }
}

}  // namespace detail

// Awaits `source` for at most `limit`; past it, fails with TimeoutError. The
// operation itself keeps running and its late result is dropped.
template <class T>
QCoro::Task<T> withTimeout(SharedFuture<T> source, std::chrono::milliseconds limit,
                           Clock& clock = systemClock()) {
    auto target = std::make_shared<Completer<T>>();
    Timer timer = clock.singleShot(limit, [target, limit] {
        if (!target->isCompleted()) {
            target->completeError(std::make_exception_ptr(TimeoutError(limit)));
        }
    });
    // Called without co_await, as fromTask does with its own helper, so it settles the target
    // alongside the timer.
    detail::settleFrom<T>(std::move(source), target);
    co_return co_await target->future();
}

template <class T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit,
                           Clock& clock = systemClock()) {
    return withTimeout<T>(SharedFuture<T>::fromTask(std::move(task)), limit, clock);
}

}  // namespace quovex::platform
