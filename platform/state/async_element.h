#pragma once

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "platform/async/shared_future.h"
#include "platform/state/async_value.h"
#include "platform/state/future_of.h"
#include "platform/state/kind_handle.h"

namespace quovex::platform::state::detail {

// The common part of future, stream and asynchronous-notifier providers: the
// AsyncValue transitions, the current future, and dropping stale results.
template <class T>
class AsyncElement : public Element<AsyncValue<T>> {
  public:
    using Base = Element<AsyncValue<T>>;

    // The current future: the pending evaluation's, or the last result's.
    SharedFuture<T> currentFuture() {
        this->flush();
        return future_;
    }
    // The same, as installed now (no evaluation).
    const SharedFuture<T>& installedFuture() const { return future_; }

    bool isEvaluating() const override { return this->isBuilding() || evaluating_; }

  protected:
    using Base::Base;

    bool updateShouldNotify(const AsyncValue<T>& previous,
                            const AsyncValue<T>& next) const override {
        if (previous.isLoading() || next.isLoading()) {
            return previous.isLoading() != next.isLoading();
        }
        return true;
    }

    // Starts an evaluation: loading (keeping the earlier value), then the task's
    // result, unless a newer evaluation has started by then.
    void handleFuture(const std::function<QCoro::Task<T>()>& start, bool didChangeDependency) {
        const bool seamless = !didChangeDependency;
        onLoading(seamless);
        auto running = std::make_shared<bool>(true);
        running_ = running;
        evaluating_ = true;
        try {
            awaitEvaluation(std::static_pointer_cast<AsyncElement>(this->shared_from_this()),
                            running, start(), seamless);
        } catch (...) {
            evaluating_ = false;
            onError(std::current_exception(), seamless);
        }
    }

    void onLoading(bool seamless) {
        asyncTransition(AsyncValue<T>::loading(), seamless);
        if (!completer_) {
            // The previous evaluation finished: watchers of .future get a new one.
            completer_.emplace();
            future_ = completer_->future();
            this->notifyChannel(ListenerBase::Channel::future);
        }
    }

    void onData(T value, bool seamless) {
        if (completer_) {
            Completer<T> completer = std::move(*completer_);
            completer_.reset();
            completer.complete(value);
        } else {
            future_ = SharedFuture<T>::ready(value);
            this->notifyChannel(ListenerBase::Channel::future);
        }
        asyncTransition(AsyncValue<T>::data(std::move(value)), seamless);
    }

    void onError(std::exception_ptr error, bool seamless) {
        if (completer_) {
            Completer<T> completer = std::move(*completer_);
            completer_.reset();
            completer.completeError(error);
        } else {
            future_ = SharedFuture<T>::failed(error);
            this->notifyChannel(ListenerBase::Channel::future);
        }
        asyncTransition(AsyncValue<T>::error(error, QStringLiteral("in ") + this->name()),
                        seamless);
    }

    // Sets a state given by a notifier: loading, data or error.
    void setAsyncState(const AsyncValue<T>& next) {
        if (next.kind() == AsyncValue<T>::Kind::loading) {
            onLoading(false);
        } else if (next.kind() == AsyncValue<T>::Kind::error) {
            onError(next.error(), false);
        } else {
            onData(next.requireValue(), false);
        }
    }

    void onInvalidated() override {
        if (running_) {
            *running_ = false;
        }
        evaluating_ = false;
    }

  private:
    void asyncTransition(AsyncValue<T> next, bool seamless) {
        const auto& current = this->result();
        if (current && current->value) {
            this->setState(next.copyWithPrevious(*current->value, seamless));
        } else {
            this->setState(std::move(next));
        }
    }

    static QCoro::Task<void> awaitEvaluation(std::shared_ptr<AsyncElement> self,
                                             std::shared_ptr<bool> running, QCoro::Task<T> task,
                                             bool seamless) {
        std::optional<T> value;
        std::exception_ptr error;
        try {
            value.emplace(co_await task);
        } catch (...) {
            error = std::current_exception();
        }
        // Delivered one microtask later, even when the task never suspended: the
        // first read of a coroutine provider is loading, a re-evaluation shows
        // reloading before its result.
        co_await nextMicrotask();
        // A newer evaluation has replaced this one: its result is dropped.
        if (!*running || self->isDisposed()) {
            co_return;
        }
        self->evaluating_ = false;
        if (error) {
            self->onError(error, seamless);
        } else {
            self->onData(std::move(*value), seamless);
        }
    }

    std::optional<Completer<T>> completer_;
    SharedFuture<T> future_;
    std::shared_ptr<bool> running_;
    bool evaluating_ = false;
};

}  // namespace quovex::platform::state::detail
