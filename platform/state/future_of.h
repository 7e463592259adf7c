#pragma once

#include <utility>

#include "platform/async/shared_future.h"
#include "platform/state/channel_listener.h"
#include "platform/state/provider_base.h"
#include "platform/state/provider_container.h"

namespace quovex::platform::state {

// The current future of an asynchronous provider: `co_await ref.watch(p.future())`.
// While an evaluation is pending, re-evaluations keep the same future, which
// completes with the newest evaluation's result. Watching it re-evaluates the
// watcher when a new future is installed; a listener hears (previous, next).
template <class E, class T>
class FutureOf {
  public:
    explicit FutureOf(ProviderBase provider) : provider_(std::move(provider)) {}

    SharedFuture<T> watchFrom(Ref& caller) const {
        E& el = caller.container().element<E>(provider_);
        if (&el == &detail::elementOf(caller)) {
            throw CircularDependencyError(caller.name());
        }
        SharedFuture<T> future = el.currentFuture();
        detail::watchChannel(caller, el, detail::ListenerBase::Channel::future);
        return future;
    }

    SharedFuture<T> readFrom(ProviderContainer& container, Ref* caller) const {
        E& el = container.element<E>(provider_);
        if (caller) {
            detail::elementOf(caller)->checkNotReadingSelf(el);
        }
        return el.currentFuture();
    }

    template <class F>
    ProviderSubscription listenFrom(ProviderContainer& container, Ref* owner, F&& onChange,
                                    ListenOptions options) const {
        E& el = container.element<E>(provider_);
        el.flush();
        return detail::listenChannel<SharedFuture<T>>(
            el, owner, detail::ListenerBase::Channel::future,
            [&el] { return el.installedFuture(); }, std::forward<F>(onChange), options);
    }

  private:
    ProviderBase provider_;
};

}  // namespace quovex::platform::state
