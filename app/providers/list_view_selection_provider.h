#pragma once

#include <algorithm>

#include "app/models/list_view_models.h"
#include "app/providers/list_view_items_provider.h"
#include "app/providers/selection_providers.h"
#include "platform/state/state.h"

namespace quovex::app {

// The list mode's selection. Changed by these operations, and emptied when
// another project or space is chosen: the item it names is not listed there.
class ListViewSelectionNotifier : public platform::state::StateNotifier<ListViewSelection> {
  public:
    ListViewSelectionNotifier() : StateNotifier(ListViewSelection()) {}

    // The item alone: no revision, no artifact.
    void selectItem(const ItemListEntry& item);
    // Keeps the item; the artifact goes.
    void selectRevision(const RevisionListEntry& revision);
    // Keeps the item and the revision.
    void selectArtifact(const ArtifactListEntry& artifact);
    void clearAll();
};

inline const auto listViewSelectionNotifierProvider =
    platform::state::StateNotifierProvider<ListViewSelectionNotifier, ListViewSelection>(
        [](platform::state::Ref& ref) {
            auto notifier = std::make_shared<ListViewSelectionNotifier>();
            const auto onMove = [weak = std::weak_ptr<ListViewSelectionNotifier>(notifier)](
                                    const auto& previous, const auto& next) {
                const std::shared_ptr<ListViewSelectionNotifier> selection = weak.lock();
                if (selection && (!previous || *previous != next) &&
                    selection->state().selectedItem()) {
                    selection->clearAll();
                }
            };
            ref.listen(selectedProjectNameProvider, onMove);
            ref.listen(selectedSpacePathProvider, onMove);
            return notifier;
        },
        "listViewSelectionNotifierProvider");

// Whether the selected item is among the items the list shows (the last
// listing while a reload runs). The views act on the selection and show it
// only then.
inline const auto listSelectionShownProvider = platform::state::Provider<bool>(
    [](platform::state::Ref& ref) {
        const std::optional<ItemListEntry> item =
            ref.watch(listViewSelectionNotifierProvider).selectedItem();
        if (!item) {
            return false;
        }
        const auto listed = ref.watch(itemsListProvider);
        const QList<ItemListEntry>* items = listed.valueOrNull();
        return items &&
               std::any_of(items->cbegin(), items->cend(), [&item](const ItemListEntry& entry) {
                   return entry.qref() == item->qref();
               });
    },
    "listSelectionShownProvider");

}  // namespace quovex::app
