#include "app/providers/list_view_filters.h"

#include <algorithm>

#include "app/providers/media_filtering.h"

namespace quovex::app {

namespace {

// The texts a chip is looked for in: the names, each tag, then each metadata
// value in the map's order (the qref is not one of them).
QStringList searchTexts(const ItemListEntry& entry) {
    QStringList texts{entry.itemName(), entry.kind(), entry.author(), entry.username()};
    texts.append(entry.tags());
    for (const auto& [key, value] : entry.metadata()) {
        texts.append(value);
    }
    return texts;
}

}  // namespace

std::optional<DateTime> listEntryTime(const ItemListEntry& entry) {
    return entry.modifiedAt() ? entry.modifiedAt() : entry.createdAt();
}

QList<ItemListEntry> sortItemEntries(QList<ItemListEntry> entries) {
    const DateTime untimed = DateTime::local(1970, 1, 1);
    std::stable_sort(entries.begin(), entries.end(),
                     [&untimed](const ItemListEntry& a, const ItemListEntry& b) {
                         const DateTime ta = listEntryTime(a).value_or(untimed);
                         const DateTime tb = listEntryTime(b).value_or(untimed);
                         if (!ta.isAtSameMomentAs(tb)) {
                             return ta.isAfter(tb);
                         }
                         return a.itemName() < b.itemName();
                     });
    return entries;
}

bool matchesEveryChip(const QStringList& texts, const QStringList& chips) {
    const QString text = texts.join(u' ').toLower();
    return std::all_of(chips.begin(), chips.end(),
                       [&text](const QString& chip) { return text.contains(chip.toLower()); });
}

QList<ItemListEntry> filterItemEntries(const QList<ItemListEntry>& entries,
                                       const MediaFilters& filters, const QStringList& chips,
                                       const DateTime& now) {
    const bool byDate = hasDateFilter(filters);
    if (!byDate && chips.isEmpty()) {
        return entries;
    }
    const DateBounds bounds = DateBounds::at(now);
    QList<ItemListEntry> kept;
    for (const ItemListEntry& entry : entries) {
        if (byDate) {
            const std::optional<DateTime> time = listEntryTime(entry);
            if (!time || !passesDateFilters(*time, filters, bounds)) {
                continue;
            }
        }
        if (!chips.isEmpty() && !matchesEveryChip(searchTexts(entry), chips)) {
            continue;
        }
        kept.append(entry);
    }
    return kept;
}

}  // namespace quovex::app
