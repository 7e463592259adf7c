#pragma once

#include <QList>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/providers/selection_providers.h"
#include "platform/state/state.h"
#include "quovex/quovex_client.h"

namespace quovex::app {

// Whether the space lies directly in its project: its path, without empty
// segments, is the project and the space.
bool isProjectRootSpace(const sdk::Space& space);

namespace detail {
QCoro::Task<std::optional<sdk::Project>> evaluateSelectedProject(platform::state::Ref& ref);
QStringList evaluateBreadcrumbPath(platform::state::Ref& ref);
QCoro::Task<QList<sdk::Space>> evaluateChildSpaces(platform::state::Ref& ref, int depth);
}  // namespace detail

// The project of the selected name, or none (no name, or a name the project
// list does not hold). A failure of the project list is its failure.
inline const auto selectedProjectProvider =
    platform::state::FutureProvider<std::optional<sdk::Project>>(
        [](platform::state::Ref& ref) { return detail::evaluateSelectedProject(ref); },
        "selectedProjectProvider");

// The project name followed by the path's segments; empty without a project.
inline const auto breadcrumbPathProvider = platform::state::Provider<QStringList>(
    [](platform::state::Ref& ref) { return detail::evaluateBreadcrumbPath(ref); },
    "breadcrumbPathProvider");

// The spaces offered at depth d of the path: at 0 those directly in the
// project, at d the children of the space named by the first d segments.
// A service failure is logged once and is this provider's failure, never an
// empty list; an expired token is refreshed and the listing asked for once
// more.
inline const auto childSpacesAtDepthProvider =
    platform::state::FutureProvider<QList<sdk::Space>>::family<int>(
        [](platform::state::Ref& ref, const int& depth) {
            return detail::evaluateChildSpaces(ref, depth);
        },
        "childSpacesAtDepthProvider");

}  // namespace quovex::app
