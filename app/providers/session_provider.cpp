/*
 * Builds the session provider's value: it watches the sign-in state, the control plane service,
 * the settings and the clock, so a change in any of them evaluates the session again. It gets an
 * ID token, cached or freshly issued, opens the preference store and asks TenantDiscovery for the
 * record. A missing token, a thrown error or no record gives a session without a record, with a
 * reason when one is known.
 */
#include "app/providers/session_provider.h"

#include <chrono>

#include "app/core/perf/perf_logger.h"
#include "app/providers/refresh_trigger_provider.h"
#include "app/providers/store_providers.h"
#include "app/services/discovery_failure.h"
#include "app/services/tenant_discovery.h"
#include "platform/async/error_text.h"
#include "platform/async/timeout.h"
#include "platform/log/debug_log.h"

namespace quovex::app::detail {

namespace {

using namespace std::chrono_literals;
using platform::state::Ref;

// Bounds only the forced refresh; the cached token request is awaited without a limit.
constexpr auto FRESH_TOKEN_LIMIT = 8s;

// The user's cached ID token, else a freshly issued one within 8 s; none when
// neither can be had.
QCoro::Task<std::optional<QString>> idTokenFor(User user, platform::Clock* clock) {
    const QString cached =
        co_await PerfLogger::timeAsync(QStringLiteral("quovexSessionProvider.getIdToken(cached)"),
                                       [&user] { return user.getIdToken(false); });
    // An empty cached token counts as none, and a forced refresh is asked for instead.
    if (!cached.isEmpty()) {
        co_return cached;
    }
    const QString fresh = co_await PerfLogger::timeAsync(
        QStringLiteral("quovexSessionProvider.getIdToken(forceRefresh_fallback)"), [&user, clock] {
            // The limit is measured on the watched clock, not on wall time.
            return platform::withTimeout(user.getIdToken(true), FRESH_TOKEN_LIMIT, *clock);
        });
    // An empty refreshed token also counts as none.
    if (fresh.isEmpty()) {
        co_return std::nullopt;
    }
    co_return fresh;
}

}  // namespace

QCoro::Task<std::optional<QuovexSession>> evaluateSession(Ref& ref) {
    const auto authState = ref.watch(authStateProvider);
    const std::optional<User>* current = authState.valueOrNull();
    // An auth state with no value yet, or nobody signed in, gives no session at all rather than a
    // failed one.
    if (!current || !current->has_value()) {
        co_return std::nullopt;
    }
    // Copied out of the auth state so the user stays valid across the awaits below.
    const User user = **current;
    const QString controlPlaneUrl = ref.watch(controlPlaneServiceProvider)->controlPlaneUrl();
    // Watched only so that a settings change evaluates the session again; the value is unused
    // here.
    ref.watch(settingsProvider);
    platform::Clock* clock = ref.watch(platform::state::clockProvider);

    // A failing token request or store, and the 8 s limit, leave the session
    // without a record; discovery reports its own failures.
    std::optional<DiscoveryRecord> record;
    // Shared with the onFailure callback, so a reason reported during discovery is read at the
    // end.
    auto failure = std::make_shared<std::optional<QString>>();
    try {
        const std::optional<QString> token = co_await idTokenFor(user, clock);
        if (!token) {
            // This return comes before the refresh trigger is watched, so a refresh does not ask
            // for a token again.
            co_return QuovexSession(user, std::nullopt,
                                    QStringLiteral("No ID token for the signed-in user"));
        }
        std::shared_ptr<platform::PreferenceStore> preferences =
            co_await ref.read(preferenceStoreProvider.future());
        const TenantDiscovery discovery({
            .preferences = std::move(preferences),
            .controlPlaneUrl = controlPlaneUrl,
            .clock = clock,
            .onFailure = [failure](const QString& reason) { *failure = reason; },
        });
        record = co_await PerfLogger::timeAsync(
            QStringLiteral("quovexSessionProvider.discoverTenant"),
            [&discovery, &token] { return discovery.resolveRecord(*token); });
    } catch (...) {
        record.reset();
        const std::exception_ptr error = std::current_exception();
        platform::debugLog(QStringLiteral("Tenant discovery failed: ") +
                           platform::errorText(error));
        *failure = discoveryReason(error);
    }
    // A record wins, even if onFailure reported a reason along the way.
    if (record) {
        co_return QuovexSession(user, std::move(record));
    }
    // "Try again" is a refresh: it asks the control plane once more.
    ref.watch(quovexRefreshTriggerProvider);
    // The reason stays empty when discovery gave no record without calling onFailure.
    co_return QuovexSession(user, std::nullopt, *failure);
}

}  // namespace quovex::app::detail
