#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

#include "app/core/utils/growing_list.h"
#include "app/models/media_item.h"

namespace quovex::app {

// Finds tiles of a listing by id. A listing that grows at its end (chunks)
// costs only its new tiles; one where a run of tiles was replaced (a row
// expanded into its clips) costs that run, the tiles behind it being moved
// by a shift noted once.
class TileIdIndex {
  public:
    void sync(const GrowingList<MediaItem>& tiles);
    std::optional<MediaItem> find(const QString& id);
    // Where the first tile of that id is in the listing last synced.
    std::optional<qsizetype> positionOf(const QString& id);

  private:
    struct Entry {
        qsizetype position = 0;
        // Shifts noted before the entry was made are already in its position.
        std::size_t shiftsSeen = 0;
    };
    // Positions from `from` on move by `by`.
    struct Shift {
        qsizetype from = 0;
        qsizetype by = 0;
    };

    void rebuild();
    // Whether the run [from, to) of the old tiles could be replaced by the run
    // [from, to + by) of the new ones without indexing everything again.
    bool replaceRun(const GrowingList<MediaItem>& old, qsizetype from, qsizetype to, qsizetype by);
    void note(const QString& id, qsizetype position);
    qsizetype positionOf(const Entry& entry) const;

    GrowingList<MediaItem> tiles_;
    QHash<QString, Entry> positions_;
    std::vector<Shift> shifts_;
    // Ids of more than one tile: replacing one of them indexes everything again.
    QSet<QString> repeated_;
};

}  // namespace quovex::app
