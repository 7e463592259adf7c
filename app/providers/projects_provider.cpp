/*
 * Fetches the tenant's project list for the projects provider, keeping the last non-empty list and
 * its fetch time in two state providers. build answers from that cache when it is fresh and made
 * by the current client, and otherwise fetches. A failed fetch starts one shared recovery: a token
 * refresh and retry, or a new channel and retry. Every path that cannot recover returns the cached
 * list and records why.
 */
#include "app/providers/projects_provider.h"

#include "app/core/perf/perf_logger.h"
#include "app/core/utils/failure_reason.h"
#include "app/providers/auth_providers.h"
#include "app/providers/client_provider.h"
#include "app/providers/refresh_trigger_provider.h"
#include "app/providers/selection_providers.h"
#include "platform/async/error_text.h"
#include "platform/async/timeout.h"
#include "platform/log/debug_log.h"

namespace quovex::app {

namespace {

using namespace std::chrono_literals;
using platform::state::Ref;
using sdk::GrpcError;
using sdk::Project;
using sdk::QuovexClient;

// Two minutes of cache life, and the pause between dropping the broken client and asking for a new
// one.
constexpr qint64 CACHE_LIFETIME_MS = 120000;
constexpr auto CHANNEL_RETRY_DELAY = 50ms;

// The last non-empty list fetched, and when, in milliseconds since the epoch.
const auto _projectsCacheProvider = platform::state::StateProvider<QList<Project>>(
    [](Ref&) { return QList<Project>(); }, "_projectsCacheProvider");
const auto _projectsCacheAtMsProvider = platform::state::StateProvider<std::optional<qint64>>(
    [](Ref&) { return std::optional<qint64>(); }, "_projectsCacheAtMsProvider");

QCoro::Task<QList<Project>> fetchNow(Ref& ref, std::shared_ptr<QuovexClient> client,
                                     std::chrono::milliseconds timeout) {
    sdk::CallOptions limit;
    limit.timeout = timeout;
    const quovex::GetProjectsResponse response = co_await client->stub().getProjects(
        quovex::GetProjectsRequest(), client->mergeOptions(limit));
    QList<Project> projects;
    projects.reserve(response.projects_size());
    for (const quovex::ProjectResponse& record : response.projects()) {
        projects.append(Project(record, client));
    }
    // Any successful answer clears the recorded failure, even an empty one, but only a non-empty
    // answer is cached, so an empty reply never replaces a good list.
    ref.read(projectsLoadFailureProvider.notifier()).setState(std::nullopt);
    if (!projects.isEmpty()) {
        // Re-evaluates the build, which then finds the fresh cache.
        ref.read(_projectsCacheProvider.notifier()).setState(projects);
        ref.read(_projectsCacheAtMsProvider.notifier())
            .setState(ref.read(platform::state::clockProvider)->nowMs());
    }
    co_return projects;
}

// Rethrows the stored exception only to test its type; any other type, a gRPC error included, is
// not a time-out.
bool isTimeout(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const platform::TimeoutError&) {
        return true;
    } catch (...) {
        return false;
    }
}

std::optional<grpc::StatusCode> grpcStatusOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const GrpcError& grpcError) {
        return grpcError.code();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

QCoro::Task<QList<Project>> fetchProjects(Ref& ref, std::shared_ptr<QuovexClient> client,
                                          QString label, std::chrono::milliseconds timeout) {
    // ref is captured by reference, so it must stay valid until the lambda has run; the client is
    // moved into the capture.
    return PerfLogger::timeAsync(std::move(label), [&ref, client = std::move(client), timeout] {
        return fetchNow(ref, client, timeout);
    });
}

bool _isTransportGrpcError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const GrpcError& grpcError) {
        const std::string& message = grpcError.message();
        // Either status code, or either text in the message, marks the connection as broken;
        // UNAUTHENTICATED and other codes are left to recover's other branches.
        return grpcError.code() == grpc::StatusCode::UNAVAILABLE ||
               grpcError.code() == grpc::StatusCode::DEADLINE_EXCEEDED ||
               message.find("HandshakeException") != std::string::npos ||
               message.find("Error connecting") != std::string::npos;
    } catch (...) {
        return false;
    }
}

QCoro::Task<void> _forceRefreshAuthToken(Ref& ref) {
    const std::optional<QString> token = co_await ref.read(authServiceProvider)->getIdToken();
    if (token && !token->isEmpty()) {
        ref.read(authTokenRefreshTriggerProvider.notifier()).update([](int n) { return n + 1; });
    }
}

QCoro::Task<QList<Project>> ProjectsNotifier::build() {
    Ref& ref = this->ref();
    // These watches make build run again on a refresh, a change of selected project, a cache
    // update or a clock change; the selected name is watched only for that.
    ref.watch(quovexRefreshTriggerProvider);
    ref.watch(selectedProjectNameProvider);
    QList<Project> cached = ref.watch(_projectsCacheProvider);
    const std::optional<qint64> cachedAtMs = ref.watch(_projectsCacheAtMsProvider);
    const qint64 now = ref.watch(platform::state::clockProvider)->nowMs();

    // A recovery under way when this evaluation began is usually what caused
    // it (its token refresh re-evaluates the client): share its outcome even
    // when it settles while the client is still being awaited.
    const platform::SharedFuture<QList<Project>> pendingAtStart =
        recovery_.isValid() && !recovery_.isReady() ? recovery_
                                                    : platform::SharedFuture<QList<Project>>();
    // Watched before the cache is looked at: a sign-in, a sign-out or another
    // tenant gives another client, whose tenant may hold other projects.
    const std::shared_ptr<QuovexClient> client = co_await ref.watch(quovexClientProvider.future());
    if (!client) {
        // A failed discovery is why there is no client: said, not an empty list.
        const std::optional<TenantDiscoveryFailure> discovery =
            ref.read(tenantDiscoveryFailureProvider);
        ref.read(projectsLoadFailureProvider.notifier())
            .setState(discovery ? std::optional(discovery->reason) : std::nullopt);
        co_return QList<Project>();
    }
    // Projects made by another client would send their calls through it.
    const bool sameClient = !cached.isEmpty() && cached.first().client() == client;
    // Fresh means an age from 0 up to 119,999 ms: cached at 1,000 and now 121,000 gives 120,000,
    // which fetches again; a negative age, from a clock set back, also fetches.
    if (sameClient && cachedAtMs && now - *cachedAtMs >= 0 &&
        now - *cachedAtMs < CACHE_LIFETIME_MS) {
        co_return cached;
    }
    // A list made by another client is dropped, so a failed fetch falls back to an empty list
    // rather than to projects whose calls would go through the old client.
    if (!sameClient) {
        cached = QList<Project>();
    }
    if (pendingAtStart.isValid()) {
        co_return co_await pendingAtStart;
    }
    // A recovery that began while the client was being awaited is joined as well, so overlapping
    // evaluations refresh and fetch only once.
    if (recovery_.isValid() && !recovery_.isReady()) {
        co_return co_await recovery_;
    }
    // The failure is kept and handled after the catch block because co_await is not allowed inside
    // an exception handler.
    std::exception_ptr failure;
    try {
        co_return co_await fetchProjects(ref, client,
                                         QStringLiteral("projectsProvider.client.projects"));
    } catch (...) {
        failure = std::current_exception();
    }
    // Stored before it is awaited, so the evaluations that its token refresh or new channel set
    // off find it still running and share its outcome.
    recovery_ = platform::SharedFuture<QList<Project>>::fromTask(recover(failure, cached));
    co_return co_await recovery_;
}

QCoro::Task<QList<Project>> ProjectsNotifier::recover(std::exception_ptr failure,
                                                      QList<Project> cached) {
    Ref& ref = this->ref();
    // Unauthenticated: one forced token refresh, then one fetch with the client read anew; a
    // second failure records its own reason and falls back to the cached list.
    if (grpcStatusOf(failure) == grpc::StatusCode::UNAUTHENTICATED) {
        co_await _forceRefreshAuthToken(ref);
        // After an announced refresh this evaluates the client anew: the same
        // client with the new token.
        const std::shared_ptr<QuovexClient> client =
            co_await ref.read(quovexClientProvider.future());
        if (!client) {
            co_return cached;
        }
        std::exception_ptr retryFailure;
        try {
            co_return co_await fetchProjects(
                ref, client, QStringLiteral("projectsProvider.projects(after_refresh)"));
        } catch (...) {
            retryFailure = std::current_exception();
        }
        platform::debugLog(QStringLiteral("Failed to fetch projects after token refresh: ") +
                           platform::errorText(retryFailure));
        ref.read(projectsLoadFailureProvider.notifier()).setState(plainFailureReason(retryFailure));
        co_return cached;
    }
    // Broken connections and time-outs get one retry on a new channel; when that yields nothing,
    // or for any other failure, the first failure's reason is recorded and the cached list
    // returned.
    if (_isTransportGrpcError(failure) || isTimeout(failure)) {
        std::optional<QList<Project>> retried =
            co_await retryWithNewChannel(platform::errorText(failure));
        if (retried) {
            co_return std::move(*retried);
        }
    }
    platform::debugLog(QStringLiteral("Failed to fetch projects: ") + platform::errorText(failure));
    ref.read(projectsLoadFailureProvider.notifier()).setState(plainFailureReason(failure));
    co_return cached;
}

// Clears the cached client instance and its signature, waits 50 ms and rebuilds the client;
// returns none when no client comes back or the retried fetch fails.
QCoro::Task<std::optional<QList<Project>>> ProjectsNotifier::retryWithNewChannel(QString reason) {
    Q_UNUSED(reason);
    Ref& ref = this->ref();
    ref.read(_quovexClientInstanceProvider.notifier()).setState(nullptr);
    ref.read(_quovexClientSignatureProvider.notifier()).setState(std::nullopt);
    co_await ref.read(platform::state::clockProvider)->sleep(CHANNEL_RETRY_DELAY);
    // The client provider reads its cache without watching it: without this
    // it would hand back the client of the broken channel.
    ref.invalidate(quovexClientProvider);
    const std::shared_ptr<QuovexClient> client = co_await ref.read(quovexClientProvider.future());
    if (!client) {
        co_return std::nullopt;
    }
    try {
        // The retry has its own 12-second time-out; its exception is swallowed so that the caller
        // records the first failure instead.
        co_return co_await fetchProjects(
            ref, client, QStringLiteral("projectsProvider.projects(retry_new_channel)"), 12s);
    } catch (...) {
        co_return std::nullopt;
    }
}

}  // namespace quovex::app
