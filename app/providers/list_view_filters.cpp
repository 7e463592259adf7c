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

// The entries' texts by qref, kept between the passes of the thread's list
// (the UI thread's): the list's entries are made anew for every pass, from
// the same texts.
KeptSearchTexts<QString, QStringList>& keptTexts() {
    thread_local KeptSearchTexts<QString, QStringList> texts;
    return texts;
}

// Whether every chip, in lower case, occurs in the lower-case text.
bool hasEveryChip(QStringView text, const QStringList& chips) {
    return std::all_of(chips.begin(), chips.end(),
                       [text](const QString& chip) { return text.contains(chip.toLower()); });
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
    return hasEveryChip(texts.join(u' ').toLower(), chips);
}

QList<ItemListEntry> filterItemEntries(const QList<ItemListEntry>& entries,
                                       const MediaFilters& filters, const QStringList& chips,
                                       const DateTime& now) {
    const bool byDate = hasDateFilter(filters);
    KeptSearchTexts<QString, QStringList>& texts = keptTexts();
    if (chips.isEmpty()) {
        texts = {};
    }
    if (!byDate && chips.isEmpty()) {
        return entries;
    }
    const DateBounds bounds = DateBounds::at(now);
    QString buffer;
    texts.startPass();
    QList<ItemListEntry> kept;
    for (const ItemListEntry& entry : entries) {
        if (byDate) {
            const std::optional<DateTime> time = listEntryTime(entry);
            if (!time || !passesDateFilters(*time, filters, bounds)) {
                continue;
            }
        }
        if (!chips.isEmpty()) {
            const QStringList sources = searchTexts(entry);
            const QStringView text =
                texts.of(entry.qref(), sources, buffer, [&sources](QString& out) {
                    out = sources.join(u' ');
                    toLowerInPlace(out);
                });
            if (!hasEveryChip(text, chips)) {
                continue;
            }
        }
        kept.append(entry);
    }
    texts.endPass();
    return kept;
}

}  // namespace quovex::app
