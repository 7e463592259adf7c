#include "platform/state/consumer.h"

#include "platform/log/debug_log.h"

namespace quovex::platform::state {

Consumer::Consumer(QObject* owner, ProviderContainer& container,
                   std::function<void(WidgetRef&)> update)
    : owner_(owner), update_(std::move(update)), ref_(*this, container) {
    updateNow();
}

Consumer::~Consumer() {
    *alive_ = false;
}

void Consumer::scheduleUpdate() {
    if (updatePending_ || ref_.container().isDisposed()) {
        return;
    }
    updatePending_ = true;
    std::weak_ptr<bool> alive = alive_;
    // Queued on the owner: dropped by Qt if the owner dies first.
    QMetaObject::invokeMethod(
        owner_,
        [this, alive] {
            if (auto flag = alive.lock(); flag && *flag) {
                updateNow();
            }
        },
        Qt::QueuedConnection);
}

void Consumer::updateNow() {
    updatePending_ = false;
    // The previous run's watches stay open until this run has made its own, so
    // that a change in between is not missed.
    std::vector<ProviderSubscription> previousWatches = std::move(watches_);
    std::vector<ProviderSubscription> previousListeners = std::move(updateListeners_);
    watches_.clear();
    updateListeners_.clear();
    inUpdate_ = true;
    try {
        update_(ref_);
    } catch (const std::exception& error) {
        debugLog(QStringLiteral("Uncaught error while updating a view: %1")
                     .arg(QString::fromUtf8(error.what())));
    }
    inUpdate_ = false;
    ++updateCount_;
}

}  // namespace quovex::platform::state
