#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "platform/state/element_base.h"
#include "platform/state/listen_options.h"
#include "platform/state/provider_subscription.h"

namespace quovex::platform::state::detail {

// A watch of a side channel of `source` (its notifier or its future): the
// watcher is re-evaluated when a new one is installed.
inline void watchChannel(Ref& caller, ElementBase& source, ListenerBase::Channel channel) {
    ElementBase& watcher = elementOf(caller);
    if (&source == &watcher) {
        throw CircularDependencyError(caller.name());
    }
    auto listener = std::make_shared<ListenerBase>(channel);
    listener->owner = &watcher;
    listener->onChannel = [&watcher] { watcher.markDependencyChanged(); };
    source.addListener(listener);
    watcher.keepListener(std::move(listener));
}

// A listener of a side channel: onChange(previous, next) with the values
// `current()` gives before and after each new future or notifier.
template <class V, class Current, class F>
ProviderSubscription listenChannel(ElementBase& source, Ref* owner, ListenerBase::Channel channel,
                                   Current current, F&& onChange, const ListenOptions& options) {
    ElementBase* ownerElement = owner ? elementOf(owner) : nullptr;
    if (ownerElement == &source) {
        throw CircularDependencyError(source.name());
    }
    auto last = std::make_shared<V>(current());
    std::function<void(const std::optional<V>&, const V&)> callback = std::forward<F>(onChange);
    auto listener = std::make_shared<ListenerBase>(channel);
    listener->owner = ownerElement;
    listener->onChannel = [last, current, callback] {
        V next = current();
        const std::optional<V> previous = std::exchange(*last, next);
        callback(previous, next);
    };
    source.addListener(listener);
    if (options.fireImmediately) {
        callback(std::nullopt, *last);
    }
    return ProviderSubscription(listener);
}

}  // namespace quovex::platform::state::detail
