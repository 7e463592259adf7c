/*
 * Projects one provider's value and notifies only when the projected result changes. Each watch or
 * listen makes its own listener on the source element, sharing a Last slot that holds the most
 * recent selected value; on each source change the listener selects again and forwards only when
 * differs reports a change. A watch keeps that listener on the watching element and turns any
 * change or error into markDependencyChanged, while a listen returns it as a ProviderSubscription.
 * A plain read selects from the current value without subscribing.
 */
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "platform/state/element_base.h"
#include "platform/state/identity.h"
#include "platform/state/listen_options.h"
#include "platform/state/provider_base.h"
#include "platform/state/provider_container.h"
#include "platform/state/provider_subscription.h"

namespace quovex::platform::state {

// One part of a provider's value (see ProviderHandle::select). Notifies when
// the selected value differs (see `differs`); an error of the provider reaches
// onError and leaves the last selected value in place, so recovering to it
// is no change.
template <class E, class R>
class Selected {
  public:
    using Value = R;
    using Source = typename E::State;

    Selected(ProviderBase provider, std::function<R(const Source&)> select)
        : provider_(std::move(provider)), select_(std::move(select)) {}

    R watchFrom(Ref& caller) const {
        detail::ElementBase& watcher = detail::elementOf(caller);
        E& el = caller.container().element<E>(provider_);
        if (&el == &watcher) {
            throw CircularDependencyError(caller.name());
        }
        // Filled by subscribe when the first selection throws.
        std::exception_ptr error;
        auto state = subscribe(
            el, &watcher, error,
            [&watcher](const std::optional<R>&, const R&) { watcher.markDependencyChanged(); },
            [&watcher](std::exception_ptr) { watcher.markDependencyChanged(); });
        // Kept before rethrowing, so a later recovery of the source still re-evaluates the
        // watcher.
        watcher.keepListener(state.listener);
        if (error) {
            std::rethrow_exception(error);
        }
        // Reached only when the first selection succeeded, so last holds a value.
        return *state->last;
    }

    R readFrom(ProviderContainer& container, Ref* caller) const {
        E& el = container.element<E>(provider_);
        if (caller) {
            detail::elementOf(caller)->checkNotReadingSelf(el);
        }
        // Selects once, with no listener and no memory of earlier selections.
        return select_(el.readValue());
    }

    template <class F>
    ProviderSubscription listenFrom(ProviderContainer& container, Ref* owner, F&& onChange,
                                    ListenOptions options) const {
        E& el = container.element<E>(provider_);
        detail::ElementBase* ownerElement = owner ? detail::elementOf(owner) : nullptr;
        if (ownerElement == &el) {
            throw CircularDependencyError(el.name());
        }
        std::exception_ptr error;
        // Converted once so the same callable serves the listener and the immediate call below.
        std::function<void(const std::optional<R>&, const R&)> callback = std::forward<F>(onChange);
        auto state = subscribe(el, ownerElement, error, callback, options.onError);
        if (options.fireImmediately) {
            // The immediate call gets no previous value; if the first selection failed, the error
            // goes to onError instead, when one is given.
            if (state->last) {
                callback(std::nullopt, *state->last);
            } else if (options.onError && error) {
                options.onError(error);
            }
        }
        return ProviderSubscription(state.listener);
    }

  private:
    struct Last {
        std::optional<R> last;
    };
    struct Subscription {
        std::shared_ptr<Last> selected;
        std::shared_ptr<detail::ListenerBase> listener;
        Last* operator->() const { return selected.get(); }
    };

    Subscription subscribe(E& el, detail::ElementBase* owner, std::exception_ptr& error,
                           std::function<void(const std::optional<R>&, const R&)> onChange,
                           std::function<void(std::exception_ptr)> onError) const {
        auto selected = std::make_shared<Last>();
        // Flushed first so the initial selection sees up-to-date state.
        el.flush();
        try {
            // The initial value is recorded without calling onChange; only later changes notify.
            selected->last = select_(el.requireState());
        } catch (...) {
            error = std::current_exception();
        }
        auto listener = el.subscribe(
            [selected, select = select_, onChange](const std::optional<Source>&,
                                                   const Source& next) {
                R value = select(next);
                // With no recorded value, because the first selection failed, any value counts as
                // a change. Example: selecting a size of 2, then 2 again, returns here without
                // notifying.
                if (selected->last && !differs(*selected->last, value)) {
                    return;
                }
                std::optional<R> previous = std::exchange(selected->last, std::move(value));
                // onChange may be empty, in which case only last is updated.
                if (onChange) {
                    onChange(previous, *selected->last);
                }
            },
            [onError](std::exception_ptr e) {
                // onError may be empty, as for a listen given no error handler.
                if (onError) {
                    onError(e);
                }
            },
            owner);
        return {selected, listener};
    }

    ProviderBase provider_;
    std::function<R(const Source&)> select_;
};

}  // namespace quovex::platform::state
