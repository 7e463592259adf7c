#pragma once

#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/models/list_view_models.h"
#include "platform/state/state.h"

namespace quovex::app {

namespace detail {
QCoro::Task<QList<ListViewEntry>> evaluateListViewEntries(platform::state::Ref& ref);
std::optional<QString> evaluateListViewItemsFailure(platform::state::Ref& ref);
std::optional<QString> evaluateListViewSpacesFailure(platform::state::Ref& ref);
}  // namespace detail

// The rows of the list view: the child spaces, then the items; only the
// spaces when the items could not be listed, only the items when the spaces
// could not.
inline const auto listViewEntriesProvider = platform::state::FutureProvider<QList<ListViewEntry>>(
    [](platform::state::Ref& ref) { return detail::evaluateListViewEntries(ref); },
    "listViewEntriesProvider");

// Why the items of the place shown could not be listed; none once they were:
// at the root the grid's listing's failure, below it the item search's.
inline const auto listViewItemsFailureProvider = platform::state::Provider<std::optional<QString>>(
    [](platform::state::Ref& ref) { return detail::evaluateListViewItemsFailure(ref); },
    "listViewItemsFailureProvider");

// Why the child spaces of the place shown could not be listed; none once
// they were, and none when the project itself failed (the rows fail then).
inline const auto listViewSpacesFailureProvider = platform::state::Provider<std::optional<QString>>(
    [](platform::state::Ref& ref) { return detail::evaluateListViewSpacesFailure(ref); },
    "listViewSpacesFailureProvider");

}  // namespace quovex::app
