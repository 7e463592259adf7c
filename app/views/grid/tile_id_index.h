#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include "app/core/utils/growing_list.h"
#include "app/models/media_item.h"

namespace quovex::app {

// Finds tiles of a listing by id. A listing that grows at its end (chunks)
// costs only its new tiles; any other listing is indexed whole again.
class TileIdIndex {
  public:
    void sync(const GrowingList<MediaItem>& tiles);
    std::optional<MediaItem> find(const QString& id);
    // Where the first tile of that id is in the listing last synced.
    std::optional<qsizetype> positionOf(const QString& id);

  private:
    void rebuild();

    GrowingList<MediaItem> tiles_;
    QHash<QString, qsizetype> positions_;
};

}  // namespace quovex::app
