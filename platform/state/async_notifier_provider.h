/*
 * Binds an AsyncNotifier subclass to a provider element that creates it, attaches itself to it and
 * runs its build() coroutine on each evaluation. The notifier holds no state of its own: state(),
 * setState() and future() forward through the AsyncNotifierHost interface to the element's async
 * state and current future. Until AsyncNotifierAccess::attach has run, every protected accessor
 * throws std::logic_error, so they cannot be used from a notifier's constructor, which runs before
 * attach can reach it. The provider handle exposes the notifier and the future as separate
 * listenable channels beside the state.
 */
#pragma once

#include <memory>
#include <stdexcept>

#include "platform/state/async_element.h"
#include "platform/state/kept_notifier.h"
#include "platform/state/notifier_of.h"

namespace quovex::platform::state {

namespace detail {
struct AsyncNotifierAccess;

// The element side that a notifier calls into, kept as an interface over T alone so that
// AsyncNotifier<T> does not depend on the concrete notifier type N.
template <class T>
class AsyncNotifierHost {
  public:
    virtual ~AsyncNotifierHost() = default;
    virtual AsyncValue<T> hostState() const = 0;
    virtual void hostSetState(const AsyncValue<T>& next) = 0;
    virtual SharedFuture<T> hostFuture() = 0;
};
}  // namespace detail

// A notifier whose state is an AsyncValue<T> produced by the coroutine build();
// build() runs again on the same notifier when what it watches changes.
//
//   class ProjectsNotifier : public AsyncNotifier<QList<Project>> {
//     public:
//       QCoro::Task<QList<Project>> build() override {
//           auto client = co_await ref().watch(quovexClientProvider.future());
//           ...
//       }
//   };
template <class T>
class AsyncNotifier {
  public:
    using State = AsyncValue<T>;
    AsyncNotifier() = default;
    virtual ~AsyncNotifier() = default;
    AsyncNotifier(const AsyncNotifier&) = delete;
    AsyncNotifier& operator=(const AsyncNotifier&) = delete;

    virtual QCoro::Task<T> build() = 0;

  protected:
    // The Ref handed over by attach; for notifiers made by AsyncNotifierElement it is that element
    // itself.
    Ref& ref() const {
        requireAttached();
        return *ref_;
    }
    AsyncValue<T> state() const {
        requireAttached();
        return host_->hostState();
    }
    // Loading, data or error; data and error also complete the pending future.
    void setState(const AsyncValue<T>& next) {
        requireAttached();
        host_->hostSetState(next);
    }
    // The provider's current future.
    SharedFuture<T> future() const {
        requireAttached();
        return host_->hostFuture();
    }
    // Waits for the current value, then sets data of `change(value)`.
    template <class F>
    QCoro::Task<T> update(F change) {
        // Waiting on the current future first means that, while build() is still pending, the
        // change applies to build()'s result and not to a loading state.
        T current = co_await future();
        T next = change(std::move(current));
        setState(AsyncValue<T>::data(next));
        co_return next;
    }

  private:
    friend struct detail::AsyncNotifierAccess;
    void requireAttached() const {
        if (!host_) {
            throw std::logic_error("a notifier was used before its provider created it");
        }
    }
    // Set together by attach and never owned; both point at the element that created the notifier.
    Ref* ref_ = nullptr;
    detail::AsyncNotifierHost<T>* host_ = nullptr;
};

namespace detail {

// The only code that sets a notifier's ref_ and host_, through the friend declaration in
// AsyncNotifier.
struct AsyncNotifierAccess {
    template <class T>
    static void attach(AsyncNotifier<T>& notifier, Ref& ref, AsyncNotifierHost<T>& host) {
        notifier.ref_ = &ref;
        notifier.host_ = &host;
    }
};

template <class N, class T>
class AsyncNotifierElement : public AsyncElement<T>, private AsyncNotifierHost<T> {
  public:
    using Definition = KindDefinition<AsyncNotifierElement, std::shared_ptr<N>>;

    AsyncNotifierElement(ProviderContainer& container, std::shared_ptr<const Definition> definition)
        : AsyncElement<T>(container, definition->name()), definition_(std::move(definition)) {}

    N& notifier() { return kept_.require(*this); }
    N* currentNotifier() const { return kept_.pointer(); }

  protected:
    // The notifier comes from kept_, which receives the factory and the attach step; per the
    // AsyncNotifier comment, a re-evaluation runs build() again on the same notifier. handleFuture
    // gets a callable that starts build(), along with whether a watched dependency changed.
    void create(bool didChangeDependency) override {
        N& notifier = kept_.ensure(
            *this, [this] { return definition_->invoke(*this); },
            [this](N& made) { AsyncNotifierAccess::attach<T>(made, *this, *this); });
        this->handleFuture([&notifier] { return notifier.build(); }, didChangeDependency);
    }

  private:
    AsyncValue<T> hostState() const override { return this->requireState(); }
    void hostSetState(const AsyncValue<T>& next) override { this->setAsyncState(next); }
    SharedFuture<T> hostFuture() override { return this->currentFuture(); }

    std::shared_ptr<const Definition> definition_;
    KeptNotifier<N> kept_;
};

}  // namespace detail

// A provider of an AsyncNotifier N whose state is AsyncValue<T>.
//
//   inline const auto projectsProvider =
//       AsyncNotifierProvider<ProjectsNotifier, QList<Project>>("projectsProvider");
template <class N, class T>
class AsyncNotifierProvider
    : public KindHandle<AsyncNotifierProvider<N, T>, detail::AsyncNotifierElement<N, T>> {
    using Element = detail::AsyncNotifierElement<N, T>;
    using Base = KindHandle<AsyncNotifierProvider<N, T>, Element>;

  public:
    using Make = std::function<std::shared_ptr<N>()>;

    // Without a factory, each notifier is default-constructed with std::make_shared<N>().
    explicit AsyncNotifierProvider(QString name = {})
        : AsyncNotifierProvider([] { return std::make_shared<N>(); }, std::move(name)) {}
    explicit AsyncNotifierProvider(Make make, QString name = {})
        : Base(detail::ignoringRef<N>(std::move(make)), std::move(name)) {}

    NotifierOf<Element, N> notifier() const { return NotifierOf<Element, N>(*this); }
    FutureOf<Element, T> future() const { return FutureOf<Element, T>(*this); }

    Override overrideWith(Make make) const {
        return Base::overrideWith(detail::ignoringRef<N>(std::move(make)));
    }

    static QString defaultName() { return detail::defaultName<N>("AsyncNotifierProvider"); }
};

}  // namespace quovex::platform::state
