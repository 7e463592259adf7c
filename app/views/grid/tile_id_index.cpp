/*
 * Keeps an id-to-position hash over the last synced listing. sync either notes only the appended
 * tiles, or replaces the one run that differs and records a Shift for the tiles after it, or
 * indexes everything again. Each Entry remembers how many shifts existed when it was noted, and
 * positionOf replays only the later ones.
 */
#include "app/views/grid/tile_id_index.h"

#include <algorithm>

namespace quovex::app {

namespace {

// Past this many shifts the tiles are indexed again, so a lookup stays short.
constexpr std::size_t MOST_SHIFTS = 256;

// Copies of one tile share its id's text; other equal ids are compared whole.
bool sameId(const MediaItem& a, const MediaItem& b) {
    const QString& x = a.id();
    const QString& y = b.id();
    return (x.constData() == y.constData() && x.size() == y.size()) || x == y;
}

}  // namespace

void TileIdIndex::sync(const GrowingList<MediaItem>& tiles) {
    // The same shared listing as last time, so nothing has changed.
    if (tiles.isSharedWith(tiles_)) {
        return;
    }
    const GrowingList<MediaItem> old = tiles_;
    const bool grows = tiles.extends(old);
    tiles_ = tiles;
    if (grows) {
        for (qsizetype i = old.size(); i < tiles_.size(); ++i) {
            note(tiles_.at(i).id(), i);
        }
        return;
    }
    // The run that differs, between the tiles both listings start and end with.
    const qsizetype shorter = std::min(old.size(), tiles_.size());
    qsizetype head = 0;
    while (head < shorter && sameId(old.at(head), tiles_.at(head))) {
        ++head;
    }
    qsizetype tail = 0;
    // tail stops short of head, so the matched start and end never overlap in either listing.
    while (tail < shorter - head &&
           sameId(old.at(old.size() - 1 - tail), tiles_.at(tiles_.size() - 1 - tail))) {
        ++tail;
    }
    // A 100-tile listing whose row 10 expands into 3 clips gives head 10 and tail 89, so the old
    // run [10, 11) becomes the new run [10, 13) with a shift of +2.
    if (!replaceRun(old, head, old.size() - tail, tiles_.size() - old.size())) {
        rebuild();
    }
}

bool TileIdIndex::replaceRun(const GrowingList<MediaItem>& old, qsizetype from, qsizetype to,
                             qsizetype by) {
    // The old and new runs together must not exceed half the listing; in that example 1 + 3 = 4
    // against 102 / 2 = 51.
    if (shifts_.size() >= MOST_SHIFTS || (to - from) + (to + by - from) > tiles_.size() / 2) {
        return false;
    }
    for (qsizetype i = from; i < to; ++i) {
        // positions_ holds one entry per id, so removing a repeated id would lose the position of
        // its other copy outside the run.
        if (repeated_.contains(old.at(i).id())) {
            return false;
        }
    }
    for (qsizetype i = from; i < to; ++i) {
        positions_.remove(old.at(i).id());
    }
    if (by != 0) {
        // The shift is pushed before the run is noted, so the new entries count it as seen and are
        // not moved by it.
        shifts_.push_back({to, by});
    }
    for (qsizetype i = from; i < to + by; ++i) {
        note(tiles_.at(i).id(), i);
    }
    return true;
}

std::optional<MediaItem> TileIdIndex::find(const QString& id) {
    const std::optional<qsizetype> at = positionOf(id);
    return at ? std::optional(tiles_.at(*at)) : std::nullopt;
}

std::optional<qsizetype> TileIdIndex::positionOf(const QString& id) {
    const auto found = positions_.constFind(id);
    if (found == positions_.cend()) {
        return std::nullopt;
    }
    const qsizetype at = positionOf(*found);
    return at >= 0 && at < tiles_.size() ? std::optional(at) : std::nullopt;
}

void TileIdIndex::rebuild() {
    positions_.clear();
    shifts_.clear();
    repeated_.clear();
    positions_.reserve(tiles_.size());
    for (qsizetype i = 0; i < tiles_.size(); ++i) {
        note(tiles_.at(i).id(), i);
    }
}

void TileIdIndex::note(const QString& id, qsizetype position) {
    const auto at = positions_.find(id);
    if (at == positions_.end()) {
        positions_.insert(id, Entry{position, shifts_.size()});
        return;
    }
    // The first tile of an id wins, as the listing's order does.
    if (positionOf(*at) > position) {
        *at = Entry{position, shifts_.size()};
    }
    repeated_.insert(id);
}

qsizetype TileIdIndex::positionOf(const Entry& entry) const {
    qsizetype position = entry.position;
    // An entry {50, 0} followed by the shift {11, +2} reads 52.
    for (std::size_t i = entry.shiftsSeen; i < shifts_.size(); ++i) {
        if (position >= shifts_[i].from) {
            position += shifts_[i].by;
        }
    }
    return position;
}

}  // namespace quovex::app
