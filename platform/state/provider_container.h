#pragma once

#include <QObject>

#include <functional>
#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/state/listen_options.h"
#include "platform/state/provider_base.h"
#include "platform/state/provider_subscription.h"

namespace quovex::platform::state {

namespace detail {
class ElementBase;
}

template <class P, class A>
class Family;

// Holds the state of every provider used through it. Providers are created on
// first use and live until the container is destroyed, which disposes them
// dependants first. The application has one root container; each test makes
// its own, so nothing leaks between tests.
//
// Lives on the UI thread. Rebuilds of invalidated providers that something
// still listens to run in one queued task per event-loop turn.
class ProviderContainer {
  public:
    explicit ProviderContainer(std::vector<Override> overrides = {});
    ProviderContainer(std::initializer_list<Override> overrides);
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer&) = delete;
    ProviderContainer& operator=(const ProviderContainer&) = delete;

    template <class L>
    decltype(auto) read(const L& listenable) {
        return listenable.readFrom(*this, nullptr);
    }

    // The listener runs synchronously inside each change with
    // (const std::optional<V>& previous, const V& next) until the returned
    // subscription is closed or destroyed.
    template <class L, class F>
    ProviderSubscription listen(const L& listenable, F&& onChange, ListenOptions options = {}) {
        return listenable.listenFrom(*this, nullptr, std::forward<F>(onChange), std::move(options));
    }

    // Marks a created provider for re-evaluation (a refresh); does nothing for one never used.
    void invalidate(const ProviderBase& provider);
    // The same for every created member of a family.
    template <class P, class A>
    void invalidate(const Family<P, A>& family) {
        invalidateFamily(family.origin());
    }
    void invalidateFamily(const void* origin);

    // Invalidates and reads again.
    template <class P>
    decltype(auto) refresh(const P& provider) {
        invalidate(provider);
        return read(provider);
    }

    bool isDisposed() const { return disposed_; }

    // ---- Protocol for provider kinds ----
    template <class E>
    E& element(const ProviderBase& provider) {
        return static_cast<E&>(elementFor(provider));
    }
    void scheduleRefresh(detail::ElementBase* element);

  private:
    using MemberOverride =
        std::function<std::shared_ptr<const detail::Definition>(const detail::FamilyArgBase&)>;

    detail::ElementBase& elementFor(const ProviderBase& provider);
    std::shared_ptr<const detail::Definition> definitionFor(const ProviderBase& provider) const;
    void runScheduledRefresh();
    std::vector<detail::ElementBase*> dependantsFirst() const;

    std::unordered_map<detail::ProviderKey, std::shared_ptr<const detail::Definition>,
                       detail::ProviderKeyHash>
        overrides_;
    std::unordered_map<const void*, MemberOverride> familyOverrides_;
    std::unordered_map<detail::ProviderKey, std::shared_ptr<detail::ElementBase>,
                       detail::ProviderKeyHash>
        elements_;
    std::vector<detail::ElementBase*> creationOrder_;
    std::vector<detail::ElementBase*> toRefresh_;
    bool refreshPending_ = false;
    bool disposed_ = false;
    std::unique_ptr<QObject> context_;
};

}  // namespace quovex::platform::state
