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
class FutureProvider : public ProviderHandle<detail::FutureProviderElement<T>> {
    using Element = detail::FutureProviderElement<T>;

  public:
    using Definition = typename Element::Definition;
    using Create = typename Definition::Create;

    explicit FutureProvider(Create create, QString name = {})
        : ProviderHandle<Element>(std::make_shared<const Definition>(
              std::move(create),
              name.isEmpty() ? detail::defaultName<T>("FutureProvider") : name)) {}

    // A family member (see Family).
    FutureProvider(std::shared_ptr<const Definition> definition, detail::ProviderKey key)
        : ProviderHandle<Element>(std::move(definition), std::move(key)) {}

    FutureOf<Element, T> future() const { return FutureOf<Element, T>(*this); }

    Override overrideWith(Create create) const {
        return {this->key(), std::make_shared<const Definition>(std::move(create), this->name())};
    }

    Override overrideWithValue(T value) const {
        return overrideWith([value](Ref&) -> QCoro::Task<T> { co_return value; });
    }

    template <class A>
    static Family<FutureProvider, A> family(typename Family<FutureProvider, A>::Create create,
                                            QString name = {}) {
        return Family<FutureProvider, A>(
            std::move(create), name.isEmpty() ? detail::defaultName<T>("FutureProvider") : name);
    }
};

}  // namespace quovex::platform::state
