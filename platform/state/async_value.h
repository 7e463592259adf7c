#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "platform/async/error_text.h"
#include "platform/state/identity.h"

namespace quovex::platform::state {

// Which branches AsyncValue::when takes while a value is loading again.
struct WhenOptions {
    bool skipLoadingOnReload = false;  // after a watched dependency changed
    bool skipLoadingOnRefresh = true;  // after an invalidate or refresh
    bool skipError = false;
};

// The state of an asynchronous provider: loading, data or error. A reload keeps
// what came before: "loading with an earlier value" (isReloading: a dependency
// changed; isRefreshing: the provider was invalidated), and an error after a
// value keeps that value (hasValue stays true).
template <class T>
class AsyncValue {
  public:
    // The three kinds a value is created as; a reload changes isLoading and the
    // carried value, not the kind.
    enum class Kind { loading, data, error };

    static AsyncValue loading() { return AsyncValue(Kind::loading, true); }

    static AsyncValue data(T value) {
        AsyncValue v(Kind::data, false);
        v.value_.emplace(std::move(value));
        return v;
    }

    static AsyncValue error(std::exception_ptr error, QString stackTrace = {}) {
        AsyncValue v(Kind::error, false);
        v.error_ = std::move(error);
        v.stackTrace_ = std::move(stackTrace);
        return v;
    }

    Kind kind() const { return kind_; }
    bool isLoading() const { return isLoading_; }
    bool hasValue() const { return value_.has_value(); }
    bool hasError() const { return error_ != nullptr; }

    // A loading state that carries an earlier value or error because a watched
    // dependency changed.
    bool isReloading() const { return (hasValue() || hasError()) && kind_ == Kind::loading; }
    // A data or error state that is loading again because it was invalidated.
    bool isRefreshing() const {
        return isLoading_ && (hasValue() || hasError()) && kind_ != Kind::loading;
    }

    // The current value, also while reloading or after a later error; null without one.
    const T* valueOrNull() const { return value_ ? &*value_ : nullptr; }

    // The current value; rethrows the error when there is no value.
    const T& requireValue() const {
        if (value_) {
            return *value_;
        }
        if (error_) {
            std::rethrow_exception(error_);
        }
        throw std::logic_error("AsyncValue: requireValue called while loading without a value");
    }

    std::exception_ptr error() const { return error_; }
    QString errorText() const { return platform::errorText(error_); }
    QString stackTrace() const { return stackTrace_; }

    // The state that replaces `previous` when this one arrives, as providers do:
    // data replaces; an error keeps the earlier value; loading keeps the earlier
    // value or error, as "refreshing" (isRefresh) or as "reloading".
    AsyncValue copyWithPrevious(const AsyncValue& previous, bool isRefresh = true) const {
        switch (kind_) {
            case Kind::data:
                return *this;
            case Kind::error: {
                AsyncValue v = *this;
                v.value_ = previous.value_;
                return v;
            }
            case Kind::loading:
                break;
        }
        if (previous.kind_ == Kind::loading) {
            return isRefresh ? *this : previous;
        }
        AsyncValue v = previous;
        v.isLoading_ = true;
        if (!isRefresh) {
            v.kind_ = Kind::loading;
        }
        return v;
    }

    // Calls one branch and returns its result. `error` receives the error and
    // optionally the stack-trace text.
    template <class OnData, class OnError, class OnLoading>
    auto when(OnData&& onData, OnError&& onError, OnLoading&& onLoading,
              WhenOptions options = {}) const {
        if (isLoading_) {
            bool skip = false;
            if (isRefreshing()) {
                skip = options.skipLoadingOnRefresh;
            } else if (isReloading()) {
                skip = options.skipLoadingOnReload;
            }
            if (!skip) {
                return onLoading();
            }
        }
        if (hasError() && (!hasValue() || !options.skipError)) {
            if constexpr (std::is_invocable_v<OnError, std::exception_ptr, QString>) {
                return onError(error_, stackTrace_);
            } else {
                return onError(error_);
            }
        }
        return onData(requireValue());
    }

    bool operator==(const AsyncValue& other) const {
        if (kind_ != other.kind_ || isLoading_ != other.isLoading_ ||
            hasValue() != other.hasValue() || error_ != other.error_ ||
            stackTrace_ != other.stackTrace_) {
            return false;
        }
        if (!value_) {
            return true;
        }
        if constexpr (std::equality_comparable<T>) {
            return *value_ == *other.value_;
        } else {
            return false;
        }
    }

  private:
    AsyncValue(Kind kind, bool isLoading) : kind_(kind), isLoading_(isLoading) {}

    Kind kind_;
    bool isLoading_;
    std::optional<T> value_;
    std::exception_ptr error_;
    QString stackTrace_;
};

}  // namespace quovex::platform::state
