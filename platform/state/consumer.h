#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/state/provider_container.h"

namespace quovex::platform::state {

class Consumer;

// What a view's update routine uses to reach providers (see Consumer).
class WidgetRef {
  public:
    // The value, and one coalesced re-run of the update routine when it
    // changes. Only inside the update routine: each run collects its watches
    // anew and drops the ones it no longer makes.
    template <class L>
    decltype(auto) watch(const L& listenable);

    // The value, no subscription.
    template <class L>
    decltype(auto) read(const L& listenable) {
        return container_->read(listenable);
    }

    // Inside the update routine: a listener for as long as the next run does
    // not register it again. Elsewhere: a listener for the view's lifetime.
    template <class L, class F>
    void listen(const L& listenable, F&& onChange, ListenOptions options = {});

    ProviderContainer& container() const { return *container_; }

  private:
    friend class Consumer;
    WidgetRef(Consumer& consumer, ProviderContainer& container)
        : consumer_(&consumer), container_(&container) {}
    Consumer* consumer_;
    ProviderContainer* container_;
};

// Connects a view to the providers it shows. Make it a member of the widget,
// declared last, with the widget's update routine:
//
//   Consumer consumer_{this, container, [this](WidgetRef& ref) {
//       label_->setText(ref.watch(selectedProjectNameProvider).value_or(QString()));
//   }};
//
// The routine runs once at construction and again, at most once per turn of
// the event loop, after anything it watched changed. Destroying the consumer
// (with its widget) drops every subscription. The container must outlive it.
class Consumer {
  public:
    Consumer(QObject* owner, ProviderContainer& container, std::function<void(WidgetRef&)> update);
    ~Consumer();
    Consumer(const Consumer&) = delete;
    Consumer& operator=(const Consumer&) = delete;

    // Queues one run of the update routine (several requests in a turn give one run).
    void scheduleUpdate();
    // Runs the update routine now.
    void updateNow();

    WidgetRef& ref() { return ref_; }
    int updateCount() const { return updateCount_; }

  private:
    friend class WidgetRef;

    QObject* owner_;
    std::function<void(WidgetRef&)> update_;
    WidgetRef ref_;
    std::vector<ProviderSubscription> watches_;
    std::vector<ProviderSubscription> updateListeners_;
    std::vector<ProviderSubscription> lifetimeListeners_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool inUpdate_ = false;
    bool updatePending_ = false;
    int updateCount_ = 0;
};

template <class L>
decltype(auto) WidgetRef::watch(const L& listenable) {
    if (!consumer_->inUpdate_) {
        throw std::logic_error("WidgetRef::watch is only allowed inside the update routine");
    }
    Consumer* consumer = consumer_;
    ListenOptions options;
    options.onError = [consumer](std::exception_ptr) { consumer->scheduleUpdate(); };
    consumer->watches_.push_back(container_->listen(
        listenable, [consumer](const auto&, const auto&) { consumer->scheduleUpdate(); },
        std::move(options)));
    return container_->read(listenable);
}

template <class L, class F>
void WidgetRef::listen(const L& listenable, F&& onChange, ListenOptions options) {
    ProviderSubscription sub =
        container_->listen(listenable, std::forward<F>(onChange), std::move(options));
    (consumer_->inUpdate_ ? consumer_->updateListeners_ : consumer_->lifetimeListeners_)
        .push_back(std::move(sub));
}

}  // namespace quovex::platform::state
