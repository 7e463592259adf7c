#pragma once

#include "platform/state/provider_handle.h"

namespace quovex::platform::state {

namespace detail {

template <class T>
class ProviderElement : public Element<T> {
  public:
    using Definition = KindDefinition<ProviderElement, T>;

    ProviderElement(ProviderContainer& container, std::shared_ptr<const Definition> definition)
        : Element<T>(container, definition->name()), definition_(std::move(definition)) {}

  protected:
    void create(bool) override { this->setState(definition_->invoke(*this)); }
    bool updateShouldNotify(const T& previous, const T& next) const override {
        return differs(previous, next);
    }

  private:
    std::shared_ptr<const Definition> definition_;
};

}  // namespace detail

// A value computed from other providers. Dependants and listeners are notified
// when a re-evaluation gives a value that differs (`!=`) from the previous one.
//
//   inline const auto isAuthenticatedProvider = Provider<bool>(
//       [](Ref& ref) { return ref.watch(currentUserProvider).has_value(); },
//       "isAuthenticatedProvider");
template <class T>
class Provider : public ProviderHandle<detail::ProviderElement<T>> {
    using Element = detail::ProviderElement<T>;

  public:
    using Definition = typename Element::Definition;
    using Create = typename Definition::Create;

    explicit Provider(Create create, QString name = {})
        : ProviderHandle<Element>(std::make_shared<const Definition>(
              std::move(create), name.isEmpty() ? detail::defaultName<T>("Provider") : name)) {}

    // A family member (see Family).
    Provider(std::shared_ptr<const Definition> definition, detail::ProviderKey key)
        : ProviderHandle<Element>(std::move(definition), std::move(key)) {}

    Override overrideWith(Create create) const {
        return {this->key(), std::make_shared<const Definition>(std::move(create), this->name())};
    }

    Override overrideWithValue(T value) const {
        return overrideWith([value](Ref&) { return value; });
    }

    template <class A>
    static Family<Provider, A> family(typename Family<Provider, A>::Create create,
                                      QString name = {}) {
        return Family<Provider, A>(std::move(create),
                                   name.isEmpty() ? detail::defaultName<T>("Provider") : name);
    }
};

}  // namespace quovex::platform::state
