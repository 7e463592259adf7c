#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>
#include <vector>

#include <qcoro/qcorotask.h>

#include "platform/async/event_loop.h"

namespace quovex::platform {

// The failure of a future whose every Completer was destroyed before it
// completed: its waiters are released instead of waiting forever.
class BrokenPromiseError : public std::logic_error {
  public:
    BrokenPromiseError()
        : std::logic_error("the producer of a future was destroyed before completing it") {}
};

namespace detail {

template <class T>
using StoredValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
struct FutureState {
    bool done = false;
    std::optional<StoredValue<T>> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
    std::vector<std::function<void()>> callbacks;

    void settle() {
        done = true;
        // Waiters resume as microtasks, never inside the call that completes
        // the future, so completing never runs foreign code re-entrantly.
        for (std::coroutine_handle<> waiter : waiters) {
            scheduleMicrotask([waiter] { waiter.resume(); });
        }
        for (auto& callback : callbacks) {
            scheduleMicrotask(std::move(callback));
        }
        waiters.clear();
        callbacks.clear();
    }
};

}  // namespace detail

template <class T>
class Completer;

// A result that any number of coroutines can await, on the UI thread. Copies
// share one state; two copies compare equal when they are the same future.
template <class T>
class SharedFuture {
  public:
    using value_type = T;

    SharedFuture() = default;

    static SharedFuture ready(detail::StoredValue<T> value = {}) requires(!std::is_void_v<T>) {
        auto state = std::make_shared<detail::FutureState<T>>();
        state->value.emplace(std::move(value));
        state->done = true;
        return SharedFuture(std::move(state));
    }

    static SharedFuture ready() requires std::is_void_v<T> {
        auto state = std::make_shared<detail::FutureState<T>>();
        state->value.emplace();
        state->done = true;
        return SharedFuture(std::move(state));
    }

    static SharedFuture failed(std::exception_ptr error) {
        auto state = std::make_shared<detail::FutureState<T>>();
        state->error = std::move(error);
        state->done = true;
        return SharedFuture(std::move(state));
    }

    // Shares the outcome of a task that runs on its own from now on.
    static SharedFuture fromTask(QCoro::Task<T> task);

    bool isValid() const { return state_ != nullptr; }
    bool isReady() const { return state_ && state_->done; }
    bool hasValue() const { return isReady() && !state_->error; }
    bool hasError() const { return isReady() && state_->error != nullptr; }
    std::exception_ptr error() const { return state_ ? state_->error : nullptr; }

    // The value of a completed future; rethrows its error.
    const detail::StoredValue<T>& value() const requires(!std::is_void_v<T>) {
        requireReady();
        if (state_->error) {
            std::rethrow_exception(state_->error);
        }
        return *state_->value;
    }

    // Calls `callback` (as a microtask) once the future completes.
    void then(std::function<void()> callback) const {
        requireValid();
        if (state_->done) {
            scheduleMicrotask(std::move(callback));
        } else {
            state_->callbacks.push_back(std::move(callback));
        }
    }

    bool operator==(const SharedFuture& other) const { return state_ == other.state_; }

    auto operator co_await() const {
        requireValid();
        struct Awaiter {
            std::shared_ptr<detail::FutureState<T>> state;
            // Never ready at once: even a completed future resumes its waiter as
            // a microtask, after the microtasks queued before the await.
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> waiter) {
                if (state->done) {
                    scheduleMicrotask([waiter] { waiter.resume(); });
                } else {
                    state->waiters.push_back(waiter);
                }
            }
            T await_resume() const {
                if (state->error) {
                    std::rethrow_exception(state->error);
                }
                if constexpr (!std::is_void_v<T>) {
                    return *state->value;
                }
            }
        };
        return Awaiter{state_};
    }

  private:
    friend class Completer<T>;
    explicit SharedFuture(std::shared_ptr<detail::FutureState<T>> state)
        : state_(std::move(state)) {}

    void requireValid() const {
        if (!state_) {
            throw std::logic_error("SharedFuture: used without a state (default-constructed)");
        }
    }
    void requireReady() const {
        requireValid();
        if (!state_->done) {
            throw std::logic_error("SharedFuture: value read before the future completed");
        }
    }

    std::shared_ptr<detail::FutureState<T>> state_;
};

// The producing side of a SharedFuture: completes it once, with a value or an
// error. Copies share the one future; when the last copy is destroyed while the
// future is pending, it fails with BrokenPromiseError.
template <class T>
class Completer {
  public:
    Completer() : producer_(std::make_shared<Producer>()) {}

    SharedFuture<T> future() const { return SharedFuture<T>(producer_->state); }
    bool isCompleted() const { return producer_->state->done; }

    void complete(detail::StoredValue<T> value) requires(!std::is_void_v<T>) {
        auto& state = pendingState();
        state.value.emplace(std::move(value));
        state.settle();
    }

    void complete() requires std::is_void_v<T> {
        auto& state = pendingState();
        state.value.emplace();
        state.settle();
    }

    void completeError(std::exception_ptr error) {
        auto& state = pendingState();
        state.error = std::move(error);
        state.settle();
    }

  private:
    struct Producer {
        std::shared_ptr<detail::FutureState<T>> state = std::make_shared<detail::FutureState<T>>();
        Producer() = default;
        Producer(const Producer&) = delete;
        Producer& operator=(const Producer&) = delete;
        ~Producer() {
            if (!state->done) {
                state->error = std::make_exception_ptr(BrokenPromiseError());
                state->settle();
            }
        }
    };

    detail::FutureState<T>& pendingState() const {
        if (producer_->state->done) {
            throw std::logic_error("Completer: the future is already completed");
        }
        return *producer_->state;
    }

    std::shared_ptr<Producer> producer_;
};

namespace detail {

template <class T>
QCoro::Task<void> completeFromTask(QCoro::Task<T> task, Completer<T> completer) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            completer.complete();
        } else {
            completer.complete(co_await task);
        }
    } catch (...) {
        completer.completeError(std::current_exception());
    }
}

}  // namespace detail

template <class T>
SharedFuture<T> SharedFuture<T>::fromTask(QCoro::Task<T> task) {
    Completer<T> completer;
    detail::completeFromTask<T>(std::move(task), completer);
    return completer.future();
}

}  // namespace quovex::platform
