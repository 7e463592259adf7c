#pragma once

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/models/discovery_record.h"
#include "app/providers/auth_providers.h"
#include "app/services/control_plane_service.h"
#include "platform/state/state.h"

namespace quovex::app {

// The signed-in user with the discovery record that says where their tenant
// is served (none when discovery failed, and then why, when known).
class QuovexSession {
  public:
    QuovexSession(User user, std::optional<DiscoveryRecord> discoveryRecord,
                  std::optional<QString> discoveryFailure = std::nullopt)
        : user_(std::move(user)),
          discoveryRecord_(std::move(discoveryRecord)),
          discoveryFailure_(std::move(discoveryFailure)) {}

    const User& user() const { return user_; }
    const std::optional<DiscoveryRecord>& discoveryRecord() const { return discoveryRecord_; }
    const std::optional<QString>& discoveryFailure() const { return discoveryFailure_; }

  private:
    User user_;
    std::optional<DiscoveryRecord> discoveryRecord_;
    std::optional<QString> discoveryFailure_;
};

// The control plane at the configured base URL (see configuredControlPlaneUrl);
// tests override it with one at a loopback fake.
inline const auto controlPlaneServiceProvider =
    platform::state::Provider<std::shared_ptr<ControlPlaneService>>(
        [](platform::state::Ref& ref) {
            return std::make_shared<ControlPlaneService>(
                ControlPlaneService::Options{.clock = ref.watch(platform::state::clockProvider)});
        },
        "controlPlaneServiceProvider");

namespace detail {
QCoro::Task<std::optional<QuovexSession>> evaluateSession(platform::state::Ref& ref);
}  // namespace detail

// None while nobody is signed in; re-evaluated on every sign-in change and
// every settings change.
inline const auto quovexSessionProvider =
    platform::state::FutureProvider<std::optional<QuovexSession>>(
        [](platform::state::Ref& ref) { return detail::evaluateSession(ref); },
        "quovexSessionProvider");

}  // namespace quovex::app
