#pragma once

#include "platform/state/async_element.h"

namespace quovex::platform::state {

namespace detail {

template <class T>
class FutureProviderElement : public AsyncElement<T> {
  public:
    using Definition = KindDefinition<FutureProviderElement, QCoro::Task<T>>;

    FutureProviderElement(ProviderContainer& container,
                          std::shared_ptr<const Definition> definition)
        : AsyncElement<T>(container, definition->name()), definition_(std::move(definition)) {}

  protected:
    void create(bool didChangeDependency) override {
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

    Override overrideWithValue(T value) const {
        return this->overrideWith([value](Ref&) -> QCoro::Task<T> { co_return value; });
    }

    static QString defaultName() { return detail::defaultName<T>("FutureProvider"); }
};

}  // namespace quovex::platform::state
