/*
 * Each operation replaces the notifier's state in one setState: selecting an item or clearing
 * starts from an empty selection, while selecting a revision or an artifact copies the current
 * one.
 */
#include "app/providers/list_view_selection_provider.h"

namespace quovex::app {

void ListViewSelectionNotifier::selectItem(const ItemListEntry& item) {
    setState(ListViewSelection({.selectedItem = item}));
}

void ListViewSelectionNotifier::selectRevision(const RevisionListEntry& revision) {
    setState(state().copyWith({.selectedRevision = revision, .clearArtifact = true}));
}

void ListViewSelectionNotifier::selectArtifact(const ArtifactListEntry& artifact) {
    setState(state().copyWith({.selectedArtifact = artifact}));
}

void ListViewSelectionNotifier::clearAll() {
    setState(ListViewSelection());
}

}  // namespace quovex::app
