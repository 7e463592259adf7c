#pragma once

#include <functional>
#include <stdexcept>
#include <utility>

#include "platform/state/identity.h"

namespace quovex::platform::state {

namespace detail {
struct StateNotifierAccess;
}

// Owns one immutable state and replaces it whole. Setting a state that is
// identical to the current one (see Identity) does not notify; any newly built
// list or record does.
//
//   class BrowserNotifier : public StateNotifier<BrowserState> {
//     public:
//       BrowserNotifier() : StateNotifier(BrowserState{}) {}
//       void setGridZoom(double z) { setState(state().copyWith({.gridZoom = z})); }
//   };
template <class S>
class StateNotifier {
  public:
    using State = S;

    explicit StateNotifier(S initial) : state_(std::move(initial)) {}
    virtual ~StateNotifier() = default;
    StateNotifier(const StateNotifier&) = delete;
    StateNotifier& operator=(const StateNotifier&) = delete;

    const S& state() const { return state_; }
    // False once the provider that owns this notifier was re-evaluated or disposed.
    bool mounted() const { return mounted_; }

    void dispose() {
        if (mounted_) {
            mounted_ = false;
            onDisposed();
        }
    }

  protected:
    // Throws once the notifier is disposed: a late coroutine cannot publish.
    void setState(S next) {
        if (!mounted_) {
            throw std::logic_error("the state of a disposed notifier was set");
        }
        S previous = std::exchange(state_, std::move(next));
        if (!updateShouldNotify(previous, state_)) {
            return;
        }
        if (listener_) {
            listener_(state_);
        }
    }

    virtual bool updateShouldNotify(const S& previous, const S& next) const {
        return !identical(previous, next);
    }

    virtual void onDisposed() {}

  private:
    friend struct detail::StateNotifierAccess;
    std::function<void(const S&)> listener_;
    S state_;
    bool mounted_ = true;
};

// The notifier of a StateProvider: a state anyone may set.
template <class T>
class StateController : public StateNotifier<T> {
  public:
    using StateNotifier<T>::StateNotifier;

    void setState(T next) { StateNotifier<T>::setState(std::move(next)); }

    template <class F>
    void update(F&& change) {
        setState(std::invoke(std::forward<F>(change), this->state()));
    }
};

namespace detail {
struct StateNotifierAccess {
    template <class S>
    static void setListener(StateNotifier<S>& notifier, std::function<void(const S&)> listener) {
        notifier.listener_ = std::move(listener);
    }
    template <class S>
    static bool updateShouldNotify(const StateNotifier<S>& notifier, const S& previous,
                                   const S& next) {
        return notifier.updateShouldNotify(previous, next);
    }
};
}  // namespace detail

}  // namespace quovex::platform::state
