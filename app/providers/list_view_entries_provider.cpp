#include "app/providers/list_view_entries_provider.h"

#include <memory>
#include <utility>

#include "app/core/utils/failure_reason.h"
#include "app/providers/list_view_items_provider.h"
#include "app/providers/list_view_spaces_provider.h"
#include "app/providers/listing_release.h"
#include "app/providers/navigation_providers.h"
#include "app/providers/paged_items_provider.h"
#include "platform/async/background_worker.h"

namespace quovex::app::detail {

namespace {

// On a worker for a large listing: 100,000 rows joined on the UI thread
// held it for milliseconds, and the lists joined are let go of there.
QList<ListViewEntry> joined(QList<SpaceListEntry> spaces, QList<ItemListEntry> items) {
    QList<ListViewEntry> entries;
    entries.reserve(spaces.size() + items.size());
    for (const SpaceListEntry& space : std::as_const(spaces)) {
        entries.append(SpaceEntry{space});
    }
    for (const ItemListEntry& item : std::as_const(items)) {
        entries.append(ItemEntry{item});
    }
    return entries;
}

// The rows last given, kept so that the copy of them that goes last, once
// new ones replace them, goes on the decoder thread.
const auto lastListViewEntriesProvider =
    platform::state::Provider<std::shared_ptr<QList<ListViewEntry>>>(
        [](platform::state::Ref&) { return std::make_shared<QList<ListViewEntry>>(); },
        "lastListViewEntriesProvider");

QCoro::Task<QList<ListViewEntry>> listViewEntries(platform::state::Ref& ref) {
    // Both asked for at once: the items' search does not wait for the spaces.
    auto spacesFuture = ref.watch(childSpacesListProvider.future());
    auto itemsFuture = ref.watch(itemsListProvider.future());
    // A failure of the project fails the rows; one of the spaces' own calls
    // leaves the items listed, as one of the items' search leaves the spaces:
    // the list says them through the failure providers below.
    QList<SpaceListEntry> spaces;
    try {
        spaces = co_await std::move(spacesFuture);
    } catch (...) {
        if (ref.read(selectedProjectProvider).hasError()) {
            throw;
        }
    }
    QList<ItemListEntry> items;
    try {
        items = co_await std::move(itemsFuture);
    } catch (...) {
    }
    if (spaces.size() + items.size() < 1000) {
        co_return joined(std::move(spaces), std::move(items));
    }
    co_return co_await platform::runInBackground(joined, std::move(spaces), std::move(items));
}

}  // namespace

QCoro::Task<QList<ListViewEntry>> evaluateListViewEntries(platform::state::Ref& ref) {
    const std::shared_ptr<QList<ListViewEntry>> last = ref.read(lastListViewEntriesProvider);
    QList<ListViewEntry> entries = co_await listViewEntries(ref);
    releaseEntries(std::exchange(*last, entries));
    co_return entries;
}

std::optional<QString> evaluateListViewSpacesFailure(platform::state::Ref& ref) {
    const platform::state::AsyncValue<QList<SpaceListEntry>> spaces =
        ref.watch(childSpacesListProvider);
    if (spaces.isLoading() || !spaces.hasError() || ref.watch(selectedProjectProvider).hasError()) {
        return std::nullopt;
    }
    return plainFailureReason(spaces.error());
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
    return plainFailureReason(items.error());
}

}  // namespace quovex::app::detail
