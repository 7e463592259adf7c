#pragma once

#include <QObject>

#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/state/provider_base.h"
#include "platform/state/ref.h"

namespace quovex::platform::state {

// Holds the state of every provider used through it. Providers are created on
// first use and live until the container is destroyed. The application has one
// root container; each test makes its own, so nothing leaks between tests.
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
    Ref* existingElement(const detail::ProviderKey& key) const;
    void scheduleRefresh(Ref* element);

  private:
    Ref& elementFor(const ProviderBase& provider);
    void runScheduledRefresh();

    std::unordered_map<detail::ProviderKey, std::shared_ptr<const detail::Definition>,
                       detail::ProviderKeyHash>
        overrides_;
    std::unordered_map<detail::ProviderKey, std::shared_ptr<Ref>, detail::ProviderKeyHash>
        elements_;
    std::vector<Ref*> creationOrder_;
    std::vector<Ref*> toRefresh_;
    bool refreshPending_ = false;
    bool disposed_ = false;
    std::unique_ptr<QObject> context_;
};

}  // namespace quovex::platform::state
