#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <utility>

#include "platform/state/family.h"
#include "platform/state/kind_definition.h"
#include "platform/state/provider_handle.h"

namespace quovex::platform::state {

namespace detail {

// A notifier factory that needs no Ref, as a create function.
template <class N>
std::function<std::shared_ptr<N>(Ref&)> ignoringRef(std::function<std::shared_ptr<N>()> make) {
    return [make = std::move(make)](Ref&) { return make(); };
}

}  // namespace detail

// What the provider kinds share: construction from a create function and a
// name, overrides and families. `Self::defaultName()` names unnamed providers.
template <class Self, class E>
class KindHandle : public ProviderHandle<E> {
  public:
    using Definition = typename E::Definition;
    using Create = typename Definition::Create;

    explicit KindHandle(Create create, QString name = {})
        : ProviderHandle<E>(std::make_shared<const Definition>(
              std::move(create), name.isEmpty() ? Self::defaultName() : std::move(name))) {}

    // A family member (see Family).
    KindHandle(std::shared_ptr<const Definition> definition, detail::ProviderKey key)
        : ProviderHandle<E>(std::move(definition), std::move(key)) {}

    // This provider evaluated with `create` instead, in one container.
    Override overrideWith(Create create) const {
        return {
            this->key(), std::make_shared<const Definition>(std::move(create), this->name()), {}};
    }

    template <class A>
    static Family<Self, A> family(typename Family<Self, A>::Create create, QString name = {}) {
        return Family<Self, A>(std::move(create),
                               name.isEmpty() ? Self::defaultName() : std::move(name));
    }
};

}  // namespace quovex::platform::state
