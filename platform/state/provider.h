#pragma once

#include "platform/state/kind_handle.h"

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
class Provider : public KindHandle<Provider<T>, detail::ProviderElement<T>> {
    using Base = KindHandle<Provider<T>, detail::ProviderElement<T>>;

  public:
    using Base::Base;

    Override overrideWithValue(T value) const {
        return this->overrideWith([value](Ref&) { return value; });
    }

    static QString defaultName() { return detail::defaultName<T>("Provider"); }
};

}  // namespace quovex::platform::state
