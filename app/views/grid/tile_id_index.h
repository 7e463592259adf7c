#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include "app/models/media_item.h"

namespace quovex::app {

// Finds tiles of a listing by id. A listing that grows at its end (chunks)
// costs only its new tiles; a lookup that misses after such growth checks
// that the earlier tiles are the same records (pointer comparisons) and
// indexes the whole listing again only when one was replaced.
class TileIdIndex {
  public:
    void sync(const QList<MediaItem>& tiles);
    std::optional<MediaItem> find(const QString& id);
    // Where the first tile of that id is in the listing last synced.
    std::optional<qsizetype> positionOf(const QString& id);

  private:
    bool verify();
    void rebuild();

    QList<MediaItem> tiles_;
    // The listing as it was when the index last covered it whole.
    QList<MediaItem> trusted_;
    QHash<QString, qsizetype> positions_;
    // Every tile of tiles_ was indexed at its own position.
    bool complete_ = true;
};

}  // namespace quovex::app
