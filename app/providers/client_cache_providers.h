#pragma once

#include <QString>

#include <memory>
#include <optional>

#include "platform/state/state.h"
#include "quovex/quovex_client.h"

// The client provider's cache. It outlives the provider's evaluations so
// that the gRPC channel is reused; only the client provider and the project
// list's channel retry touch it.
namespace quovex::app {

// The client last built.
inline const auto _quovexClientInstanceProvider =
    platform::state::StateProvider<std::shared_ptr<sdk::QuovexClient>>(
        [](platform::state::Ref&) { return std::shared_ptr<sdk::QuovexClient>(); },
        "_quovexClientInstanceProvider");

// That client's endpoint signature: "auth|" and the gRPC authority (or the
// server URL), or "anon|" and the anonymous tenant.
inline const auto _quovexClientSignatureProvider =
    platform::state::StateProvider<std::optional<QString>>(
        [](platform::state::Ref&) { return std::optional<QString>(); },
        "_quovexClientSignatureProvider");

// When the last anonymous discovery started, in milliseconds since the epoch.
inline const auto _quovexAnonDiscoveryLastAttemptMsProvider =
    platform::state::StateProvider<std::optional<qint64>>(
        [](platform::state::Ref&) { return std::optional<qint64>(); },
        "_quovexAnonDiscoveryLastAttemptMsProvider");

namespace detail {
QCoro::Task<bool> anonymousStartupGrace(platform::state::Ref& ref);
}  // namespace detail

// Completes (with true) 3 s after its first evaluation: signed-out start-ups
// give Firebase that long to restore a session before browsing anonymously.
inline const auto _quovexAnonStartupGraceProvider = platform::state::FutureProvider<bool>(
    [](platform::state::Ref& ref) { return detail::anonymousStartupGrace(ref); },
    "_quovexAnonStartupGraceProvider");

}  // namespace quovex::app
