#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "platform/state/provider_base.h"

namespace quovex::platform::state {

class Ref;

namespace detail {

// A subscription on an element: a listen callback, a selector, or a watch of
// one of its side channels (.future, .notifier).
class ListenerBase {
  public:
    enum class Channel { value, future, notifier };

    explicit ListenerBase(Channel channel) : channel(channel) {}
    virtual ~ListenerBase() = default;

    void close();

    const Channel channel;
    Ref* source = nullptr;  // the element listened to
    Ref* owner = nullptr;   // the element that made it, or null for a container listener
    bool closed = false;
    std::function<void()> onChannel;  // side channels: a new future or notifier
};

}  // namespace detail

// Options of a listen call.
struct ListenOptions {
    // Also call the listener at once with (no previous value, current value).
    bool fireImmediately = false;
    // Called instead of the listener when the provider holds an error.
    std::function<void(std::exception_ptr)> onError;
};

// A container listener's handle; closes the subscription when destroyed.
class [[nodiscard]] ProviderSubscription {
  public:
    ProviderSubscription() = default;
    explicit ProviderSubscription(std::shared_ptr<detail::ListenerBase> listener)
        : listener_(std::move(listener)) {}
    ProviderSubscription(ProviderSubscription&&) noexcept = default;
    ProviderSubscription& operator=(ProviderSubscription&& other) noexcept {
        if (this != &other) {
            close();
            listener_ = std::move(other.listener_);
        }
        return *this;
    }
    ~ProviderSubscription() { close(); }

    void close() {
        if (auto listener = std::move(listener_)) {
            listener->close();
        }
    }
    bool isClosed() const { return !listener_ || listener_->closed; }

    // Gives up ownership without closing (the caller keeps the listener alive).
    std::shared_ptr<detail::ListenerBase> release() { return std::move(listener_); }

  private:
    std::shared_ptr<detail::ListenerBase> listener_;
};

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
    virtual ~Ref();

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
        ProviderSubscription sub =
            listenable.listenFrom(container(), this, std::forward<F>(onChange), std::move(options));
        keepSubscription(sub.release());
    }

    void onDispose(std::function<void()> callback);

    // Marks this provider for re-evaluation (as a refresh, not a dependency change).
    void invalidateSelf();
    void invalidate(const ProviderBase& provider);

    ProviderContainer& container() const;
    const QString& name() const { return name_; }

    // ---- Protocol between provider kinds and the container ----

    // Records a plain watch of `dependency` by this element.
    void addDependency(Ref& dependency);
    // Adds a subscription on this element.
    void addListener(const std::shared_ptr<detail::ListenerBase>& listener);
    void removeListener(detail::ListenerBase* listener);
    // Stores a subscription this element made; closed at its next invalidation.
    void keepSubscription(std::shared_ptr<detail::ListenerBase> listener);
    // Throws CircularDependencyError if `target` is this element mid-evaluation.
    void checkNotReadingSelf(const Ref& target) const;

    void flush();
    void markDependencyChanged();
    void markDependencyMayHaveChanged();
    // Fires the listeners of a side channel (a new future or notifier was installed).
    void notifyChannel(detail::ListenerBase::Channel channel);

    bool isBuilding() const { return building_; }
    bool hasListeners() const { return !providerDependents_.empty() || !listeners_.empty(); }
    bool isDisposed() const { return disposed_; }
    // True while this provider's evaluation (synchronous or asynchronous) runs.
    virtual bool isEvaluating() const { return building_; }

    void mount();
    void dispose();

  protected:
    Ref(ProviderContainer& container, QString name);

    // Evaluates the provider; called with notifications suppressed.
    virtual void buildState(bool didChangeDependency) = 0;
    // Called once the evaluation's state is in place, to notify with the filter.
    virtual void notifyAfterBuild() = 0;
    // Called when the current evaluation is invalidated (before onDispose callbacks).
    virtual void onInvalidated() {}
    virtual void onContainerDisposed() {}

    // Visits the open listeners. Listeners closed meanwhile are skipped (and
    // kept alive until the walk ends); listeners added meanwhile are not visited.
    template <class F>
    void forEachListener(F&& visit) {
        if (listeners_.empty()) {
            return;
        }
        ++walkingListeners_;
        const std::size_t count = listeners_.size();
        for (std::size_t i = 0; i < count; ++i) {
            detail::ListenerBase* listener = listeners_[i].get();
            if (listener && !listener->closed) {
                visit(*listener);
            }
        }
        if (--walkingListeners_ == 0) {
            endListenerWalk();
        }
    }

    void invalidateDependents();

    // Runs a callback of user code; an exception is logged, not propagated.
    template <class F>
    void runGuarded(F&& callback, const char* what) const {
        try {
            callback();
        } catch (...) {
            logUncaught(what, std::current_exception());
        }
    }

    bool didBuild_ = false;

  private:
    void performBuild();
    void runOnDispose();
    void endListenerWalk();
    void logUncaught(const char* what, std::exception_ptr error) const;
    void maybeRebuildDependencies();
    void notifyChildrenMayHaveChanged();

    ProviderContainer* container_;
    QString name_;
    std::vector<Ref*> dependencies_;
    std::vector<Ref*> previousDependencies_;
    std::vector<Ref*> providerDependents_;
    std::vector<std::shared_ptr<detail::ListenerBase>> listeners_;
    std::vector<std::shared_ptr<detail::ListenerBase>> closedDuringWalk_;
    int walkingListeners_ = 0;
    std::vector<std::shared_ptr<detail::ListenerBase>> ownSubscriptions_;
    std::vector<std::function<void()>> onDispose_;
    bool mustRecompute_ = false;
    bool dependencyMayHaveChanged_ = false;
    bool didChangeDependency_ = false;
    bool building_ = false;
    bool mounted_ = false;
    bool disposed_ = false;
};

}  // namespace quovex::platform::state
