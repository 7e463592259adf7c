#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <variant>

#include "app/models/media_filter_type.h"
#include "app/models/media_item.h"
#include "app/providers/filtered_tiles_notifier.h"
#include "app/providers/list_view_entries_provider.h"
#include "app/providers/list_view_shown_provider.h"
#include "app/providers/media_filtering.h"
#include "app/providers/paged_items_provider.h"
#include "app/providers/selection_providers.h"
#include "platform/state/clock_provider.h"
#include "platform/state/state.h"

namespace quovex::app {

// The text being typed in the search field; it filters nothing by itself.
inline const auto searchQueryProvider = platform::state::StateProvider<QString>(
    [](platform::state::Ref&) { return QString(); }, "searchQueryProvider");

// The committed search terms, in the order they were added.
inline const auto searchChipsProvider = platform::state::StateProvider<QStringList>(
    [](platform::state::Ref&) { return QStringList(); }, "searchChipsProvider");

// The quick filters switched on.
inline const auto mediaFiltersProvider = platform::state::StateProvider<MediaFilters>(
    [](platform::state::Ref&) { return MediaFilters(); }, "mediaFiltersProvider");

// What the chips were last applied to, with the search texts kept for it:
// a listing published in chunks is filtered a chunk at a time, and the
// listing's rows hidden by the chips are judged with the same texts. Used on
// the chip filter thread only. Watches nothing, so it lives as long as the
// container.
inline const auto growingMediaFilterProvider =
    platform::state::Provider<std::shared_ptr<GrowingMediaFilter>>(
        [](platform::state::Ref&) { return std::make_shared<GrowingMediaFilter>(); },
        "growingMediaFilterProvider");

// The listing's tiles as the quick filters and the chips last let them
// through (see FilteredTilesNotifier).
inline const auto filteredTilesProvider =
    platform::state::NotifierProvider<FilteredTilesNotifier, GrowingList<MediaItem>>(
        "filteredTilesProvider");

// The listing's tiles after the quick filters and the chips. Only the tiles of
// the listing are watched, so loading flags and the pending count alone do not
// filter again.
inline const auto quovexMediaItemsProvider = platform::state::Provider<GrowingList<MediaItem>>(
    [](platform::state::Ref& ref) { return ref.watch(filteredTilesProvider); },
    "quovexMediaItemsProvider");

// The number of tiles shown, load-more tiles included; in list mode the
// number of the list's item rows, at the root as below it (the grid's tiles
// would count each expanded clip).
inline const auto itemCountProvider = platform::state::Provider<int>(
    [](platform::state::Ref& ref) {
        if (ref.watch(listViewShownProvider)) {
            const auto entries = ref.watch(listViewEntriesProvider);
            const QList<ListViewEntry>* rows = entries.valueOrNull();
            return rows ? int(std::count_if(rows->begin(), rows->end(),
                                            [](const ListViewEntry& row) {
                                                return std::holds_alternative<ItemEntry>(row);
                                            }))
                        : 0;
        }
        return int(ref.watch(quovexMediaItemsProvider).size());
    },
    "itemCountProvider");

}  // namespace quovex::app
