#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "platform/state/listener_base.h"
#include "platform/state/listener_list.h"
#include "platform/state/ref.h"

namespace quovex::platform::state::detail {

// What every provider's element shares: its dependencies and dependants, its
// subscriptions, dirty flags and lifecycle. This is the container's protocol;
// provider code sees only the Ref it implements.
class ElementBase : public Ref {
  public:
    ~ElementBase() override;

    void onDispose(std::function<void()> callback) final;
    void invalidateSelf() final;
    ProviderContainer& container() const final;
    const QString& name() const final { return name_; }

    // Records a plain watch of `dependency` by this element.
    void addDependency(ElementBase& dependency);
    // Adds a subscription on this element.
    void addListener(const std::shared_ptr<ListenerBase>& listener);
    void removeListener(ListenerBase* listener);
    // Stores a subscription this element made; closed at its next invalidation.
    void keepListener(std::shared_ptr<ListenerBase> listener);
    // Throws CircularDependencyError if `target` is this element mid-evaluation.
    void checkNotReadingSelf(const ElementBase& target) const;

    void flush();
    void markDependencyChanged();
    void markDependencyMayHaveChanged();
    // Fires the listeners of a side channel (a new future or notifier was installed).
    void notifyChannel(ListenerBase::Channel channel);

    bool isBuilding() const { return building_; }
    bool hasListeners() const {
        return !providerDependents_.empty() || !externalListeners_.empty() ||
               !ownedListeners_.empty();
    }
    bool isDisposed() const { return disposed_; }
    // True while this provider's evaluation (synchronous or asynchronous) runs.
    virtual bool isEvaluating() const { return building_; }

    // What this element depends on now: the providers it watches and the ones
    // its own subscriptions listen to.
    template <class F>
    void forEachDependency(F&& visit) const {
        for (ElementBase* dependency : dependencies_) {
            visit(*dependency);
        }
        for (const auto& subscription : ownSubscriptions_) {
            if (!subscription->closed && subscription->source) {
                visit(*subscription->source);
            }
        }
    }

    void mount();
    void dispose();

  protected:
    ElementBase(ProviderContainer& container, QString name);

    // Evaluates the provider; called with notifications suppressed.
    virtual void buildState(bool didChangeDependency) = 0;
    // Called once the evaluation's state is in place, to notify with the filter.
    virtual void notifyAfterBuild() = 0;
    // Called when the current evaluation is invalidated (before onDispose callbacks).
    virtual void onInvalidated() {}
    virtual void onContainerDisposed() {}

    // Visits the open listeners: those of containers and views first, then
    // those of providers, each in registration order.
    template <class F>
    void forEachListener(F&& visit) {
        externalListeners_.forEach(visit);
        ownedListeners_.forEach(visit);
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
    void keepSubscription(ProviderSubscription subscription) final;
    void performBuild();
    void runOnDispose();
    void logUncaught(const char* what, std::exception_ptr error) const;
    void maybeRebuildDependencies();
    void notifyChildrenMayHaveChanged();

    ProviderContainer* container_;
    QString name_;
    std::vector<ElementBase*> dependencies_;
    std::vector<ElementBase*> previousDependencies_;
    std::vector<ElementBase*> providerDependents_;
    ListenerList externalListeners_;
    ListenerList ownedListeners_;
    std::vector<std::shared_ptr<ListenerBase>> ownSubscriptions_;
    std::vector<std::function<void()>> onDispose_;
    bool mustRecompute_ = false;
    bool dependencyMayHaveChanged_ = false;
    bool didChangeDependency_ = false;
    bool building_ = false;
    bool mounted_ = false;
    bool disposed_ = false;
};

// The element behind a Ref (every Ref is one).
inline ElementBase& elementOf(Ref& ref) {
    return static_cast<ElementBase&>(ref);
}
inline ElementBase* elementOf(Ref* ref) {
    return static_cast<ElementBase*>(ref);
}

}  // namespace quovex::platform::state::detail
