#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "app/core/utils/date_time.h"
#include "app/models/list_view_models.h"
#include "app/models/media_filter_type.h"

namespace quovex::app {

// The time the list shows and sorts by: modifiedAt, else createdAt.
std::optional<DateTime> listEntryTime(const ItemListEntry& entry);

// Newest first; an entry without any time counts as 1 January 1970, local
// time; equal times by item name in code-unit order (B before a).
QList<ItemListEntry> sortItemEntries(QList<ItemListEntry> entries);

// The entries that pass the date filters and every chip, in their order.
// "today" and "week" are measured from `now` and drop entries without any
// time; "images" and "videos" do nothing here.
QList<ItemListEntry> filterItemEntries(const QList<ItemListEntry>& entries,
                                       const MediaFilters& filters, const QStringList& chips,
                                       const DateTime& now);

// Whether every chip occurs in the texts joined with one space, both sides
// in lower case.
bool matchesEveryChip(const QStringList& texts, const QStringList& chips);

}  // namespace quovex::app
