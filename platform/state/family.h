#pragma once

#include <QHash>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/state/provider_base.h"

namespace quovex::platform::state {

class Ref;

namespace detail {

template <class A>
std::size_t hashOf(const A& value) {
    if constexpr (requires { std::hash<A>{}(value); }) {
        return std::hash<A>{}(value);
    } else {
        return static_cast<std::size_t>(qHash(value));
    }
}

template <class A>
QString describeArg(const A& value) {
    if constexpr (std::is_convertible_v<A, QString>) {
        return QString(value);
    } else if constexpr (std::is_arithmetic_v<A>) {
        return QString::number(value);
    } else {
        return QStringLiteral("...");
    }
}

}  // namespace detail

// Providers of one kind keyed by an immutable value: `family(arg)` is the
// provider for `arg`; equal arguments (by == and hash) give the same provider.
// A container can invalidate or override the family as a whole.
template <class P, class A>
class Family {
  public:
    using Result = typename P::Definition::Result;
    using Create = std::function<Result(Ref&, const A&)>;

    Family(Create create, QString name)
        : shared_(std::make_shared<const Shared>(Shared{std::move(create), std::move(name)})) {}

    P operator()(A arg) const {
        // One allocation: the member's definition is also its key's argument.
        auto member = std::make_shared<const Member>(shared_, std::move(arg));
        std::shared_ptr<const detail::FamilyArgBase> key(
            member, static_cast<const detail::FamilyArgBase*>(member.get()));
        return P(std::shared_ptr<const typename P::Definition>(member),
                 detail::ProviderKey{shared_.get(), std::move(key)});
    }

    // Every member evaluated with `create` instead, in one container.
    Override overrideWith(Create create) const {
        auto replaced = std::make_shared<const Shared>(Shared{std::move(create), shared_->name});
        Override result;
        result.key = detail::ProviderKey{shared_.get(), nullptr};
        result.member = [replaced](const detail::FamilyArgBase& arg) {
            return std::shared_ptr<const detail::Definition>(
                std::make_shared<const Member>(replaced, static_cast<const Member&>(arg).arg()));
        };
        return result;
    }

    // What the keys of its members share (see ProviderContainer::invalidate).
    const void* origin() const { return shared_.get(); }

  private:
    struct Shared {
        Create create;
        QString name;
    };

    class Member final : public P::Definition, public detail::FamilyArgBase {
      public:
        Member(std::shared_ptr<const Shared> shared, A arg)
            : shared_(std::move(shared)), arg_(std::move(arg)) {}
        Result invoke(Ref& ref) const override { return shared_->create(ref, arg_); }
        QString name() const override {
            return shared_->name + "(" + detail::describeArg(arg_) + ")";
        }
        bool equals(const detail::FamilyArgBase& other) const override {
            auto* same = dynamic_cast<const Member*>(&other);
            return same && same->arg_ == arg_;
        }
        std::size_t hash() const override { return detail::hashOf(arg_); }
        const A& arg() const { return arg_; }

      private:
        std::shared_ptr<const Shared> shared_;
        const A arg_;
    };

    std::shared_ptr<const Shared> shared_;
};

}  // namespace quovex::platform::state
