#pragma once

#include <QList>

#include <qcoro/qcorotask.h>

#include "app/models/list_view_models.h"
#include "platform/state/state.h"

namespace quovex::app {

namespace detail {
QCoro::Task<QList<ItemListEntry>> evaluateItemsList(platform::state::Ref& ref);
}  // namespace detail

// The items of the list mode, newest first, after the date filters and the
// chips. At the project's root they follow the grid's listing (one entry per
// item, from its first row; while it arrives, at each doubling of its rows,
// converted on a worker); below it they come from an item search of the
// space. A failure of the search is logged and is this provider's failure,
// as is a failure of the selected project. At the root, an item whose row is
// no longer expanded keeps the revision data its row last showed.
inline const auto itemsListProvider = platform::state::FutureProvider<QList<ItemListEntry>>(
    [](platform::state::Ref& ref) { return detail::evaluateItemsList(ref); }, "itemsListProvider");

}  // namespace quovex::app
