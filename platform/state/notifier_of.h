#pragma once

#include <utility>

#include "platform/state/channel_listener.h"
#include "platform/state/provider_base.h"
#include "platform/state/provider_container.h"

namespace quovex::platform::state {

// The notifier (or state controller) of a provider: `ref.read(p.notifier())`.
// Watching it re-evaluates the watcher when a new notifier is made; a listener
// hears (previous, next) as pointers.
template <class E, class N>
class NotifierOf {
  public:
    explicit NotifierOf(ProviderBase provider) : provider_(std::move(provider)) {}

    N& watchFrom(Ref& caller) const {
        E& el = caller.container().element<E>(provider_);
        el.flush();
        detail::watchChannel(caller, el, detail::ListenerBase::Channel::notifier);
        return el.notifier();
    }

    N& readFrom(ProviderContainer& container, Ref* caller) const {
        E& el = container.element<E>(provider_);
        if (caller) {
            detail::elementOf(caller)->checkNotReadingSelf(el);
        }
        return el.notifier();
    }

    template <class F>
    ProviderSubscription listenFrom(ProviderContainer& container, Ref* owner, F&& onChange,
                                    ListenOptions options) const {
        E& el = container.element<E>(provider_);
        el.notifier();  // made, or the error of its creation
        return detail::listenChannel<N*>(
            el, owner, detail::ListenerBase::Channel::notifier,
            [&el] { return el.currentNotifier(); }, std::forward<F>(onChange), options);
    }

  private:
    ProviderBase provider_;
};

}  // namespace quovex::platform::state
