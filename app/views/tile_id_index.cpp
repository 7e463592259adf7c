/*
 * Maps each tile id to its position in the latest tile list. sync keeps a shared copy of the list.
 * When the new list looks like the old one extended, sync adds only the ids of the new tail and
 * marks the map incomplete; otherwise it rebuilds. find checks every hit against the list and
 * rebuilds at most once on a miss.
 */
#include "app/views/tile_id_index.h"

namespace quovex::app {

void TileIdIndex::sync(const QList<MediaItem>& tiles) {
    // Handing over the same list, or an empty one twice, changes nothing.
    if (tiles.isSharedWith(tiles_) || (tiles.isEmpty() && tiles_.isEmpty())) {
        return;
    }
    const qsizetype known = tiles_.size();
    // Only the first and last known tiles are compared. For example, with 3 known tiles and 5 new
    // ones, where new[0] and new[2] match the old ends, only positions 3 and 4 are added.
    const bool grows = known > 0 && tiles.size() >= known &&
                       tiles.front().isSharedWith(tiles_.front()) &&
                       tiles[known - 1].isSharedWith(tiles_.back());
    tiles_ = tiles;
    if (!grows) {
        rebuild();
        return;
    }
    for (qsizetype i = known; i < tiles_.size(); ++i) {
        // An id that is already mapped keeps its earlier position.
        if (!positions_.contains(tiles_[i].id())) {
            positions_.insert(tiles_[i].id(), i);
        }
    }
    // The middle of the list was not checked, so a later miss in find triggers a full rebuild.
    complete_ = false;
}

std::optional<MediaItem> TileIdIndex::find(const QString& id) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto found = positions_.constFind(id);
        // A stale position is accepted only if it is still in range and its tile still has this
        // id.
        if (found != positions_.cend() && *found < tiles_.size() && tiles_[*found].id() == id) {
            return tiles_[*found];
        }
        if (complete_) {
            return std::nullopt;
        }
        rebuild();
    }
    return std::nullopt;
}

void TileIdIndex::rebuild() {
    positions_.clear();
    positions_.reserve(tiles_.size());
    // The first tile of an id wins, as the listing's order does.
    for (qsizetype i = tiles_.size() - 1; i >= 0; --i) {
        positions_.insert(tiles_[i].id(), i);
    }
    complete_ = true;
}

}  // namespace quovex::app
