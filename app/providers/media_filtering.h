#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <stop_token>
#include <utility>

#include "app/core/utils/date_time.h"
#include "app/core/utils/growing_list.h"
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

// The same record, not only an equal one.
inline bool sharesData(const MediaItem& a, const MediaItem& b) {
    return a.isSharedWith(b);
}
// The same texts, each in the same place.
bool sharesData(const QStringList& a, const QStringList& b);

// The lower-case search texts of the records with large metadata, kept for
// as long as the record is in the listing: a chip added over prompts of
// megabytes then costs a search of each text, not writing and lowering it
// again. Small texts are cheaper to write again than to keep for a listing
// of 100,000 records. A text is looked up by the record's key and used only
// while `Source`, what it was written from, is still the same data
// (sharesData).
template <typename Key, typename Source>
class KeptSearchTexts {
  public:
    // From this many characters a record's text is kept.
    static constexpr qsizetype kKeptFrom = 4096;

    // The record's text: kept, or written by `write` into `buffer`.
    template <typename Write>
    QStringView of(const Key& key, const Source& source, QString& buffer, Write&& write) {
        auto found = kept_.find(key);
        if (found != kept_.end() && sharesData(found->source, source)) {
            found->asked = true;
            return found->text;
        }
        write(buffer);
        if (buffer.size() < kKeptFrom) {
            return buffer;
        }
        return kept_.insert(key, Kept{source, std::exchange(buffer, QString()), true})->text;
    }

    // Around a pass over the whole listing: what the pass did not ask for is
    // let go of at its end.
    void startPass() {
        for (Kept& entry : kept_) {
            entry.asked = false;
        }
    }
    void endPass() {
        kept_.removeIf([](auto entry) { return !entry->asked; });
    }

  private:
    struct Kept {
        Source source;
        QString text;
        bool asked = false;
    };
    QHash<Key, Kept> kept_;
};

// filterMediaItems for a listing that grows at its end, as a listing
// published in chunks does: while the filters, the chips and the date bounds
// stay and the listing starts with the tiles it had last time, only the
// tiles added are filtered, so a chunk costs its own size, not the
// listing's. Any other change filters the whole listing again. One thread
// at a time.
class GrowingMediaFilter {
  public:
    GrowingList<MediaItem> filter(const GrowingList<MediaItem>& tiles, const MediaFilters& filters,
                                  const QStringList& chips, const DateTime& now);
    // The same, given up once `stop` is requested: then none, and the next
    // pass starts from what the last finished one left.
    std::optional<GrowingList<MediaItem>> filter(const GrowingList<MediaItem>& tiles,
                                                 const MediaFilters& filters,
                                                 const QStringList& chips, const DateTime& now,
                                                 const std::stop_token& stop);
    // Whether the chips alone let the tile through, as filterMediaItems
    // decides it, with the search texts this filter keeps: a listing asking
    // the same of its rows shares them instead of writing each again.
    bool passesChips(const MediaItem& tile, const QStringList& chips);

  private:
    bool extends(const GrowingList<MediaItem>& tiles, const MediaFilters& filters,
                 const QStringList& chips, const DateBounds& bounds) const;

    GrowingList<MediaItem> tiles_;
    GrowingList<MediaItem> kept_;
    MediaFilters filters_;
    QStringList chips_;
    DateBounds bounds_;
    bool filtered_ = false;
    KeptSearchTexts<QString, MediaItem> texts_;
};

// The lower-case text the chips are looked up in: the metadata's texts and
// numbers, the tile's names, tags and loras, then the search map's values,
// joined with spaces. Empty for a tile without metadata.
QString tileSearchText(const MediaItem& tile);

// Lower case in place; the common all-ASCII text needs no table lookups.
void toLowerInPlace(QString& text);

}  // namespace quovex::app
