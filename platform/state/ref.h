#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "platform/state/listen_options.h"
#include "platform/state/provider_base.h"
#include "platform/state/provider_subscription.h"

namespace quovex::platform::state {

template <class P, class A>
class Family;

// The handle a provider's evaluation (and its notifier) uses to reach other
// providers. It is the provider's element in its container: it lives as long
// as the container, so coroutines may keep using it across suspensions.
//
//   ref.watch(p)            value of p; this provider is re-evaluated when it changes
//   ref.watch(p.select(f))  one field of p; re-evaluated when that field changes
//   ref.watch(p.future())   p's current future (a SharedFuture to co_await)
//   ref.read(p)             value of p, no subscription
//   ref.read(p.notifier())  the notifier (or state controller) of p
//   ref.listen(p, cb)       cb(previous, next) synchronously on every change
//   ref.onDispose(cb)       cb before the next evaluation or at container disposal
class Ref : public std::enable_shared_from_this<Ref> {
  public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref() = default;

    template <class L>
    decltype(auto) watch(const L& listenable) {
        return listenable.watchFrom(*this);
    }

    template <class L>
    decltype(auto) read(const L& listenable) {
        return listenable.readFrom(container(), this);
    }

    // The listener runs synchronously inside each change with
    // (const std::optional<V>& previous, const V& next). It is closed when this
    // provider is re-evaluated or disposed.
    template <class L, class F>
    void listen(const L& listenable, F&& onChange, ListenOptions options = {}) {
        keepSubscription(listenable.listenFrom(container(), this, std::forward<F>(onChange),
                                               std::move(options)));
    }

    virtual void onDispose(std::function<void()> callback) = 0;

    // Marks this provider for re-evaluation (as a refresh, not a dependency change).
    virtual void invalidateSelf() = 0;
    void invalidate(const ProviderBase& provider);
    // Every member of the family that was created.
    template <class P, class A>
    void invalidate(const Family<P, A>& family) {
        invalidateFamily(family.origin());
    }

    virtual ProviderContainer& container() const = 0;
    virtual const QString& name() const = 0;

  protected:
    Ref() = default;

  private:
    virtual void keepSubscription(ProviderSubscription subscription) = 0;
    void invalidateFamily(const void* origin);
};

}  // namespace quovex::platform::state
