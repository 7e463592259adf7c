#pragma once

#include <QList>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "platform/async/shared_future.h"
#include "platform/state/state.h"
#include "quovex/quovex_client.h"

namespace quovex::app {

// The tenant's projects, in the service's order. A fetched list is kept for
// two minutes across evaluations; an expired token gets one forced refresh
// and one retry, a broken connection one retry on a new channel after 50 ms.
// Service failures end in the last list fetched (empty when there is none),
// never in an error; a failure of the client provider itself is one.
class ProjectsNotifier : public platform::state::AsyncNotifier<QList<sdk::Project>> {
  public:
    QCoro::Task<QList<sdk::Project>> build() override;

  private:
    QCoro::Task<QList<sdk::Project>> recover(std::exception_ptr failure,
                                             QList<sdk::Project> cached);
    QCoro::Task<std::optional<QList<sdk::Project>>> retryWithNewChannel(QString reason);

    // The recovery from a failed fetch while it runs. The token refresh and
    // the new channel re-evaluate the build; those evaluations wait for it
    // instead of fetching (and refreshing) once more.
    platform::SharedFuture<QList<sdk::Project>> recovery_;
};

// Why the project list could not be fetched, while what it shows is the
// fallback of that failure; none once a fetch succeeds. The views say so
// instead of "No projects".
inline const auto projectsLoadFailureProvider =
    platform::state::StateProvider<std::optional<QString>>(
        [](platform::state::Ref&) { return std::optional<QString>(); },
        "projectsLoadFailureProvider");

inline const auto projectsProvider =
    platform::state::AsyncNotifierProvider<ProjectsNotifier, QList<sdk::Project>>(
        "projectsProvider");

// Sends GetProjects through the client's stub with its call options and the
// time-out, and keeps a non-empty answer as the cached list.
QCoro::Task<QList<sdk::Project>> fetchProjects(
    platform::state::Ref& ref, std::shared_ptr<sdk::QuovexClient> client, QString label,
    std::chrono::milliseconds timeout = std::chrono::seconds(12));

// A gRPC failure of the connection rather than of the request: status 14 or
// 4, or a message that names a failed handshake or connection.
bool _isTransportGrpcError(const std::exception_ptr& error);

// Gets a freshly issued ID token and, when there is one, announces it through
// authTokenRefreshTriggerProvider (so the client carries it).
QCoro::Task<void> _forceRefreshAuthToken(platform::state::Ref& ref);

}  // namespace quovex::app
