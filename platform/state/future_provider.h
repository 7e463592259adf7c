#pragma once

#include "platform/state/async_element.h"

namespace quovex::platform::state {

namespace detail {

template <class T>
class FutureProviderElement;

// A future provider's definition: a coroutine, or a fixed state (an override).
template <class T>
class FutureDefinition : public KindDefinition<FutureProviderElement<T>, QCoro::Task<T>> {
    using Base = KindDefinition<FutureProviderElement<T>, QCoro::Task<T>>;

  public:
    using Base::Base;
    FutureDefinition(AsyncValue<T> fixed, QString name)
        : Base(typename Base::Create(), std::move(name)), fixed_(std::move(fixed)) {}

    const std::optional<AsyncValue<T>>& fixed() const { return fixed_; }

  protected:
    FutureDefinition() = default;

  private:
    std::optional<AsyncValue<T>> fixed_;
};

template <class T>
class FutureProviderElement : public AsyncElement<T> {
  public:
    using Definition = FutureDefinition<T>;

    FutureProviderElement(ProviderContainer& container,
                          std::shared_ptr<const Definition> definition)
        : AsyncElement<T>(container, definition->name()), definition_(std::move(definition)) {}

  protected:
    void create(bool didChangeDependency) override {
        if (const auto& fixed = definition_->fixed()) {
            // Shown at once, as a create function that returns without a coroutine.
            this->setAsyncState(*fixed);
            return;
        }
        this->handleFuture([this] { return definition_->invoke(*this); }, didChangeDependency);
    }

  private:
    std::shared_ptr<const Definition> definition_;
};

}  // namespace detail

// A value produced by a coroutine, exposed as AsyncValue<T>. Each evaluation
// shows loading (keeping the earlier value) and then the result; a result of an
// evaluation that a newer one replaced is dropped.
//
//   inline const auto projectNamesProvider = FutureProvider<QStringList>(
//       [](Ref& ref) -> QCoro::Task<QStringList> {
//           const QList<Project> projects = co_await ref.watch(projectsProvider.future());
//           co_return namesOf(projects);
//       },
//       "projectNamesProvider");
template <class T>
class FutureProvider : public KindHandle<FutureProvider<T>, detail::FutureProviderElement<T>> {
    using Element = detail::FutureProviderElement<T>;
    using Base = KindHandle<FutureProvider<T>, Element>;

  public:
    using Base::Base;

    FutureOf<Element, T> future() const { return FutureOf<Element, T>(*this); }

    // Data at once, without a loading step.
    Override overrideWithValue(T value) const {
        return overrideWithValue(AsyncValue<T>::data(std::move(value)));
    }
    // A fixed state: data, an error, or loading that never ends.
    Override overrideWithValue(AsyncValue<T> value) const {
        return {
            this->key(),
            std::make_shared<const typename Element::Definition>(std::move(value), this->name()),
            {}};
    }

    static QString defaultName() { return detail::defaultName<T>("FutureProvider"); }
};

}  // namespace quovex::platform::state
