#include "app/providers/list_view_entries_provider.h"

#include "app/providers/list_view_items_provider.h"
#include "app/providers/list_view_spaces_provider.h"

namespace quovex::app::detail {

QCoro::Task<QList<ListViewEntry>> evaluateListViewEntries(platform::state::Ref& ref) {
    // Both asked for at once: the items' search does not wait for the spaces.
    auto spacesFuture = ref.watch(childSpacesListProvider.future());
    auto itemsFuture = ref.watch(itemsListProvider.future());
    const QList<SpaceListEntry> spaces = co_await std::move(spacesFuture);
    const QList<ItemListEntry> items = co_await std::move(itemsFuture);
    QList<ListViewEntry> entries;
    entries.reserve(spaces.size() + items.size());
    for (const SpaceListEntry& space : spaces) {
        entries.append(SpaceEntry{space});
    }
    for (const ItemListEntry& item : items) {
        entries.append(ItemEntry{item});
    }
    co_return entries;
}

}  // namespace quovex::app::detail
