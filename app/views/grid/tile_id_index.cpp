#include "app/views/grid/tile_id_index.h"

namespace quovex::app {

void TileIdIndex::sync(const GrowingList<MediaItem>& tiles) {
    if (tiles.isSharedWith(tiles_)) {
        return;
    }
    const qsizetype known = tiles_.size();
    const bool grows = tiles.extends(tiles_);
    tiles_ = tiles;
    if (!grows) {
        rebuild();
        return;
    }
    for (qsizetype i = known; i < tiles_.size(); ++i) {
        if (!positions_.contains(tiles_.at(i).id())) {
            positions_.insert(tiles_.at(i).id(), i);
        }
    }
}

std::optional<MediaItem> TileIdIndex::find(const QString& id) {
    const std::optional<qsizetype> at = positionOf(id);
    return at ? std::optional(tiles_.at(*at)) : std::nullopt;
}

std::optional<qsizetype> TileIdIndex::positionOf(const QString& id) {
    const auto found = positions_.constFind(id);
    if (found != positions_.cend() && *found < tiles_.size()) {
        return *found;
    }
    return std::nullopt;
}

void TileIdIndex::rebuild() {
    positions_.clear();
    positions_.reserve(tiles_.size());
    // The first tile of an id wins, as the listing's order does.
    for (qsizetype i = tiles_.size() - 1; i >= 0; --i) {
        positions_.insert(tiles_.at(i).id(), i);
    }
}

}  // namespace quovex::app
