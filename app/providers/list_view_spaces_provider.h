#pragma once

#include <QList>

#include <qcoro/qcorotask.h>

#include "app/models/list_view_models.h"
#include "platform/state/state.h"

namespace quovex::app {

namespace detail {
QCoro::Task<QList<SpaceListEntry>> evaluateChildSpacesList(platform::state::Ref& ref);
}  // namespace detail

// The child spaces of the current place, by name in lower case: at the
// project's root the spaces directly in it, below it the children of the
// selected space as the service gives them; narrowed by the chips. A failure
// is logged and is this provider's failure (no token-refresh retry), as is a
// failure of the selected project.
inline const auto childSpacesListProvider = platform::state::FutureProvider<QList<SpaceListEntry>>(
    [](platform::state::Ref& ref) { return detail::evaluateChildSpacesList(ref); },
    "childSpacesListProvider");

}  // namespace quovex::app
