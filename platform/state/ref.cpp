/*
 * Keeps each element's dependency links, listeners and invalidation state, and rebuilds it on
 * demand. Each evaluation records the refs it watched, reuses links left from the previous
 * evaluation and unlinks any no longer watched. Invalidation has two levels: invalidateSelf marks
 * a ref for recompute and queues it with the container, while its dependents and listener owners
 * are only told a dependency may have changed. flush then flushes dependencies first and rebuilds
 * only if one of them actually marked this ref. Dispose callbacks and owned subscriptions run
 * before each re-evaluation and at disposal.
 */
#include "platform/state/ref.h"

#include <algorithm>

#include "platform/async/error_text.h"
#include "platform/log/debug_log.h"
#include "platform/state/provider_container.h"

namespace quovex::platform::state {

namespace {

template <class T>
void eraseOne(std::vector<T>& items, const T& item) {
    auto it = std::find(items.begin(), items.end(), item);
    if (it != items.end()) {
        items.erase(it);
    }
}

}  // namespace

void detail::ListenerBase::close() {
    // Repeat calls do nothing, so closing through a subscription and again through disposal
    // removes the listener once.
    if (closed) {
        return;
    }
    closed = true;
    if (source) {
        source->removeListener(this);
    }
}

Ref::Ref(ProviderContainer& container, QString name)
    : container_(&container), name_(std::move(name)) {}

Ref::~Ref() = default;

ProviderContainer& Ref::container() const {
    // After dispose, every use through this ref throws instead of reaching the container.
    if (disposed_) {
        throw ProviderDisposedError(name_);
    }
    return *container_;
}

void Ref::onDispose(std::function<void()> callback) {
    onDispose_.push_back(std::move(callback));
}

void Ref::invalidate(const ProviderBase& provider) {
    container().invalidate(provider);
}

void Ref::checkNotReadingSelf(const Ref& target) const {
    if (&target == this && isEvaluating()) {
        throw CircularDependencyError(name_);
    }
}

void Ref::addDependency(Ref& dependency) {
    if (&dependency == this) {
        throw CircularDependencyError(name_);
    }
    // Watching the same provider twice in one evaluation links it once.
    if (std::find(dependencies_.begin(), dependencies_.end(), &dependency) != dependencies_.end()) {
        return;
    }
    dependencies_.push_back(&dependency);
    auto previous =
        std::find(previousDependencies_.begin(), previousDependencies_.end(), &dependency);
    // Taking it out of previousDependencies_ stops performBuild from unlinking it after the build.
    if (previous != previousDependencies_.end()) {
        // Still linked from the previous evaluation.
        previousDependencies_.erase(previous);
        return;
    }
    // Only a new dependency gets a back link; that link is how invalidateDependents and
    // notifyChildrenMayHaveChanged reach this ref.
    dependency.providerDependents_.push_back(this);
}

void Ref::addListener(const std::shared_ptr<detail::ListenerBase>& listener) {
    listener->source = this;
    listeners_.push_back(listener);
}

void Ref::removeListener(detail::ListenerBase* listener) {
    auto it = std::find_if(listeners_.begin(), listeners_.end(),
                           [listener](const auto& l) { return l.get() == listener; });
    if (it == listeners_.end()) {
        return;
    }
    if (walkingListeners_ > 0) {
        // Keep the slot (indices stay valid) and the listener (it may be running).
        closedDuringWalk_.push_back(std::move(*it));
    } else {
        listeners_.erase(it);
    }
}

void Ref::endListenerWalk() {
    if (closedDuringWalk_.empty()) {
        return;
    }
    // Removes the null slots that removeListener left behind during a walk.
    std::erase_if(listeners_, [](const auto& l) { return l == nullptr; });
    closedDuringWalk_.clear();
}

void Ref::keepSubscription(std::shared_ptr<detail::ListenerBase> listener) {
    // An empty or already closed subscription is not kept.
    if (listener && !listener->closed) {
        ownSubscriptions_.push_back(std::move(listener));
    }
}

void Ref::notifyChannel(detail::ListenerBase::Channel channel) {
    forEachListener([channel, this](detail::ListenerBase& listener) {
        if (listener.channel == channel && listener.onChannel) {
            runGuarded(listener.onChannel, "listener");
        }
    });
}

void Ref::invalidateDependents() {
    if (providerDependents_.empty()) {
        return;
    }
    // Iterates a copy, since the calls below run other code that may edit providerDependents_.
    const std::vector<Ref*> dependents = providerDependents_;
    for (Ref* dependent : dependents) {
        dependent->markDependencyChanged();
    }
}

void Ref::logUncaught(const char* what, std::exception_ptr error) const {
    debugLog(QStringLiteral("Uncaught error in a %1 of %2: %3")
                 .arg(QString::fromUtf8(what), name_, errorText(error)));
}

void Ref::mount() {
    performBuild();
}

void Ref::performBuild() {
    // Swapped, not moved: both vectors keep their capacity across evaluations.
    std::swap(previousDependencies_, dependencies_);
    dependencies_.clear();
    // Captured and reset before building, so buildState learns whether a dependency caused this
    // build, and a change raised during it counts for the next one.
    const bool didChangeDependency = didChangeDependency_;
    didChangeDependency_ = false;
    mounted_ = true;
    didBuild_ = false;
    building_ = true;
    buildState(didChangeDependency);
    building_ = false;
    didBuild_ = true;
    // Listeners are notified only once the new state is in place and building_ is cleared.
    notifyAfterBuild();
    // Stop depending on what this evaluation no longer watched.
    for (Ref* dependency : previousDependencies_) {
        eraseOne(dependency->providerDependents_, this);
    }
    previousDependencies_.clear();
}

void Ref::flush() {
    // Skipped while building so a flush reached from inside this evaluation does not rebuild it
    // again.
    if (disposed_ || building_) {
        return;
    }
    maybeRebuildDependencies();
    if (mustRecompute_) {
        // Cleared before building so an invalidation raised during the build can mark it again.
        mustRecompute_ = false;
        performBuild();
    }
}

void Ref::maybeRebuildDependencies() {
    if (!dependencyMayHaveChanged_) {
        return;
    }
    // Cleared first so notifications raised while flushing can set it again.
    dependencyMayHaveChanged_ = false;
    // By index: flushing an ancestor can add to these lists, never remove.
    for (std::size_t i = 0; i < dependencies_.size(); ++i) {
        dependencies_[i]->flush();
    }
    // Sources of this ref's own subscriptions are flushed too, since their listeners may
    // invalidate this ref.
    for (std::size_t i = 0; i < ownSubscriptions_.size(); ++i) {
        detail::ListenerBase* subscription = ownSubscriptions_[i].get();
        if (!subscription->closed && subscription->source) {
            subscription->source->flush();
        }
    }
}

void Ref::markDependencyChanged() {
    // Unlike a plain invalidateSelf, the next build receives true for didChangeDependency.
    didChangeDependency_ = true;
    invalidateSelf();
}

void Ref::invalidateSelf() {
    // A ref already marked is not queued again until flush clears the flag.
    if (mustRecompute_ || disposed_) {
        return;
    }
    mustRecompute_ = true;
    // Dispose callbacks run at invalidation time, not when the rebuild happens.
    runOnDispose();
    container_->scheduleRefresh(this);
    notifyChildrenMayHaveChanged();
}

void Ref::markDependencyMayHaveChanged() {
    // Stops at refs already marked, so with A feeding B and C, which both feed D, D is visited
    // once per wave.
    if (dependencyMayHaveChanged_) {
        return;
    }
    dependencyMayHaveChanged_ = true;
    notifyChildrenMayHaveChanged();
}

void Ref::notifyChildrenMayHaveChanged() {
    if (!providerDependents_.empty()) {
        const std::vector<Ref*> dependents = providerDependents_;
        for (Ref* dependent : dependents) {
            dependent->markDependencyMayHaveChanged();
        }
    }
    // A listener owned by another ref, as made through Ref::listen, makes its owner a dependent
    // for this purpose.
    forEachListener([](detail::ListenerBase& listener) {
        if (listener.owner) {
            listener.owner->markDependencyMayHaveChanged();
        }
    });
}

void Ref::runOnDispose() {
    // Guards against a second run between builds; performBuild sets mounted_ again.
    if (!mounted_) {
        return;
    }
    mounted_ = false;
    onInvalidated();
    // Moved out before closing, so closings and callbacks that register new entries do not touch
    // the list being walked.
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

void Ref::dispose() {
    if (disposed_) {
        return;
    }
    runOnDispose();
    onContainerDisposed();
    disposed_ = true;
    // Marked closed directly instead of through close, so no listener tries to remove itself from
    // this ref.
    for (auto& listener : listeners_) {
        listener->closed = true;
    }
    listeners_.clear();
    providerDependents_.clear();
    dependencies_.clear();
    previousDependencies_.clear();
}

}  // namespace quovex::platform::state
