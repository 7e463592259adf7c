#pragma once

#include "platform/async/stream.h"
#include "platform/state/async_element.h"

namespace quovex::platform::state {

namespace detail {

template <class T>
class StreamProviderElement : public AsyncElement<T> {
  public:
    using Definition = KindDefinition<StreamProviderElement, Stream<T>>;

    StreamProviderElement(ProviderContainer& container,
                          std::shared_ptr<const Definition> definition)
        : AsyncElement<T>(container, definition->name()), definition_(std::move(definition)) {}

  protected:
    void create(bool didChangeDependency) override {
        const bool seamless = !didChangeDependency;
        this->onLoading(seamless);
        try {
            Stream<T> stream = definition_->invoke(*this);
            subscription_ =
                stream.listen([this, seamless](const T& value) { this->onData(value, seamless); },
                              [this, seamless](std::exception_ptr error) {
                                  this->onError(std::move(error), seamless);
                              });
        } catch (...) {
            this->onError(std::current_exception(), seamless);
        }
    }

    void onInvalidated() override {
        AsyncElement<T>::onInvalidated();
        subscription_.cancel();
    }

  private:
    std::shared_ptr<const Definition> definition_;
    StreamSubscription subscription_;
};

}  // namespace detail

// The latest event of a stream, exposed as AsyncValue<T>: loading until the
// first event, then data of every event (each one notifies) or its error.
// A re-evaluation cancels the previous subscription.
//
//   inline const auto authStateProvider = StreamProvider<std::optional<User>>(
//       [](Ref& ref) { return ref.watch(authServiceProvider)->authStateChanges(); },
//       "authStateProvider");
template <class T>
class StreamProvider : public KindHandle<StreamProvider<T>, detail::StreamProviderElement<T>> {
    using Element = detail::StreamProviderElement<T>;
    using Base = KindHandle<StreamProvider<T>, Element>;

  public:
    using Base::Base;

    // Completes with the first event after the current (re-)evaluation.
    FutureOf<Element, T> future() const { return FutureOf<Element, T>(*this); }

    static QString defaultName() { return detail::defaultName<T>("StreamProvider"); }
};

}  // namespace quovex::platform::state
