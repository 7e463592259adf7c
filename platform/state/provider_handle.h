#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "platform/state/element.h"
#include "platform/state/identity.h"
#include "platform/state/provider_base.h"
#include "platform/state/provider_container.h"
#include "platform/state/ref.h"

namespace quovex::platform::state {

namespace detail {

// A definition whose element type is E and whose create function gives R.
template <class E, class R>
class KindDefinition : public Definition {
  public:
    using Result = R;
    using Create = std::function<R(Ref&)>;

    KindDefinition(Create create, QString name)
        : create_(std::move(create)), name_(std::move(name)) {}

    std::shared_ptr<Ref> makeElement(ProviderContainer& container) const override {
        return std::make_shared<E>(
            container, std::static_pointer_cast<const typename E::Definition>(shared_from_this()));
    }
    QString name() const override { return name_; }

    // Runs the create function (a family member adds its argument).
    virtual R invoke(Ref& ref) const { return create_(ref); }

  protected:
    KindDefinition() = default;

  private:
    Create create_;
    QString name_;
};

template <class T>
QString defaultName(const char* kind) {
    return QStringLiteral("%1<%2>").arg(QString::fromLatin1(kind),
                                        demangledTypeName(typeid(T).name()));
}

template <class S, class R>
class SelectedState {
  public:
    std::function<R(const S&)> select;
    std::optional<R> last;
};

}  // namespace detail

template <class E, class R>
class Selected;

// What every provider kind shares: how it is watched, read and listened to.
template <class E>
class ProviderHandle : public ProviderBase {
  public:
    using Element = E;
    using Value = typename E::State;

    E& element(ProviderContainer& container) const { return container.element<E>(*this); }

    // Selects one part of the value; watchers and listeners are notified only
    // when that part changes (by `!=`). `selector` may be a member pointer.
    template <class F>
    auto select(F selector) const {
        using R = std::decay_t<std::invoke_result_t<F, const Value&>>;
        return Selected<E, R>(*this, std::function<R(const Value&)>([selector](const Value& v) {
            return std::invoke(selector, v);
        }));
    }

    // ---- Listenable protocol (used through Ref and ProviderContainer) ----
    Value watchFrom(Ref& caller) const {
        E& el = element(caller.container());
        if (&el == &caller) {
            throw CircularDependencyError(caller.name());
        }
        el.flush();
        caller.addDependency(el);
        return el.requireState();
    }

    Value readFrom(ProviderContainer& container, Ref* caller) const {
        E& el = element(container);
        if (caller) {
            caller->checkNotReadingSelf(el);
        }
        return el.readValue();
    }

    template <class F>
    ProviderSubscription listenFrom(ProviderContainer& container, Ref* owner, F&& onChange,
                                    ListenOptions options) const {
        E& el = element(container);
        if (owner == &el) {
            throw CircularDependencyError(el.name());
        }
        el.flush();
        auto listener = el.subscribe(std::forward<F>(onChange), options.onError, owner);
        if (options.fireImmediately) {
            if (el.hasValue()) {
                listener->onChange(std::nullopt, el.requireState());
            } else if (listener->onError) {
                try {
                    el.requireState();
                } catch (...) {
                    listener->onError(std::current_exception());
                }
            }
        }
        return ProviderSubscription(listener);
    }

  protected:
    using ProviderBase::ProviderBase;
};

// One part of a provider's value (see ProviderHandle::select).
template <class E, class R>
class Selected {
  public:
    using Value = R;
    using Source = typename E::State;

    Selected(ProviderHandle<E> provider, std::function<R(const Source&)> select)
        : provider_(std::move(provider)), select_(std::move(select)) {}

    R watchFrom(Ref& caller) const {
        E& el = provider_.element(caller.container());
        if (&el == &caller) {
            throw CircularDependencyError(caller.name());
        }
        std::exception_ptr error;
        auto state = subscribe(
            el, &caller, error,
            [&caller](const std::optional<R>&, const R&) { caller.markDependencyChanged(); },
            [&caller](std::exception_ptr) { caller.markDependencyChanged(); });
        if (error) {
            std::rethrow_exception(error);
        }
        return *state->last;
    }

    R readFrom(ProviderContainer& container, Ref* caller) const {
        return select_(provider_.readFrom(container, caller));
    }

    template <class F>
    ProviderSubscription listenFrom(ProviderContainer& container, Ref* owner, F&& onChange,
                                    ListenOptions options) const {
        E& el = provider_.element(container);
        if (owner == &el) {
            throw CircularDependencyError(el.name());
        }
        std::exception_ptr error;
        std::function<void(const std::optional<R>&, const R&)> callback = std::forward<F>(onChange);
        auto state = subscribe(el, owner, error, callback, options.onError);
        if (options.fireImmediately) {
            if (state->last) {
                callback(std::nullopt, *state->last);
            } else if (options.onError && error) {
                options.onError(error);
            }
        }
        return ProviderSubscription(state.second);
    }

  private:
    struct Subscription {
        std::shared_ptr<detail::SelectedState<Source, R>> selected;
        std::shared_ptr<detail::ListenerBase> second;
        detail::SelectedState<Source, R>* operator->() const { return selected.get(); }
    };

    Subscription subscribe(E& el, Ref* owner, std::exception_ptr& error,
                           std::function<void(const std::optional<R>&, const R&)> onChange,
                           std::function<void(std::exception_ptr)> onError) const {
        auto selected = std::make_shared<detail::SelectedState<Source, R>>();
        selected->select = select_;
        el.flush();
        try {
            selected->last = select_(el.requireState());
        } catch (...) {
            error = std::current_exception();
        }
        auto listener = el.subscribe(
            [selected, onChange](const std::optional<Source>&, const Source& next) {
                R value = selected->select(next);
                if (selected->last && !differs(*selected->last, value)) {
                    return;
                }
                std::optional<R> previous = std::exchange(selected->last, std::move(value));
                if (onChange) {
                    onChange(previous, *selected->last);
                }
            },
            // The last selected value outlives an error: recovering to it is no change.
            [onError](std::exception_ptr e) {
                if (onError) {
                    onError(e);
                }
            },
            owner);
        if (owner) {
            owner->keepSubscription(listener);
        }
        return {selected, listener};
    }

    ProviderHandle<E> provider_;
    std::function<R(const Source&)> select_;
};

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

      private:
        std::shared_ptr<const Shared> shared_;
        const A arg_;
    };

    std::shared_ptr<const Shared> shared_;
};

}  // namespace quovex::platform::state

namespace quovex::platform::state {

namespace detail {

// A watch of a side channel of E (its notifier or its future): the watcher is
// re-evaluated when a new one is installed.
inline void watchChannel(Ref& caller, Ref& source, ListenerBase::Channel channel) {
    if (&source == &caller) {
        throw CircularDependencyError(caller.name());
    }
    auto listener = std::make_shared<ListenerBase>(channel);
    listener->owner = &caller;
    listener->onChannel = [&caller] { caller.markDependencyChanged(); };
    source.addListener(listener);
    caller.keepSubscription(std::move(listener));
}

}  // namespace detail

// The notifier (or state controller) of a provider: `ref.read(p.notifier())`.
template <class E, class N>
class NotifierOf {
  public:
    explicit NotifierOf(ProviderHandle<E> provider) : provider_(std::move(provider)) {}

    N& watchFrom(Ref& caller) const {
        E& el = provider_.element(caller.container());
        el.flush();
        detail::watchChannel(caller, el, detail::ListenerBase::Channel::notifier);
        return el.notifier();
    }

    N& readFrom(ProviderContainer& container, Ref* caller) const {
        E& el = provider_.element(container);
        if (caller) {
            caller->checkNotReadingSelf(el);
        }
        return el.notifier();
    }

  private:
    ProviderHandle<E> provider_;
};

}  // namespace quovex::platform::state

namespace quovex::platform::state {

namespace detail {

// The notifier of a Notifier or AsyncNotifier element: made on the first
// evaluation, kept for the element's life (build() is re-run on it).
template <class N>
class KeptNotifier {
  public:
    // Makes the notifier with `make` and wires it with `attach`, the first time.
    template <class Make, class Attach>
    N& ensure(Ref& element, Make&& make, Attach&& attach) {
        if (!notifier_) {
            notifier_ = make();
            attach(*notifier_);
            element.notifyChannel(ListenerBase::Channel::notifier);
        }
        return *notifier_;
    }

    // For callers: rethrows the error of a failed first evaluation.
    template <class E>
    N& require(E& element) {
        element.flush();
        if (!notifier_) {
            element.requireState();
        }
        return *notifier_;
    }

    // Once made.
    N& get() const { return *notifier_; }

  private:
    std::shared_ptr<N> notifier_;
};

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
        return {this->key(), std::make_shared<const Definition>(std::move(create), this->name())};
    }

    template <class A>
    static Family<Self, A> family(typename Family<Self, A>::Create create, QString name = {}) {
        return Family<Self, A>(std::move(create),
                               name.isEmpty() ? Self::defaultName() : std::move(name));
    }
};

}  // namespace quovex::platform::state
