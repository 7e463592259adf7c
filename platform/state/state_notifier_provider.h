#pragma once

#include <memory>

#include "platform/state/kind_handle.h"
#include "platform/state/notifier_of.h"
#include "platform/state/state_notifier.h"

namespace quovex::platform::state {

namespace detail {

// The element of a provider whose state is owned by a StateNotifier N.
template <class N, class S>
class NotifierHolderElement : public Element<S> {
  public:
    N& notifier() {
        this->flush();
        this->requireState();  // rethrows the error of a failed creation
        return *notifier_;
    }
    N* currentNotifier() const { return notifier_.get(); }

  protected:
    using Element<S>::Element;

    virtual std::shared_ptr<N> makeNotifier() = 0;

    void create(bool) override {
        std::shared_ptr<N> notifier = makeNotifier();
        if (!notifier) {
            throw std::logic_error("the create function of " + this->name().toStdString() +
                                   " returned no notifier");
        }
        // The old notifier (disposed already) goes once nothing else holds it: a
        // coroutine of it that runs on keeps it alive with its own shared pointer.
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
    std::shared_ptr<N> notifier_;
};

template <class N, class S>
class StateNotifierElement : public NotifierHolderElement<N, S> {
  public:
    using Definition = KindDefinition<StateNotifierElement, std::shared_ptr<N>>;

    StateNotifierElement(ProviderContainer& container, std::shared_ptr<const Definition> definition)
        : NotifierHolderElement<N, S>(container, definition->name()),
          definition_(std::move(definition)) {}

  protected:
    std::shared_ptr<N> makeNotifier() override { return definition_->invoke(*this); }

  private:
    std::shared_ptr<const Definition> definition_;
};

template <class T>
class StateProviderElement : public NotifierHolderElement<StateController<T>, T> {
  public:
    using Definition = KindDefinition<StateProviderElement, T>;

    StateProviderElement(ProviderContainer& container, std::shared_ptr<const Definition> definition)
        : NotifierHolderElement<StateController<T>, T>(container, definition->name()),
          definition_(std::move(definition)) {}

  protected:
    std::shared_ptr<StateController<T>> makeNotifier() override {
        return std::make_shared<StateController<T>>(definition_->invoke(*this));
    }

  private:
    std::shared_ptr<const Definition> definition_;
};

}  // namespace detail

// A provider of a StateNotifier N and its state S. Watching it gives S; its
// notifier is reached with `ref.read(p.notifier())`. A re-evaluation (when
// the create function watched something that changed) makes a new notifier.
//
//   inline const auto browserProvider = StateNotifierProvider<BrowserNotifier, BrowserState>(
//       [](Ref& ref) { return std::make_shared<BrowserNotifier>(ref); }, "browserProvider");
template <class N, class S>
class StateNotifierProvider
    : public KindHandle<StateNotifierProvider<N, S>, detail::StateNotifierElement<N, S>> {
    using Element = detail::StateNotifierElement<N, S>;
    using Base = KindHandle<StateNotifierProvider<N, S>, Element>;

  public:
    using Base::Base;

    NotifierOf<Element, N> notifier() const { return NotifierOf<Element, N>(*this); }

    static QString defaultName() { return detail::defaultName<N>("StateNotifierProvider"); }
};

// A state holder: a value that views and notifiers set. Setting a value that is
// identical to the current one (equal scalars, enums, strings, empty optionals)
// does not notify; a newly built list or record always does.
//
//   inline const auto selectedProjectNameProvider = StateProvider<std::optional<QString>>(
//       [](Ref&) { return std::optional<QString>(); }, "selectedProjectNameProvider");
//   ref.read(selectedProjectNameProvider.notifier()).setState(name);
template <class T>
class StateProvider : public KindHandle<StateProvider<T>, detail::StateProviderElement<T>> {
    using Element = detail::StateProviderElement<T>;
    using Base = KindHandle<StateProvider<T>, Element>;

  public:
    using Base::Base;

    NotifierOf<Element, StateController<T>> notifier() const {
        return NotifierOf<Element, StateController<T>>(*this);
    }

    Override overrideWithValue(T initial) const {
        return this->overrideWith([initial](Ref&) { return initial; });
    }

    static QString defaultName() { return detail::defaultName<T>("StateProvider"); }
};

}  // namespace quovex::platform::state
