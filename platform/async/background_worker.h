#pragma once

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace quovex::platform {

namespace detail {

// Carries any exception back to the UI thread (QtConcurrent only forwards QException).
template <class R>
struct WorkerOutcome {
    std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
    std::exception_ptr error;
};

}  // namespace detail

// Runs `work(args...)` on a pool thread and resumes the caller on its own thread
// with the result, or rethrows the exception the work threw. `work` and `args`
// are copied to the worker: give it plain values, never widgets or providers.
template <class F, class... Args>
auto runInBackground(QThreadPool* pool, F work, Args... args)
    -> QCoro::Task<std::invoke_result_t<F, Args...>> {
    using R = std::invoke_result_t<F, Args...>;
    // The future hands its result over by copy: a pointer to it, so that a
    // large result is moved to the caller, never copied on its thread.
    auto job = [work = std::move(work), ... args = std::move(args)]() mutable {
        auto outcome = std::make_shared<detail::WorkerOutcome<R>>();
        try {
            if constexpr (std::is_void_v<R>) {
                std::invoke(work, std::move(args)...);
                outcome->value = true;
            } else {
                outcome->value.emplace(std::invoke(work, std::move(args)...));
            }
        } catch (...) {
            outcome->error = std::current_exception();
        }
        return outcome;
    };
    const std::shared_ptr<detail::WorkerOutcome<R>> outcome =
        co_await QtConcurrent::run(pool, std::move(job));
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    if constexpr (!std::is_void_v<R>) {
        co_return std::move(*outcome->value);
    }
}

template <class F, class... Args>
auto runInBackground(F work, Args... args) -> QCoro::Task<std::invoke_result_t<F, Args...>> {
    return runInBackground(QThreadPool::globalInstance(), std::move(work), std::move(args)...);
}

}  // namespace quovex::platform
