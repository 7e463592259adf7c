#pragma once

#include <memory>

#include "platform/state/element_base.h"

namespace quovex::platform::state::detail {

// The notifier of a Notifier or AsyncNotifier element: made on the first
// evaluation, kept for the element's life (build() is re-run on it).
template <class N>
class KeptNotifier {
  public:
    // Makes the notifier with `make` and wires it with `attach`, the first time.
    template <class Make, class Attach>
    N& ensure(ElementBase& element, Make&& make, Attach&& attach) {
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
    N* pointer() const { return notifier_.get(); }

  private:
    std::shared_ptr<N> notifier_;
};

}  // namespace quovex::platform::state::detail
