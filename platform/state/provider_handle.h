#pragma once

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/state/element.h"
#include "platform/state/element_base.h"
#include "platform/state/provider_base.h"
#include "platform/state/provider_container.h"
#include "platform/state/ref.h"
#include "platform/state/selected.h"

namespace quovex::platform::state {

// What every provider kind shares: how it is watched, read and listened to.
template <class E>
class ProviderHandle : public ProviderBase {
  public:
    using Element = E;
    using Value = typename E::State;

    E& element(ProviderContainer& container) const { return container.element<E>(*this); }

    // Selects one part of the value; watchers and listeners are notified only
    // when that part changes (by `!=`, or by identity for a type without
    // equality). `selector` may be a member pointer.
    template <class F>
    auto select(F selector) const {
        using R = std::decay_t<std::invoke_result_t<F, const Value&>>;
        return Selected<E, R>(*this, std::function<R(const Value&)>([selector](const Value& v) {
            return std::invoke(selector, v);
        }));
    }

    // ---- Listenable protocol (used through Ref and ProviderContainer) ----
    Value watchFrom(Ref& caller) const {
        detail::ElementBase& watcher = detail::elementOf(caller);
        E& el = element(caller.container());
        if (&el == &watcher) {
            throw CircularDependencyError(caller.name());
        }
        el.flush();
        watcher.addDependency(el);
        return el.requireState();
    }

    Value readFrom(ProviderContainer& container, Ref* caller) const {
        E& el = element(container);
        if (caller) {
            detail::elementOf(caller)->checkNotReadingSelf(el);
        }
        return el.readValue();
    }

    template <class F>
    ProviderSubscription listenFrom(ProviderContainer& container, Ref* owner, F&& onChange,
                                    ListenOptions options) const {
        E& el = element(container);
        detail::ElementBase* ownerElement = owner ? detail::elementOf(owner) : nullptr;
        if (ownerElement == &el) {
            throw CircularDependencyError(el.name());
        }
        el.flush();
        auto listener = el.subscribe(std::forward<F>(onChange), options.onError, ownerElement);
        if (options.fireImmediately) {
            if (el.hasValue()) {
                listener->onChange(std::nullopt, el.requireState());
            } else if (listener->onError) {
                try {
                    el.requireState();
                } catch (...) {
                    listener->onError(std::current_exception());
                }
            }
        }
        return ProviderSubscription(listener);
    }

  protected:
    using ProviderBase::ProviderBase;
};

}  // namespace quovex::platform::state
