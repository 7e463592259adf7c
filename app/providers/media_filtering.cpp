#include "app/providers/media_filtering.h"

#include "app/core/utils/number_text.h"

namespace quovex::app {

namespace {

constexpr qint64 kWeekMicroseconds = 7LL * 24 * 3600 * 1000 * 1000;

// Joins with single spaces; an empty text still takes its place.
class Joiner {
  public:
    void add(const QString& text) {
        if (count_++ > 0) {
            out_ += u' ';
        }
        out_ += text;
    }
    void add(const std::optional<QString>& text) {
        if (text) {
            add(*text);
        }
    }
    QString take() { return std::move(out_); }

  private:
    QString out_;
    int count_ = 0;
};

bool isBundle(const MediaItem& tile) {
    return tile.kind().compare(u"bundle", Qt::CaseInsensitive) == 0;
}

struct DateBounds {
    DateTime startOfToday;
    DateTime startOfWeek;
};

DateBounds boundsAt(const DateTime& now) {
    const DateTime local = now.toLocal();
    const DateTime today = DateTime::local(local.year(), local.month(), local.day());
    return {today, today.addMicroseconds(-kWeekMicroseconds)};
}

bool passesQuickFilters(const MediaItem& tile, const MediaFilters& f, const DateBounds& bounds) {
    const bool images = f.contains(MediaFilterType::images);
    const bool videos = f.contains(MediaFilterType::videos);
    if ((images || videos) && !((images && tile.isImage()) || (videos && tile.isVideo()))) {
        return false;
    }
    const bool today = f.contains(MediaFilterType::today);
    const bool week = f.contains(MediaFilterType::week);
    if ((today || week) && !((today && tile.date().isAfter(bounds.startOfToday)) ||
                             (week && tile.date().isAfter(bounds.startOfWeek)))) {
        return false;
    }
    return true;
}

bool matchesChips(const MediaItem& tile, const QStringList& lowerChips) {
    if (!tile.metadata()) {
        return false;
    }
    const QString text = tileSearchText(tile);
    for (const QString& chip : lowerChips) {
        if (!text.contains(chip)) {
            return false;
        }
    }
    return true;
}

}  // namespace

QString tileSearchText(const MediaItem& tile) {
    const std::optional<ItemMetadata>& md = tile.metadata();
    if (!md) {
        return QString();
    }
    Joiner parts;
    parts.add(md->prompt());
    parts.add(md->negativePrompt());
    parts.add(md->model());
    parts.add(md->sampler());
    if (md->seed()) {
        parts.add(QString::number(*md->seed()));
    }
    if (md->steps()) {
        parts.add(QString::number(*md->steps()));
    }
    if (md->cfg()) {
        parts.add(shortestRealText(*md->cfg()));
    }
    parts.add(md->resolution());
    parts.add(tile.name());
    parts.add(tile.artifactName());
    for (const QString& tag : tile.tags()) {
        parts.add(tag);
    }
    if (md->loras()) {
        for (const QString& lora : *md->loras()) {
            parts.add(lora);
        }
    }
    for (const auto& [key, value] : md->toSearchMap()) {
        parts.add(value);
    }
    return parts.take().toLower();
}

QList<MediaItem> filterMediaItems(const QList<MediaItem>& tiles, const MediaFilters& filters,
                                  const QStringList& chips, const DateTime& now) {
    if (filters.isEmpty() && chips.isEmpty()) {
        return tiles;
    }
    QStringList lowerChips;
    lowerChips.reserve(chips.size());
    for (const QString& chip : chips) {
        lowerChips.append(chip.toLower());
    }
    const DateBounds bounds = boundsAt(now);
    QList<MediaItem> kept;
    for (const MediaItem& tile : tiles) {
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
        if (!lowerChips.isEmpty() && !matchesChips(tile, lowerChips)) {
            continue;
        }
        kept.append(tile);
    }
    return kept;
}

}  // namespace quovex::app
