#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/state/element_base.h"
#include "platform/state/provider_container.h"
#include "platform/state/value_listener.h"

namespace quovex::platform::state::detail {

// The element of a provider whose exposed state is S: holds the state (a value
// or the error its evaluation threw) and notifies through the kind's filter.
template <class S>
class Element : public ElementBase {
  public:
    using State = S;

    // The current state, evaluating first if it is out of date; rethrows the
    // evaluation's error.
    S readValue() {
        flush();
        return requireState();
    }

    const S& requireState() const {
        if (!result_) {
            throw std::logic_error("provider read before its first evaluation");
        }
        if (!result_->value) {
            std::rethrow_exception(result_->error);
        }
        return *result_->value;
    }

    bool hasValue() const { return result_ && result_->value; }

    std::shared_ptr<ValueListener<S>> subscribe(
        std::function<void(const std::optional<S>&, const S&)> onChange,
        std::function<void(std::exception_ptr)> onError, ElementBase* owner) {
        auto listener = std::make_shared<ValueListener<S>>();
        listener->onChange = std::move(onChange);
        listener->onError = std::move(onError);
        listener->owner = owner;
        addListener(listener);
        return listener;
    }

  protected:
    struct Result {
        std::optional<S> value;
        std::exception_ptr error;
    };

    Element(ProviderContainer& container, QString name) : ElementBase(container, std::move(name)) {}

    // Whether listeners hear about a change from `previous` to `next` (the kind's rule).
    virtual bool updateShouldNotify(const S& previous, const S& next) const = 0;
    // Evaluates the provider, setting the state (or throwing).
    virtual void create(bool didChangeDependency) = 0;

    void setState(S next) {
        std::optional<Result> previous = std::move(result_);
        result_.emplace(Result{std::move(next), nullptr});
        if (didBuild_) {
            notifyListeners(std::move(previous));
        }
    }

    void setError(std::exception_ptr error) {
        std::optional<Result> previous = std::move(result_);
        result_.emplace(Result{std::nullopt, std::move(error)});
        if (didBuild_) {
            notifyListeners(std::move(previous));
        }
    }

    const std::optional<Result>& result() const { return result_; }

  private:
    void buildState(bool didChangeDependency) final {
        stateBeforeBuild_ = result_;
        try {
            create(didChangeDependency);
        } catch (...) {
            result_.emplace(Result{std::nullopt, std::current_exception()});
        }
    }

    void notifyAfterBuild() final {
        std::optional<Result> previous = std::move(stateBeforeBuild_);
        stateBeforeBuild_.reset();
        if (previous) {
            notifyListeners(std::move(previous));
        }
    }

    void notifyListeners(std::optional<Result> previous) {
        const Result& next = *result_;
        if (previous && previous->value && next.value &&
            !updateShouldNotify(*previous->value, *next.value)) {
            return;
        }
        const std::optional<S> previousValue =
            previous ? std::move(previous->value) : std::optional<S>();
        // The state may be replaced by a listener: hold this one for the whole round.
        const std::optional<S> nextValue = next.value;
        const std::exception_ptr nextError = next.error;
        forEachListener([&](ListenerBase& base) {
            if (base.channel != ListenerBase::Channel::value) {
                return;
            }
            auto& listener = static_cast<ValueListener<S>&>(base);
            if (nextValue) {
                if (listener.onChange) {
                    runGuarded([&] { listener.onChange(previousValue, *nextValue); }, "listener");
                }
            } else if (listener.onError) {
                runGuarded([&] { listener.onError(nextError); }, "listener");
            }
        });
        invalidateDependents();
    }

    std::optional<Result> result_;
    std::optional<Result> stateBeforeBuild_;
};

}  // namespace quovex::platform::state::detail
