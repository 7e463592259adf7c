/*
 * Filters media tiles by kind, by date and by search chips, each chip matched as a substring of a
 * lower-cased search text built from the tile's metadata. appendKept is the pass every caller
 * shares: it keeps load-more sentinels, drops bundles, applies the quick filters, then the chips.
 * filterMediaItems runs it over a whole list; GrowingMediaFilter remembers its last inputs and
 * result, so a listing that only grew is filtered from its old end and appended, and it keeps
 * search texts between passes in texts_.
 */
#include "app/providers/media_filtering.h"

#include <QStringMatcher>

#include <algorithm>

#include "app/core/utils/number_text.h"

namespace quovex::app {

namespace {

// 7 × 24 × 3600 × 1,000,000 = 604,800,000,000, computed in 64 bits since it exceeds 32.
constexpr qint64 kWeekMicroseconds = 7LL * 24 * 3600 * 1000 * 1000;

// Joins texts with single spaces into a buffer that keeps its capacity; an
// empty text still takes its place.
class Joiner {
  public:
    // resize(0) empties the buffer but keeps its capacity, so one buffer serves many tiles without
    // reallocating.
    explicit Joiner(QString& out) : out_(out) { out_.resize(0); }
    void add(QStringView text) {
        // Every add counts, empty ones too: adding "" then "x" gives " x", so each text keeps its
        // own place.
        if (count_++ > 0) {
            out_ += u' ';
        }
        out_ += text;
    }
    void add(const QString& text) { add(QStringView(text)); }
    void add(const std::optional<QString>& text) {
        if (text) {
            add(QStringView(*text));
        }
    }

    // The texts joined with `separator`, as one text.
    void add(const QStringList& texts, QStringView separator) {
        // Takes one place like any other text, then writes the items into it; e.g. ["a", "b"] with
        // ", " adds "a, b".
        add(QStringView());
        for (qsizetype i = 0; i < texts.size(); ++i) {
            if (i > 0) {
                out_ += separator;
            }
            out_ += texts[i];
        }
    }

  private:
    QString& out_;
    int count_ = 0;
};

}  // namespace

void toLowerInPlace(QString& text) {
    // Non-const data() detaches a shared text first, so other copies keep their case.
    char16_t* units = reinterpret_cast<char16_t*>(text.data());
    const qsizetype n = text.size();
    char16_t high = 0;
    // OR-ing every unit reaches 0x80 only if some unit is non-ASCII, which then takes Qt's full
    // Unicode lowering.
    for (qsizetype i = 0; i < n; ++i) {
        high |= units[i];
    }
    if (high >= 0x80) {
        text = std::move(text).toLower();
        return;
    }
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = units[i];
        // The comparison is unsigned, so c - 'A' wraps for units below 'A' and only 'A'..'Z'
        // (0..25) get 32 added; e.g. 'C' (0x43) becomes 'c' (0x63).
        units[i] = char16_t(c + ((c - u'A') < 26u ? (u'a' - u'A') : 0));
    }
}

namespace {

// The search text of a tile with metadata, not yet in lower case.
void writeSearchText(QString& out, const MediaItem& tile, const ItemMetadata& md) {
    const std::optional<QString> seed =
        md.seed() ? std::optional(QString::number(*md.seed())) : std::nullopt;
    const std::optional<QString> steps =
        md.steps() ? std::optional(QString::number(*md.steps())) : std::nullopt;
    const std::optional<QString> cfg =
        md.cfg() ? std::optional(shortestRealText(*md.cfg())) : std::nullopt;
    // Written at once into its final size: a text of megabytes grown step by
    // step would be copied and faulted in several times over.
    const auto length = [](const std::optional<QString>& text) { return text ? text->size() : 0; };
    // The prompts appear twice in the text, hence the factor 2; the 1024 covers the shorter
    // fields.
    out.reserve(2 * (length(md.prompt()) + length(md.negativePrompt())) + 1024);
    Joiner parts(out);
    parts.add(md.prompt());
    parts.add(md.negativePrompt());
    parts.add(md.model());
    parts.add(md.sampler());
    parts.add(seed);
    parts.add(steps);
    parts.add(cfg);
    parts.add(md.resolution());
    parts.add(tile.name());
    parts.add(tile.artifactName());
    for (const QString& tag : tile.tags()) {
        parts.add(tag);
    }
    if (md.loras()) {
        for (const QString& lora : *md.loras()) {
            parts.add(lora);
        }
    }
    // The values of ItemMetadata::toSearchMap, in its order, without building
    // the map for every tile.
    parts.add(md.prompt());
    parts.add(md.negativePrompt());
    parts.add(md.model());
    if (md.loras()) {
        parts.add(*md.loras(), u", ");
    }
    parts.add(seed);
    parts.add(steps);
    parts.add(cfg);
    parts.add(md.sampler());
    parts.add(md.resolution());
}

bool isBundle(const MediaItem& tile) {
    return tile.kind().compare(u"bundle", Qt::CaseInsensitive) == 0;
}

bool passesQuickFilters(const MediaItem& tile, const MediaFilters& f, const DateBounds& bounds) {
    const bool images = f.contains(MediaFilterType::images);
    const bool videos = f.contains(MediaFilterType::videos);
    // With neither images nor videos chosen the kind check is skipped; with both, a tile passes as
    // either.
    if ((images || videos) && !((images && tile.isImage()) || (videos && tile.isVideo()))) {
        return false;
    }
    return !hasDateFilter(f) || passesDateFilters(tile.date(), f, bounds);
}

// Every chip must occur in the text; no chips match any text.
bool matchesChips(QStringView text, const QList<QStringMatcher>& lowerChips) {
    for (const QStringMatcher& chip : lowerChips) {
        if (chip.indexIn(text) < 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

DateBounds DateBounds::at(const DateTime& now) {
    const DateTime local = now.toLocal();
    // Midnight of the local day; the week bound is exactly seven days of microseconds before it,
    // not a calendar week's start.
    const DateTime today = DateTime::local(local.year(), local.month(), local.day());
    return {today, today.addMicroseconds(-kWeekMicroseconds)};
}

bool hasDateFilter(const MediaFilters& filters) {
    return filters.contains(MediaFilterType::today) || filters.contains(MediaFilterType::week);
}

bool passesDateFilters(const DateTime& date, const MediaFilters& filters,
                       const DateBounds& bounds) {
    // The date filters combine by OR: with both chosen, a tile after the week bound passes.
    return (filters.contains(MediaFilterType::today) && date.isAfter(bounds.startOfToday)) ||
           (filters.contains(MediaFilterType::week) && date.isAfter(bounds.startOfWeek));
}

QString tileSearchText(const MediaItem& tile) {
    QString text;
    if (tile.metadata()) {
        writeSearchText(text, tile, *tile.metadata());
    }
    toLowerInPlace(text);
    return text;
}

namespace {

// Appends the tiles of `tiles` from `from` on that pass the filters and the
// chips; false when given up on `stop`.
template <typename Tiles>
bool appendKept(QList<MediaItem>& kept, const Tiles& tiles, qsizetype from,
                const MediaFilters& filters, const QStringList& chips, const DateBounds& bounds,
                KeptSearchTexts<QString, MediaItem>* texts, const std::stop_token& stop = {}) {
    // Chips are lowered once per call, to match the lowered tile texts.
    QList<QStringMatcher> lowerChips;
    lowerChips.reserve(chips.size());
    for (const QString& chip : chips) {
        lowerChips.append(QStringMatcher(chip.toLower()));
    }
    QString buffer;
    for (qsizetype i = from; i < tiles.size(); ++i) {
        // Checked before each tile, so a stop request ends the pass at the next tile with false.
        if (stop.stop_requested()) {
            return false;
        }
        const MediaItem& tile = tiles[i];
        if (tile.isLoadMoreSentinel()) {
            kept.append(tile);
            continue;
        }
        if (isBundle(tile)) {
            continue;
        }
        if (!filters.isEmpty() && !passesQuickFilters(tile, filters, bounds)) {
            continue;
        }
        if (!lowerChips.isEmpty()) {
            // With chips, a tile without metadata has no text to match and is dropped.
            if (!tile.metadata()) {
                continue;
            }
            const auto write = [&tile](QString& out) {
                writeSearchText(out, tile, *tile.metadata());
                toLowerInPlace(out);
            };
            QStringView text;
            // With a cache, texts->of gets the tile id, the shared buffer and the writer; without
            // one, each tile's text is written into the buffer anew.
            if (texts) {
                text = texts->of(tile.id(), tile, buffer, write);
            } else {
                write(buffer);
                text = buffer;
            }
            if (!matchesChips(text, lowerChips)) {
                continue;
            }
        }
        kept.append(tile);
    }
    return true;
}

}  // namespace

QList<MediaItem> filterMediaItems(const QList<MediaItem>& tiles, const MediaFilters& filters,
                                  const QStringList& chips, const DateTime& now) {
    if (filters.isEmpty() && chips.isEmpty()) {
        // With nothing to filter, the list itself is returned, sharing its data.
        return tiles;
    }
    QList<MediaItem> kept;
    appendKept(kept, tiles, 0, filters, chips, DateBounds::at(now), nullptr);
    return kept;
}

// True only when each pair of texts points at the same data with the same size; equal texts in
// separate buffers count as different.
bool sharesData(const QStringList& a, const QStringList& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const QString& x, const QString& y) {
               return x.size() == y.size() && x.constData() == y.constData();
           });
}

// The date bounds matter only under a date filter: then a new day forces a full pass, otherwise it
// does not.
bool GrowingMediaFilter::extends(const GrowingList<MediaItem>& tiles, const MediaFilters& filters,
                                 const QStringList& chips, const DateBounds& bounds) const {
    // A tile replaced anywhere (an item by its clips) makes another list, so
    // a listing that only grew is told by its shared rows alone.
    return filtered_ && filters == filters_ && chips == chips_ && tiles.extends(tiles_) &&
           (!hasDateFilter(filters) || bounds == bounds_);
}

bool GrowingMediaFilter::passesChips(const MediaItem& tile, const QStringList& chips) {
    QList<MediaItem> kept;
    // Runs the shared pass on a single tile with no quick filters, reading and filling the same
    // text cache.
    appendKept(kept, QList<MediaItem>{tile}, 0, {}, chips, {}, &texts_);
    return !kept.isEmpty();
}

GrowingList<MediaItem> GrowingMediaFilter::filter(const GrowingList<MediaItem>& tiles,
                                                  const MediaFilters& filters,
                                                  const QStringList& chips, const DateTime& now) {
    // A default stop_token never requests a stop, so the pass always finishes and the optional is
    // set.
    return *filter(tiles, filters, chips, now, std::stop_token());
}

std::optional<GrowingList<MediaItem>> GrowingMediaFilter::filter(
    const GrowingList<MediaItem>& tiles, const MediaFilters& filters, const QStringList& chips,
    const DateTime& now, const std::stop_token& stop) {
    // With nothing to filter every kept state is dropped, so the next filtered call makes a full
    // pass.
    if (filters.isEmpty() && chips.isEmpty()) {
        filtered_ = false;
        tiles_ = {};
        kept_ = {};
        texts_ = {};
        return tiles;
    }
    const DateBounds bounds = DateBounds::at(now);
    const bool grows = extends(tiles, filters, chips, bounds);
    // A growing pass starts at the old length: with 500 tiles filtered before and 800 now, only
    // tiles 500 to 799 are checked.
    const qsizetype from = grows ? tiles_.size() : 0;
    if (!grows) {
        // Only a full pass brackets its text lookups with startPass and endPass.
        texts_.startPass();
    }
    QList<MediaItem> added;
    if (!appendKept(added, tiles, from, filters, chips, bounds, &texts_, stop)) {
        // No text is let go of: only a pass that ran to its end knows which
        // the listing no longer asks for.
        return std::nullopt;
    }
    if (!grows) {
        texts_.endPass();
    }
    // Unchanged when the new tiles add nothing: the same list, so watchers see no change.
    kept_ = grows ? (added.isEmpty() ? kept_ : kept_.appended(added)) : GrowingList(added);
    // The inputs are stored only after a finished pass, so a stopped one leaves the previous
    // result for the next call to extend.
    tiles_ = tiles;
    filters_ = filters;
    chips_ = chips;
    bounds_ = bounds;
    filtered_ = true;
    return kept_;
}

}  // namespace quovex::app
