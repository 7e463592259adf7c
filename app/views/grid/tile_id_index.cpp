#include "app/views/grid/tile_id_index.h"

namespace quovex::app {

void TileIdIndex::sync(const QList<MediaItem>& tiles) {
    if (tiles.isSharedWith(tiles_) || (tiles.isEmpty() && tiles_.isEmpty())) {
        return;
    }
    const qsizetype known = tiles_.size();
    const bool grows = known > 0 && tiles.size() >= known &&
                       tiles.front().isSharedWith(tiles_.constFirst()) &&
                       tiles[known - 1].isSharedWith(tiles_.constLast());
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
    complete_ = false;
}

std::optional<MediaItem> TileIdIndex::find(const QString& id) {
    const std::optional<qsizetype> at = positionOf(id);
    return at ? std::optional(tiles_.at(*at)) : std::nullopt;
}

std::optional<qsizetype> TileIdIndex::positionOf(const QString& id) {
    const auto found = positions_.constFind(id);
    if (found != positions_.cend() && *found < tiles_.size() && tiles_.at(*found).id() == id) {
        return *found;
    }
    if (!complete_ && !verify()) {
        rebuild();
        const auto again = positions_.constFind(id);
        if (again != positions_.cend()) {
            return *again;
        }
    }
    return std::nullopt;
}

bool TileIdIndex::verify() {
    // The listing grew by chunks since it was last known whole: its earlier
    // part is the same records (a pointer comparison each) and every later
    // tile is indexed at its place, so a missing id is really missing.
    const qsizetype trusted = trusted_.size();
    bool whole = tiles_.size() >= trusted;
    for (qsizetype i = 0; whole && i < trusted; ++i) {
        whole = tiles_.at(i).isSharedWith(trusted_.at(i));
    }
    for (qsizetype i = trusted; whole && i < tiles_.size(); ++i) {
        const auto at = positions_.constFind(tiles_.at(i).id());
        whole = at != positions_.cend() && tiles_.at(*at).id() == tiles_.at(i).id();
    }
    if (whole) {
        trusted_ = tiles_;
        complete_ = true;
    }
    return whole;
}

void TileIdIndex::rebuild() {
    positions_.clear();
    positions_.reserve(tiles_.size());
    // The first tile of an id wins, as the listing's order does.
    for (qsizetype i = tiles_.size() - 1; i >= 0; --i) {
        positions_.insert(tiles_.at(i).id(), i);
    }
    trusted_ = tiles_;
    complete_ = true;
}

}  // namespace quovex::app
