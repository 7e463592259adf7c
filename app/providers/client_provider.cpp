/*
 * Builds the application's asset service client from the auth state, the session and the settings,
 * and keeps the last one built, with its endpoint signature, in the cache providers so that an
 * unchanged endpoint reuses its channel. evaluateClient picks one of three paths. While the auth
 * state is loading it returns only a cached signed-in client. A session with an ID token gives a
 * client for the session's region. A signed-out user with an anonymous tenant goes through
 * anonymousClient, which allows one public discovery per minute while discovery fails, unless a
 * refresh has come since the last failure. A path that ends without a client for lack of a tenant
 * record records the reason in tenantDiscoveryFailureProvider, and the paths that get a client, or
 * find nobody browsing, clear it.
 */
#include "app/providers/client_provider.h"

#include <chrono>

#include "app/providers/refresh_trigger_provider.h"
#include "app/services/discovery_failure.h"
#include "platform/async/error_text.h"
#include "platform/log/debug_log.h"

namespace quovex::app {

namespace {

using namespace std::chrono_literals;
using platform::state::Ref;
using sdk::QuovexClient;

// Read by anonymousStartupGrace: how long a signed-out start-up waits, while the enabled flag
// watched in anonymousClient is on, before an anonymous client is made.
constexpr auto STARTUP_GRACE = 3s;
// Minimum gap between anonymous discovery attempts for the same tenant while they fail; e.g. an
// attempt at 10000 ms blocks new ones until 70000 ms.
constexpr qint64 ANONYMOUS_RETRY_MS = 60000;

// The prefix tells a signed-in cached client from an anonymous one; the loading path in
// evaluateClient reuses the cache only for AUTH_PREFIX.
const QLatin1String AUTH_PREFIX("auth|");
const QLatin1String ANON_PREFIX("anon|");

std::shared_ptr<QuovexClient> cachedClient(Ref& ref) {
    return ref.read(_quovexClientInstanceProvider);
}

std::optional<QString> cachedSignature(Ref& ref) {
    return ref.read(_quovexClientSignatureProvider);
}

// Client and signature are written as a pair; a null client with an anon signature marks an
// anonymous discovery that failed, which the throttle in anonymousClient looks for.
void cache(Ref& ref, std::shared_ptr<QuovexClient> client, std::optional<QString> signature) {
    ref.read(_quovexClientInstanceProvider.notifier()).setState(std::move(client));
    ref.read(_quovexClientSignatureProvider.notifier()).setState(std::move(signature));
}

// E.g. authority "h:443" gives "auth|h:443"; with no authority the server URL is used as it
// stands. Sessions with the same endpoint give the same signature and so share one client.
QString sessionSignature(const DiscoveryRecord& record) {
    const RegionRouting& region = record.region();
    return AUTH_PREFIX + (region.grpcAuthority() ? *region.grpcAuthority() : region.serverUrl());
}

// Watches the refresh count from then on: "Try again" is a refresh.
void noteDiscoveryFailure(Ref& ref, const QString& reason) {
    // The count stored with the failure is what retryRequested later compares against the current
    // count.
    const int refresh = ref.watch(quovexRefreshTriggerProvider);
    ref.read(tenantDiscoveryFailureProvider.notifier())
        .setState(
            TenantDiscoveryFailure{QStringLiteral("Tenant discovery failed: ") + reason, refresh});
}

void clearDiscoveryFailure(Ref& ref) {
    ref.read(tenantDiscoveryFailureProvider.notifier()).setState(std::nullopt);
}

// A refresh since the last failed discovery asks for another attempt now.
bool retryRequested(Ref& ref) {
    const std::optional<TenantDiscoveryFailure> failure = ref.read(tenantDiscoveryFailureProvider);
    // E.g. a failure recorded at count 2 with the trigger now at 3 gives true, so the minute-long
    // wait is skipped.
    return failure && ref.watch(quovexRefreshTriggerProvider) != failure->refreshAtFailure;
}

// No user or any failure to get the token yields none, which sends evaluateClient to the anonymous
// or the empty path.
QCoro::Task<std::optional<QString>> cachedIdToken(std::optional<User> user) {
    if (!user) {
        co_return std::nullopt;
    }
    try {
        co_return co_await user->getIdToken(false);
    } catch (...) {
        co_return std::nullopt;
    }
}

// Discovery, endpoint resolution and client construction may each throw; the client carries the
// tenant id and an empty token.
QCoro::Task<std::shared_ptr<QuovexClient>> anonymousClientOrThrow(Ref& ref, QString tenantId) {
    const std::shared_ptr<ControlPlaneService> controlPlane = ref.read(controlPlaneServiceProvider);
    const DiscoveryRecord record = co_await controlPlane->discoverPublicTenant(tenantId);
    const GrpcEndpoint endpoint = _resolveGrpcEndpointFromDiscovery(record);
    co_return std::make_shared<QuovexClient>(endpoint.host, endpoint.port, endpoint.useTls,
                                             tenantId, QString());
}

void logAnonymousFailure(const std::exception_ptr& failure) {
    platform::debugLog(QStringLiteral("Failed to create anonymous client: ") +
                       platform::errorText(failure));
}

// Null while the start-up grace is pending, null without a new attempt while a failed discovery
// for this tenant is under a minute old, a new client when the tenant changed or none is cached,
// else the cached client.
QCoro::Task<std::shared_ptr<QuovexClient>> anonymousClient(Ref& ref, QString tenantId) {
    // Watched here only: its completion ends the start-up wait.
    if (ref.watch(firebaseEnabledProvider) &&
        !ref.watch(_quovexAnonStartupGraceProvider).hasValue()) {
        co_return std::shared_ptr<QuovexClient>();
    }
    const QString signature = ANON_PREFIX + tenantId;
    const qint64 now = ref.read(platform::state::clockProvider)->nowMs();
    const std::shared_ptr<QuovexClient> client = cachedClient(ref);
    const std::optional<QString> cachedAs = cachedSignature(ref);
    const std::optional<qint64> lastAttempt = ref.read(_quovexAnonDiscoveryLastAttemptMsProvider);
    // The throttle holds only after a failed attempt for this same tenant (signature cached,
    // client null); a negative difference, from a clock set back, lets a new attempt through
    // instead of waiting.
    if (cachedAs == signature && !client && lastAttempt && now - *lastAttempt >= 0 &&
        now - *lastAttempt < ANONYMOUS_RETRY_MS && !retryRequested(ref)) {
        co_return std::shared_ptr<QuovexClient>();
    }
    if (cachedAs != signature || !client) {
        // Recorded before discovery starts, so an overlapping evaluation waits too.
        ref.read(_quovexAnonDiscoveryLastAttemptMsProvider.notifier()).setState(now);
        std::exception_ptr failure;
        std::shared_ptr<QuovexClient> created;
        try {
            created = co_await anonymousClientOrThrow(ref, tenantId);
        } catch (...) {
            failure = std::current_exception();
        }
        // The signature is cached on failure too, so the throttle above recognises the next
        // evaluation as the same tenant.
        cache(ref, created, signature);
        if (failure) {
            logAnonymousFailure(failure);
            noteDiscoveryFailure(ref, discoveryReason(failure));
        } else {
            clearDiscoveryFailure(ref);
        }
        co_return created;
    }
    // A cached anonymous client for this tenant is reused, and any earlier failure cleared.
    clearDiscoveryFailure(ref);
    co_return client;
}

}  // namespace

// evaluateClient calls this only after checking that the session has a discovery record.
std::shared_ptr<QuovexClient> _createClientFromSession(const QuovexSession& session,
                                                       const QString& token) {
    const GrpcEndpoint endpoint =
        _resolveGrpcEndpointFromDiscovery(session.discoveryRecord().value());
    return std::make_shared<QuovexClient>(endpoint.host, endpoint.port, endpoint.useTls,
                                          std::nullopt, token);
}

// The same discovery as anonymousClient, but with no throttle, no caching and no failure record:
// any exception is logged and becomes a null client.
QCoro::Task<std::shared_ptr<QuovexClient>> _createAnonymousClient(Ref& ref, QString tenantId) {
    std::exception_ptr failure;
    try {
        co_return co_await anonymousClientOrThrow(ref, tenantId);
    } catch (...) {
        failure = std::current_exception();
    }
    logAnonymousFailure(failure);
    co_return std::shared_ptr<QuovexClient>();
}

namespace detail {

QCoro::Task<bool> anonymousStartupGrace(Ref& ref) {
    // Watching the clock means a replaced clock provider re-runs this wait.
    co_await ref.watch(platform::state::clockProvider)->sleep(STARTUP_GRACE);
    co_return true;
}

QCoro::Task<std::shared_ptr<QuovexClient>> evaluateClient(Ref& ref) {
    const auto authState = ref.watch(authStateProvider);
    // Settled once the auth state has a value or an error; a user already known while loading is
    // used as it is.
    const bool settled = authState.hasValue() || authState.hasError();
    const std::optional<User> user =
        authState.valueOrNull() ? *authState.valueOrNull() : std::optional<User>();
    if (!settled && !user) {
        // Loading: keep using a signed-in client, never an anonymous one.
        const std::optional<QString> signature = cachedSignature(ref);
        co_return signature && signature->startsWith(AUTH_PREFIX) ? cachedClient(ref)
                                                                  : std::shared_ptr<QuovexClient>();
    }

    const std::optional<QString> tenantId = ref.watch(settingsProvider).anonymousTenantId();
    // Watched only so that a token refresh re-runs this evaluation and hands the client a new
    // token.
    ref.watch(authTokenRefreshTriggerProvider);
    const std::optional<QuovexSession> session = co_await ref.watch(quovexSessionProvider.future());
    const std::optional<QString> token = co_await cachedIdToken(user);

    if (session && token) {
        if (!session->discoveryRecord()) {
            noteDiscoveryFailure(
                ref, session->discoveryFailure().value_or(QStringLiteral("no tenant record")));
            co_return std::shared_ptr<QuovexClient>();
        }
        const QString signature = sessionSignature(*session->discoveryRecord());
        std::shared_ptr<QuovexClient> client = cachedClient(ref);
        // A new client only when none is cached or the endpoint signature changed; otherwise the
        // channel is kept and only the token is replaced below.
        if (!client || cachedSignature(ref) != signature) {
            client = _createClientFromSession(*session, *token);
            cache(ref, client, signature);
        }
        client->setToken(*token);
        clearDiscoveryFailure(ref);
        co_return client;
    }
    // Signed out with a non-empty anonymous tenant; a signed-in user without a session or a token
    // falls through to the empty result.
    if (!user && tenantId && !tenantId->isEmpty()) {
        co_return co_await anonymousClient(ref, *tenantId);
    }
    clearDiscoveryFailure(ref);
    // Nobody may browse: the cached client and its signature are dropped, so a later sign-in or
    // tenant starts from an empty cache.
    if (cachedClient(ref)) {
        cache(ref, nullptr, std::nullopt);
    }
    co_return std::shared_ptr<QuovexClient>();
}

}  // namespace detail

}  // namespace quovex::app
