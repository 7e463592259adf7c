/*
 * Supplies the navigation state: the selected project, the breadcrumb path and the spaces offered
 * at each depth of the selected path. evaluateChildSpaces watches the selected path and project,
 * then either lists the project's spaces and keeps those directly in it (depth 0), or builds
 * "/project/seg1/…/segd" and asks the client for that space's children. Both listings are tried
 * once more after an UNAUTHENTICATED failure, with the auth token forcibly refreshed in between;
 * any other failure, or a second failure, is logged and rethrown. Each service call is timed
 * through PerfLogger under its own label.
 */
#include "app/providers/navigation_providers.h"

#include "app/core/perf/perf_logger.h"
#include "app/providers/client_provider.h"
#include "app/providers/projects_provider.h"
#include "platform/async/error_text.h"
#include "platform/log/debug_log.h"

namespace quovex::app {

bool isProjectRootSpace(const sdk::Space& space) {
    // SkipEmptyParts drops the empty segment before the leading slash: "/proj/space" gives
    // ["proj", "space"], size 2, true; "/proj/a/b" gives three segments and is false.
    return space.path().split(u'/', Qt::SkipEmptyParts).size() == 2;
}

}  // namespace quovex::app

namespace quovex::app::detail {

namespace {

using platform::state::Ref;
using sdk::Project;
using sdk::QuovexClient;
using sdk::Space;

bool isUnauthenticated(const std::exception_ptr& error) {
    try {
        // Rethrown only to inspect its type: a GrpcError with code UNAUTHENTICATED is true; any
        // other error, gRPC or not, is false.
        std::rethrow_exception(error);
    } catch (const sdk::GrpcError& grpcError) {
        return grpcError.code() == grpc::StatusCode::UNAUTHENTICATED;
    } catch (...) {
        return false;
    }
}

void logFailure(const QString& prefix, const std::exception_ptr& error) {
    platform::debugLog(prefix + platform::errorText(error));
}

QList<Space> toList(std::vector<Space> spaces) {
    // The spaces are moved into the list, not copied.
    return QList<Space>(std::make_move_iterator(spaces.begin()),
                        std::make_move_iterator(spaces.end()));
}

// Only the spaces directly in the project: "/project/space".
QList<Space> rootSpaces(std::vector<Space> spaces) {
    // `spaces` is taken by value so each root can be moved out of it.
    QList<Space> roots;
    for (Space& space : spaces) {
        if (isProjectRootSpace(space)) {
            roots.append(std::move(space));
        }
    }
    return roots;
}

// After the token refresh the project is looked up again by name in a fresh project list rather
// than reusing the earlier Project value; without a client the answer is empty.
QCoro::Task<QList<Space>> rootSpacesAfterRefresh(Ref& ref, QString projectName) {
    const std::shared_ptr<QuovexClient> client = co_await ref.read(quovexClientProvider.future());
    if (!client) {
        co_return QList<Space>();
    }
    const std::vector<Project> projects = co_await PerfLogger::timeAsync(
        QStringLiteral("childSpacesAtDepth(0).projects(after_refresh)"),
        [&client] { return client->projects(); });
    for (const Project& project : projects) {
        if (project.name() == projectName) {
            co_return rootSpaces(co_await PerfLogger::timeAsync(
                QStringLiteral("childSpacesAtDepth(0).getSpaces(after_refresh)"),
                [&project] { return project.getSpaces(); }));
        }
    }
    // A project missing after the refresh is a failure, not an empty listing.
    throw sdk::QuovexError("Project not found: " + projectName);
}

QCoro::Task<QList<Space>> rootSpacesOf(Ref& ref, Project project) {
    // The failure is kept outside the handler because co_await may not appear inside a catch
    // block; the refresh and the second try must follow it.
    std::exception_ptr failure;
    try {
        co_return rootSpaces(co_await PerfLogger::timeAsync(
            QStringLiteral("childSpacesAtDepth(0).project.getSpaces"),
            [&project] { return project.getSpaces(); }));
    } catch (...) {
        failure = std::current_exception();
    }
    // Only an expired or rejected token earns a second try; every other failure is logged once and
    // becomes the caller's failure.
    if (!isUnauthenticated(failure)) {
        logFailure(QStringLiteral("Failed to fetch root spaces: "), failure);
        std::rethrow_exception(failure);
    }
    // The refresh must finish before the retry, or the second call would carry the same rejected
    // token.
    co_await _forceRefreshAuthToken(ref);
    try {
        co_return co_await rootSpacesAfterRefresh(ref, project.name());
    } catch (...) {
        failure = std::current_exception();
    }
    // The second failure is logged under its own prefix and rethrown; there is no third attempt.
    logFailure(QStringLiteral("Failed to fetch root spaces after token refresh: "), failure);
    std::rethrow_exception(failure);
}

// The children of the space at `path`; none without a client.
QCoro::Task<QList<Space>> childrenAt(Ref& ref, QString path, QString spaceLabel,
                                     QString childrenLabel) {
    // Without a client there is nothing to ask, and the children are empty rather than a failure.
    const std::shared_ptr<QuovexClient> client = co_await ref.read(quovexClientProvider.future());
    if (!client) {
        co_return QList<Space>();
    }
    const Space parent = co_await PerfLogger::timeAsync(
        std::move(spaceLabel), [&client, &path] { return client->space(path); });
    co_return toList(co_await PerfLogger::timeAsync(std::move(childrenLabel),
                                                    [&parent] { return parent.getChildSpaces(); }));
}

QCoro::Task<QList<Space>> childSpacesOf(Ref& ref, QString path, int depth) {
    // Labels read like "childSpacesAtDepth(2).client.space", so the timings of each depth stay
    // apart.
    const QString at = QStringLiteral("childSpacesAtDepth(%1)").arg(depth);
    std::exception_ptr failure;
    try {
        co_return co_await childrenAt(ref, path, at + QStringLiteral(".client.space"),
                                      at + QStringLiteral(".parent.getChildSpaces"));
    } catch (...) {
        failure = std::current_exception();
    }
    // The same retry rule as rootSpacesOf: only UNAUTHENTICATED leads to a token refresh and one
    // more try.
    if (!isUnauthenticated(failure)) {
        logFailure(QStringLiteral("Failed to fetch child spaces at depth %1: ").arg(depth),
                   failure);
        std::rethrow_exception(failure);
    }
    co_await _forceRefreshAuthToken(ref);
    try {
        co_return co_await childrenAt(ref, path, at + QStringLiteral(".space(after_refresh)"),
                                      at + QStringLiteral(".getChildSpaces(after_refresh)"));
    } catch (...) {
        failure = std::current_exception();
    }
    logFailure(QStringLiteral("Failed to fetch child spaces after token refresh: "), failure);
    std::rethrow_exception(failure);
}

}  // namespace

QCoro::Task<std::optional<Project>> evaluateSelectedProject(Ref& ref) {
    // Without a name the project list is never watched, so this provider does not depend on it
    // until a name is chosen.
    const std::optional<QString> name = ref.watch(selectedProjectNameProvider);
    if (!name) {
        co_return std::nullopt;
    }
    // A failing project list fails this provider; a name the list lacks gives none.
    const QList<Project> projects = co_await ref.watch(projectsProvider.future());
    for (const Project& project : projects) {
        if (project.name() == *name) {
            co_return project;
        }
    }
    co_return std::nullopt;
}

QStringList evaluateBreadcrumbPath(Ref& ref) {
    // Both are watched before the early return, so the breadcrumb recomputes on a path change even
    // while no project is selected.
    const std::optional<QString> name = ref.watch(selectedProjectNameProvider);
    const QStringList path = ref.watch(selectedSpacePathProvider);
    if (!name) {
        return {};
    }
    // Example: name "p", path ["a", "b"] gives ["p", "a", "b"].
    return QStringList{*name} + path;
}

QCoro::Task<QList<Space>> evaluateChildSpaces(Ref& ref, int depth) {
    // The path is watched first so every depth recomputes when the selection moves, even depth 0,
    // which does not use it.
    const QStringList path = ref.watch(selectedSpacePathProvider);
    const std::optional<Project> project = co_await ref.watch(selectedProjectProvider.future());
    if (!project) {
        co_return QList<Space>();
    }
    if (depth == 0) {
        // Depth 0 ignores the path and lists the spaces directly in the project.
        co_return co_await rootSpacesOf(ref, *project);
    }
    // A negative depth, or one deeper than the path, offers nothing.
    if (depth < 0 || path.size() < depth) {
        co_return QList<Space>();
    }
    // Example: project "p", path ["a", "b", "c"], depth 2 gives "/p/a/b".
    const QString spacePath =
        QLatin1Char('/') + project->name() + QLatin1Char('/') + path.mid(0, depth).join(u'/');
    co_return co_await childSpacesOf(ref, spacePath, depth);
}

}  // namespace quovex::app::detail
