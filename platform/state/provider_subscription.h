#pragma once

#include <memory>
#include <utility>

#include "platform/state/listener_base.h"

namespace quovex::platform::state {

// A container listener's handle; closes the subscription when destroyed.
class [[nodiscard]] ProviderSubscription {
  public:
    ProviderSubscription() = default;
    explicit ProviderSubscription(std::shared_ptr<detail::ListenerBase> listener)
        : listener_(std::move(listener)) {}
    ProviderSubscription(ProviderSubscription&&) noexcept = default;
    ProviderSubscription& operator=(ProviderSubscription&& other) noexcept {
        if (this != &other) {
            close();
            listener_ = std::move(other.listener_);
        }
        return *this;
    }
    ~ProviderSubscription() { close(); }

    void close() {
        if (auto listener = std::move(listener_)) {
            listener->close();
        }
    }
    bool isClosed() const { return !listener_ || listener_->closed; }

    // Gives up ownership without closing (the caller keeps the listener alive).
    std::shared_ptr<detail::ListenerBase> release() { return std::move(listener_); }

  private:
    std::shared_ptr<detail::ListenerBase> listener_;
};

}  // namespace quovex::platform::state
