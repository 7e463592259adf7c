#pragma once

#include <memory>
#include <vector>

#include "platform/state/provider_handle.h"
#include "platform/state/state_notifier.h"

namespace quovex::platform::state {

namespace detail {

template <class N, class S>
class StateNotifierElement : public Element<S> {
  public:
    using Definition = KindDefinition<StateNotifierElement, std::function<std::shared_ptr<N>(Ref&)>>;

    StateNotifierElement(ProviderContainer& container, std::shared_ptr<const Definition> definition)
        : Element<S>(container, definition->name), definition_(std::move(definition)) {}

    N& notifier() {
        this->flush();
        this->requireState();  // rethrows the error of a failed creation
        return *notifier_;
    }

  protected:
    void create(bool) override {
        std::shared_ptr<N> notifier = definition_->create(*this);
        if (!notifier) {
            throw std::logic_error("the create function of " + this->name().toStdString() +
                                   " returned no notifier");
        }
        if (notifier_) {
            // Kept: a coroutine of the old notifier may still be running.
            retired_.push_back(notifier_);
        }
        notifier_ = std::move(notifier);
        StateNotifierAccess::setListener<S>(*notifier_, [this](const S& s) { this->setState(s); });
        this->setState(notifier_->state());
        this->notifyChannel(ListenerBase::Channel::notifier);
    }

    bool updateShouldNotify(const S& previous, const S& next) const override {
        return StateNotifierAccess::updateShouldNotify<S>(*notifier_, previous, next);
    }

    void onInvalidated() override {
        if (notifier_) {
            notifier_->dispose();
        }
    }

  private:
    std::shared_ptr<const Definition> definition_;
    std::shared_ptr<N> notifier_;
    std::vector<std::shared_ptr<N>> retired_;
};

}  // namespace detail

// A provider of a StateNotifier N and its state S. Watching it gives S; its
// notifier is reached with `ref.read(p.notifier())`.
//
//   inline const auto browserProvider = StateNotifierProvider<BrowserNotifier, BrowserState>(
//       [](Ref& ref) { return std::make_shared<BrowserNotifier>(ref); }, "browserProvider");
template <class N, class S>
class StateNotifierProvider : public ProviderHandle<detail::StateNotifierElement<N, S>> {
    using Element = detail::StateNotifierElement<N, S>;
    using Definition = typename Element::Definition;

  public:
    using CreateResult = std::shared_ptr<N>;
    using Create = std::function<std::shared_ptr<N>(Ref&)>;

    explicit StateNotifierProvider(Create create, QString name = {})
        : ProviderHandle<Element>(std::make_shared<const Definition>(
              std::move(create),
              name.isEmpty() ? detail::defaultName<N>("StateNotifierProvider") : name)) {}

    StateNotifierProvider(Create create, QString name, detail::ProviderKey key)
        : ProviderHandle<Element>(
              std::make_shared<const Definition>(std::move(create), std::move(name)),
              std::move(key)) {}

    NotifierOf<Element, N> notifier() const { return NotifierOf<Element, N>(*this); }

    Override overrideWith(Create create) const {
        return {this->key(), std::make_shared<const Definition>(std::move(create), this->name())};
    }

    template <class A>
    static Family<StateNotifierProvider, A> family(
        typename Family<StateNotifierProvider, A>::Create create, QString name = {}) {
        return Family<StateNotifierProvider, A>(
            std::move(create),
            name.isEmpty() ? detail::defaultName<N>("StateNotifierProvider") : name);
    }
};

// A state holder: a value that views and notifiers set. Setting a value that is
// identical to the current one (equal scalars, enums, strings, empty optionals)
// does not notify; a newly built list or record always does.
//
//   inline const auto selectedProjectNameProvider = StateProvider<std::optional<QString>>(
//       [](Ref&) { return std::optional<QString>(); }, "selectedProjectNameProvider");
//   ref.read(selectedProjectNameProvider.notifier()).setState(name);
template <class T>
class StateProvider : public ProviderHandle<detail::StateNotifierElement<StateController<T>, T>> {
    using Element = detail::StateNotifierElement<StateController<T>, T>;
    using Definition = typename Element::Definition;

  public:
    using CreateResult = T;
    using Create = std::function<T(Ref&)>;

    explicit StateProvider(Create create, QString name = {})
        : ProviderHandle<Element>(std::make_shared<const Definition>(
              wrap(std::move(create)),
              name.isEmpty() ? detail::defaultName<T>("StateProvider") : name)) {}

    StateProvider(Create create, QString name, detail::ProviderKey key)
        : ProviderHandle<Element>(
              std::make_shared<const Definition>(wrap(std::move(create)), std::move(name)),
              std::move(key)) {}

    NotifierOf<Element, StateController<T>> notifier() const {
        return NotifierOf<Element, StateController<T>>(*this);
    }

    Override overrideWith(Create create) const {
        return {this->key(),
                std::make_shared<const Definition>(wrap(std::move(create)), this->name())};
    }

    Override overrideWithValue(T initial) const {
        return overrideWith([initial](Ref&) { return initial; });
    }

    template <class A>
    static Family<StateProvider, A> family(typename Family<StateProvider, A>::Create create,
                                           QString name = {}) {
        return Family<StateProvider, A>(
            std::move(create), name.isEmpty() ? detail::defaultName<T>("StateProvider") : name);
    }

  private:
    static std::function<std::shared_ptr<StateController<T>>(Ref&)> wrap(Create create) {
        return [create = std::move(create)](Ref& ref) {
            return std::make_shared<StateController<T>>(create(ref));
        };
    }
};

}  // namespace quovex::platform::state
