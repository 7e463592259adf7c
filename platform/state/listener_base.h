#pragma once

#include <cstddef>
#include <functional>

namespace quovex::platform::state::detail {

class ElementBase;

// A subscription on an element: a listen callback, a selector, or a watch of
// one of its side channels (.future, .notifier).
class ListenerBase {
  public:
    enum class Channel { value, future, notifier };

    explicit ListenerBase(Channel channel) : channel(channel) {}
    virtual ~ListenerBase() = default;
    ListenerBase(const ListenerBase&) = delete;
    ListenerBase& operator=(const ListenerBase&) = delete;

    void close();

    const Channel channel;
    ElementBase* source = nullptr;  // the element listened to
    ElementBase* owner = nullptr;   // the element that made it, or null for a container listener
    bool closed = false;
    std::size_t slot = 0;             // its place in the source's list
    std::function<void()> onChannel;  // side channels: a new future or notifier
};

}  // namespace quovex::platform::state::detail
