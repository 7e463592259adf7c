#pragma once

#include <QString>

#include <memory>

#include <qcoro/qcorotask.h>

#include "app/providers/client_cache_providers.h"
#include "app/providers/grpc_endpoint.h"
#include "app/providers/session_provider.h"
#include "platform/state/state.h"
#include "quovex/quovex_client.h"

namespace quovex::app {

// A client for the session's region, carrying `token` and no tenant id.
// Throws for a malformed server URL and for the TLS rule of the client.
std::shared_ptr<sdk::QuovexClient> _createClientFromSession(const QuovexSession& session,
                                                            const QString& token);

// A client for an anonymous tenant, through public discovery; none (logged)
// when discovery or the connection settings fail.
QCoro::Task<std::shared_ptr<sdk::QuovexClient>> _createAnonymousClient(platform::state::Ref& ref,
                                                                       QString tenantId);

// Why the last tenant discovery gave no client (anonymous or signed in), as
// "Tenant discovery failed: " and the reason, with the refresh count of that
// moment; none once a client is there or nobody may browse. The views show it
// instead of "No projects", and a refresh after it tries again at once.
struct TenantDiscoveryFailure {
    QString reason;
    int refreshAtFailure = 0;

    bool operator==(const TenantDiscoveryFailure&) const = default;
};

inline const auto tenantDiscoveryFailureProvider =
    platform::state::StateProvider<std::optional<TenantDiscoveryFailure>>(
        [](platform::state::Ref&) { return std::optional<TenantDiscoveryFailure>(); },
        "tenantDiscoveryFailureProvider");

namespace detail {
QCoro::Task<std::shared_ptr<sdk::QuovexClient>> evaluateClient(platform::state::Ref& ref);
}  // namespace detail

// The one asset service client of the application, or none (null) while
// nobody may browse. Signed in: a client for the session's region, kept
// while the endpoint stays the same and given the current ID token at every
// evaluation. Signed out with an anonymous tenant in the settings: a client
// from public discovery, tried at most once a minute while it fails.
inline const auto quovexClientProvider =
    platform::state::FutureProvider<std::shared_ptr<sdk::QuovexClient>>(
        [](platform::state::Ref& ref) { return detail::evaluateClient(ref); },
        "quovexClientProvider");

}  // namespace quovex::app
