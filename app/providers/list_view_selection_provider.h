#pragma once

#include "app/models/list_view_models.h"
#include "platform/state/state.h"

namespace quovex::app {

// The list mode's selection. Changed only by these operations; a change of
// project, space or listing leaves it as it is.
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
        [](platform::state::Ref&) { return std::make_shared<ListViewSelectionNotifier>(); },
        "listViewSelectionNotifierProvider");

}  // namespace quovex::app
