#include "app/providers/list_view_entries_provider.h"

#include "app/providers/list_view_items_provider.h"
#include "app/providers/list_view_spaces_provider.h"
#include "app/providers/navigation_providers.h"
#include "app/providers/paged_items_provider.h"

namespace quovex::app::detail {

QCoro::Task<QList<ListViewEntry>> evaluateListViewEntries(platform::state::Ref& ref) {
    // Both asked for at once: the items' search does not wait for the spaces.
    auto spacesFuture = ref.watch(childSpacesListProvider.future());
    auto itemsFuture = ref.watch(itemsListProvider.future());
    const QList<SpaceListEntry> spaces = co_await std::move(spacesFuture);
    // A failure of the project has failed the spaces already; a failure of
    // the items' own search leaves the spaces listed, and the list says it
    // through listViewItemsFailureProvider.
    QList<ItemListEntry> items;
    try {
        items = co_await std::move(itemsFuture);
    } catch (...) {
    }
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

std::optional<QString> evaluateListViewItemsFailure(platform::state::Ref& ref) {
    if (ref.watch(selectedSpacePathProvider).isEmpty()) {
        return ref.watch(
            pagedItemsProvider.select([](const PagedItemsState& s) { return s.loadError(); }));
    }
    const platform::state::AsyncValue<QList<ItemListEntry>> items = ref.watch(itemsListProvider);
    if (items.isLoading() || !items.hasError()) {
        return std::nullopt;
    }
    return items.errorText();
}

}  // namespace quovex::app::detail
