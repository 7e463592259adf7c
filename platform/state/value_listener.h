#pragma once

#include <exception>
#include <functional>
#include <optional>

#include "platform/state/listener_base.h"

namespace quovex::platform::state::detail {

// A listen callback on an element whose state is S.
template <class S>
class ValueListener : public ListenerBase {
  public:
    ValueListener() : ListenerBase(Channel::value) {}
    std::function<void(const std::optional<S>& previous, const S& next)> onChange;
    std::function<void(std::exception_ptr)> onError;
};

}  // namespace quovex::platform::state::detail
