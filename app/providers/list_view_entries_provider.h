#pragma once

#include <QList>

#include <qcoro/qcorotask.h>

#include "app/models/list_view_models.h"
#include "platform/state/state.h"

namespace quovex::app {

namespace detail {
QCoro::Task<QList<ListViewEntry>> evaluateListViewEntries(platform::state::Ref& ref);
}  // namespace detail

// The rows of the list view: the child spaces, then the items.
inline const auto listViewEntriesProvider = platform::state::FutureProvider<QList<ListViewEntry>>(
    [](platform::state::Ref& ref) { return detail::evaluateListViewEntries(ref); },
    "listViewEntriesProvider");

}  // namespace quovex::app
