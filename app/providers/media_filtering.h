#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "app/core/utils/date_time.h"
#include "app/models/media_filter_type.h"
#include "app/models/media_item.h"

namespace quovex::app {

// The instants the date filters are measured from: local midnight of the
// day, and that midnight less a fixed 7 × 24 hours (not calendar days).
struct DateBounds {
    DateTime startOfToday;
    DateTime startOfWeek;

    static DateBounds at(const DateTime& now);
    friend bool operator==(const DateBounds&, const DateBounds&) = default;
};

// Whether "today" or "week" is on.
bool hasDateFilter(const MediaFilters& filters);
// Whether the date is strictly after the start of a date filter that is on.
bool passesDateFilters(const DateTime& date, const MediaFilters& filters, const DateBounds& bounds);

// The tiles that pass the quick filters and every chip, in their order.
// "today" and "week" are measured from `now`; load-more tiles pass every
// test. Without filters and chips the list itself is answered.
QList<MediaItem> filterMediaItems(const QList<MediaItem>& tiles, const MediaFilters& filters,
                                  const QStringList& chips, const DateTime& now);

// filterMediaItems for a listing that grows at its end, as a listing
// published in chunks does: while the filters, the chips and the date bounds
// stay and the listing starts with the tiles it had last time, only the
// tiles added are filtered, so a chunk costs its own size, not the
// listing's. Any other change filters the whole listing again.
class GrowingMediaFilter {
  public:
    QList<MediaItem> filter(const QList<MediaItem>& tiles, const MediaFilters& filters,
                            const QStringList& chips, const DateTime& now);

  private:
    bool extends(const QList<MediaItem>& tiles, const MediaFilters& filters,
                 const QStringList& chips, const DateBounds& bounds) const;

    QList<MediaItem> tiles_;
    QList<MediaItem> kept_;
    MediaFilters filters_;
    QStringList chips_;
    DateBounds bounds_;
    bool filtered_ = false;
};

// The lower-case text the chips are looked up in: the metadata's texts and
// numbers, the tile's names, tags and loras, then the search map's values,
// joined with spaces. Empty for a tile without metadata.
QString tileSearchText(const MediaItem& tile);

}  // namespace quovex::app
