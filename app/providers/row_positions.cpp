#include "app/providers/row_positions.h"

namespace quovex::app {

namespace {

// Past this many shifts the rows are indexed again, so a lookup stays short.
constexpr std::size_t MOST_SHIFTS = 4096;

}  // namespace

std::optional<qsizetype> RowPositions::find(const GrowingList<QuovexArtifactData>& rows,
                                            const QString& id) {
    sync(rows);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto found = entries_.constFind(id);
        if (found != entries_.cend()) {
            const qsizetype at = positionOf(*found);
            if (at >= 0 && at < rows_.size() && rows_.at(at).id() == id) {
                return at;
            }
        } else if (!lost_.contains(id)) {
            // Rows not indexed yet are indexed up to the one asked for, so
            // the rows in view cost only the rows before them.
            while (indexed_ < rows_.size()) {
                const QString next = rows_.at(indexed_).id();
                note(next, indexed_++);
                if (next == id) {
                    return indexed_ - 1;
                }
            }
            return std::nullopt;
        }
        if (attempt == 0) {
            rebuild();
        }
    }
    return std::nullopt;
}

void RowPositions::replaced(const GrowingList<QuovexArtifactData>& rows,
                            const std::vector<Replacement>& replacements) {
    rows_ = rows;
    for (const Replacement& replacement : replacements) {
        entries_.remove(replacement.removedId);
        if (repeated_.contains(replacement.removedId)) {
            // A later row of that id is not indexed: found again when asked.
            lost_.insert(replacement.removedId);
        }
        const qsizetype by = qsizetype(replacement.insertedIds.size()) - 1;
        shifts_.push_back({replacement.at, by});
        indexed_ += by;
        for (std::size_t i = 0; i < replacement.insertedIds.size(); ++i) {
            note(replacement.insertedIds[i], replacement.at + qsizetype(i));
        }
    }
    if (shifts_.size() > MOST_SHIFTS) {
        rebuild();
    }
}

void RowPositions::sync(const GrowingList<QuovexArtifactData>& rows) {
    if (rows.isSharedWith(rows_)) {
        return;
    }
    const bool grows = rows.extends(rows_);
    rows_ = rows;
    if (!grows) {
        rebuild();
    }
}

void RowPositions::rebuild() {
    entries_.clear();
    shifts_.clear();
    repeated_.clear();
    lost_.clear();
    indexed_ = 0;
}

void RowPositions::note(const QString& id, qsizetype position) {
    const auto at = entries_.find(id);
    if (at == entries_.end()) {
        entries_.insert(id, Entry{position, shifts_.size()});
        return;
    }
    // The first row of an id wins, as the listing's order does.
    if (positionOf(*at) > position) {
        *at = Entry{position, shifts_.size()};
    }
    repeated_.insert(id);
}

qsizetype RowPositions::positionOf(const Entry& entry) const {
    qsizetype position = entry.position;
    for (std::size_t i = entry.shiftsSeen; i < shifts_.size(); ++i) {
        if (position > shifts_[i].at) {
            position += shifts_[i].by;
        }
    }
    return position;
}

}  // namespace quovex::app
