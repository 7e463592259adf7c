/*
 * Implements the dependency graph behind providers. Each element records the elements its last
 * evaluation read and the elements that read it, and keeps listeners in two sets, owned (by
 * another element) and external. Invalidation has two phases: invalidateSelf marks an element for
 * recompute, runs its dispose hooks, schedules a refresh and marks its dependents and the owners
 * of its listeners as maybe-changed. flush later walks dependencies first and rebuilds only the
 * elements that really changed. dispose tears an element down once; later calls do nothing.
 */
#include "platform/state/element_base.h"

#include <algorithm>

#include "platform/async/error_text.h"
#include "platform/log/debug_log.h"
#include "platform/state/provider_container.h"

namespace quovex::platform::state {

namespace {

// Removes only the first match and does nothing when the item is absent.
template <class T>
void eraseOne(std::vector<T>& items, const T& item) {
    auto it = std::find(items.begin(), items.end(), item);
    if (it != items.end()) {
        items.erase(it);
    }
}

}  // namespace

void Ref::invalidate(const ProviderBase& provider) {
    container().invalidate(provider);
}

void Ref::invalidateFamily(const void* origin) {
    container().invalidateFamily(origin);
}

namespace detail {

// The closed flag makes repeated calls harmless; source is left set, so keepListener rejects the
// listener by that flag.
void ListenerBase::close() {
    if (closed) {
        return;
    }
    closed = true;
    if (source) {
        source->removeListener(this);
    }
}

ElementBase::ElementBase(ProviderContainer& container, QString name)
    : container_(&container), name_(std::move(name)) {}

ElementBase::~ElementBase() = default;

ProviderContainer& ElementBase::container() const {
    if (disposed_) {
        throw ProviderDisposedError(name_);
    }
    return *container_;
}

void ElementBase::onDispose(std::function<void()> callback) {
    onDispose_.push_back(std::move(callback));
}

void ElementBase::checkNotReadingSelf(const ElementBase& target) const {
    if (&target == this && isEvaluating()) {
        throw CircularDependencyError(name_);
    }
}

// Links made in the previous evaluation are taken out of previousDependencies_ so that
// performBuild keeps them. Example: the last run read A and B, this one reads A and C; A is kept,
// C gets a new dependent link, and B stays in the previous list and is unlinked after the build.
void ElementBase::addDependency(ElementBase& dependency) {
    if (&dependency == this) {
        throw CircularDependencyError(name_);
    }
    if (std::find(dependencies_.begin(), dependencies_.end(), &dependency) != dependencies_.end()) {
        return;
    }
    dependencies_.push_back(&dependency);
    auto previous =
        std::find(previousDependencies_.begin(), previousDependencies_.end(), &dependency);
    if (previous != previousDependencies_.end()) {
        // Still linked from the previous evaluation.
        previousDependencies_.erase(previous);
        return;
    }
    dependency.providerDependents_.push_back(this);
}

// removeListener picks the set by the same owner test, so a listener's owner must not change
// between add and remove.
void ElementBase::addListener(const std::shared_ptr<ListenerBase>& listener) {
    listener->source = this;
    (listener->owner ? ownedListeners_ : externalListeners_).add(listener);
}

void ElementBase::removeListener(ListenerBase* listener) {
    (listener->owner ? ownedListeners_ : externalListeners_).remove(listener);
}

void ElementBase::keepListener(std::shared_ptr<ListenerBase> listener) {
    if (listener && !listener->closed) {
        ownSubscriptions_.push_back(std::move(listener));
    }
}

void ElementBase::keepSubscription(ProviderSubscription subscription) {
    keepListener(subscription.release());
}

void ElementBase::notifyChannel(ListenerBase::Channel channel) {
    forEachListener([channel, this](ListenerBase& listener) {
        if (listener.channel == channel && listener.onChannel) {
            runGuarded(listener.onChannel, "listener");
        }
    });
}

// Iterates over a copy, because what the dependents run may change this list.
void ElementBase::invalidateDependents() {
    if (providerDependents_.empty()) {
        return;
    }
    const std::vector<ElementBase*> dependents = providerDependents_;
    for (ElementBase* dependent : dependents) {
        dependent->markDependencyChanged();
    }
}

void ElementBase::logUncaught(const char* what, std::exception_ptr error) const {
    debugLog(QStringLiteral("Uncaught error in a %1 of %2: %3")
                 .arg(QString::fromUtf8(what), name_, errorText(error)));
}

void ElementBase::mount() {
    performBuild();
}

// While didBuild_ is false, setState and setError inside create do not notify; notifyAfterBuild
// then reports a single change, measured against the state before the build. building_ makes a
// flush from inside the build return at once.
void ElementBase::performBuild() {
    // Swapped, not moved: both vectors keep their capacity across evaluations.
    std::swap(previousDependencies_, dependencies_);
    dependencies_.clear();
    const bool didChangeDependency = didChangeDependency_;
    didChangeDependency_ = false;
    mounted_ = true;
    didBuild_ = false;
    building_ = true;
    buildState(didChangeDependency);
    building_ = false;
    didBuild_ = true;
    notifyAfterBuild();
    // Stop depending on what this evaluation no longer watched.
    for (ElementBase* dependency : previousDependencies_) {
        eraseOne(dependency->providerDependents_, this);
    }
    previousDependencies_.clear();
}

// Example: A read B, and B was invalidated, so A is only maybe-changed. Flushing A first flushes
// B, which rebuilds; if B's filter lets the change through, invalidateDependents marks A as
// changed and A rebuilds here. If the filter suppresses it, A keeps its state.
void ElementBase::flush() {
    if (disposed_ || building_) {
        return;
    }
    maybeRebuildDependencies();
    if (mustRecompute_) {
        mustRecompute_ = false;
        performBuild();
    }
}

void ElementBase::maybeRebuildDependencies() {
    if (!dependencyMayHaveChanged_) {
        return;
    }
    dependencyMayHaveChanged_ = false;
    // By index: flushing an ancestor can add to these lists, never remove.
    for (std::size_t i = 0; i < dependencies_.size(); ++i) {
        dependencies_[i]->flush();
    }
    // Sources of kept subscriptions (channel watches) are flushed too, so their changes reach this
    // element before it decides whether to rebuild.
    for (std::size_t i = 0; i < ownSubscriptions_.size(); ++i) {
        ListenerBase* subscription = ownSubscriptions_[i].get();
        if (!subscription->closed && subscription->source) {
            subscription->source->flush();
        }
    }
}

void ElementBase::markDependencyChanged() {
    didChangeDependency_ = true;
    invalidateSelf();
}

// Runs once per invalidation: dispose hooks fire as soon as the element is invalidated, not when
// it rebuilds.
void ElementBase::invalidateSelf() {
    if (mustRecompute_ || disposed_) {
        return;
    }
    mustRecompute_ = true;
    runOnDispose();
    container_->scheduleRefresh(this);
    notifyChildrenMayHaveChanged();
}

void ElementBase::markDependencyMayHaveChanged() {
    if (dependencyMayHaveChanged_) {
        return;
    }
    dependencyMayHaveChanged_ = true;
    notifyChildrenMayHaveChanged();
}

void ElementBase::notifyChildrenMayHaveChanged() {
    if (!providerDependents_.empty()) {
        const std::vector<ElementBase*> dependents = providerDependents_;
        for (ElementBase* dependent : dependents) {
            dependent->markDependencyMayHaveChanged();
        }
    }
    ownedListeners_.forEach(
        [](ListenerBase& listener) { listener.owner->markDependencyMayHaveChanged(); });
}

// mounted_ is set again only by performBuild, so hooks run at most once per evaluation.
void ElementBase::runOnDispose() {
    if (!mounted_) {
        return;
    }
    mounted_ = false;
    onInvalidated();
    auto subscriptions = std::move(ownSubscriptions_);
    ownSubscriptions_.clear();
    for (auto& subscription : subscriptions) {
        subscription->close();
    }
    auto callbacks = std::move(onDispose_);
    onDispose_.clear();
    for (auto& callback : callbacks) {
        runGuarded(callback, "dispose callback");
    }
}

// Dispose hooks run while the element still counts as live; listeners are closed after disposed_
// is set.
void ElementBase::dispose() {
    if (disposed_) {
        return;
    }
    runOnDispose();
    onContainerDisposed();
    disposed_ = true;
    externalListeners_.closeAll();
    ownedListeners_.closeAll();
    providerDependents_.clear();
    dependencies_.clear();
    previousDependencies_.clear();
}

}  // namespace detail

}  // namespace quovex::platform::state
