#include "app/providers/list_view_items_provider.h"

#include <QFuture>
#include <QHash>
#include <QSet>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "app/providers/client_provider.h"
#include "app/providers/include_deprecated_compat.h"
#include "app/providers/list_view_conversion.h"
#include "app/providers/list_view_filters.h"
#include "app/providers/listing_release.h"
#include "app/providers/navigation_providers.h"
#include "app/providers/paged_items_provider.h"
#include "app/providers/refresh_trigger_provider.h"
#include "app/providers/search_providers.h"
#include "app/providers/settings_provider.h"
#include "platform/async/background_worker.h"
#include "platform/async/error_text.h"
#include "platform/log/debug_log.h"
#include "platform/state/clock_provider.h"

namespace quovex::app::detail {

namespace {

using platform::state::Ref;

// Per item qref, the entry of the last root row that carried a revision.
// A reload of the grid's listing is not expanded while the grid is hidden;
// the rows keep what they showed until their item is expanded again.
using KnownRevisions = QHash<QString, ItemListEntry>;
const auto knownRootRevisionsProvider = platform::state::Provider<std::shared_ptr<KnownRevisions>>(
    [](Ref&) { return std::make_shared<KnownRevisions>(); }, "knownRootRevisionsProvider");

// What the list takes of the grid's listing: one entry per item, from its
// first row in the grid's order, sorted and filtered, and the entries of the
// rows that carried a revision.
struct ListedEntries {
    QList<ItemListEntry> entries;
    KnownRevisions known;
};

// Run on a worker (a listing can hold 100,000 rows); `known` is its own copy.
ListedEntries entriesOfListing(GrowingList<QuovexArtifactData> rows, KnownRevisions known,
                               MediaFilters filters, QStringList chips, DateTime now) {
    QSet<QString> seen;
    ListedEntries out;
    out.entries.reserve(rows.size());
    for (const QuovexArtifactData& row : rows) {
        const QString qref = row.item().qref().uri();
        if (seen.contains(qref)) {
            continue;
        }
        seen.insert(qref);
        if (row.revision()) {
            ItemListEntry entry = itemEntryFromRow(row);
            out.known.insert(qref, entry);
            out.entries.append(std::move(entry));
            continue;
        }
        const auto last = known.constFind(qref);
        out.entries.append(last == known.cend() ? itemEntryFromRow(row)
                                                : itemEntryFromRow(row, *last));
    }
    out.entries = filterItemEntries(sortItemEntries(std::move(out.entries)), filters, chips, now);
    // Merged here: a table of 100,000 entries is not copied on the UI thread.
    known.insert(out.known);
    out.known = std::move(known);
    return out;
}

// The grid's listing as the list follows it. While it arrives in chunks the
// list takes it at each doubling (and at its end), so that a listing of
// 100,000 rows is converted a few times, not once per chunk.
struct ListingMark {
    bool loading = false;
    qsizetype step = 0;
    GrowingList<QuovexArtifactData> rows;
    friend bool operator==(const ListingMark& a, const ListingMark& b) {
        return a.loading == b.loading &&
               (a.loading ? a.step == b.step : a.rows.isSharedWith(b.rows));
    }
};

ListingMark markOf(const PagedItemsState& listing) {
    ListingMark mark{.loading = listing.isLoading()};
    if (mark.loading) {
        for (qsizetype size = listing.items().size(); size > 0; size /= 2) {
            ++mark.step;
        }
    } else {
        mark.rows = listing.items();
    }
    return mark;
}

QCoro::Task<QList<ItemListEntry>> listingEntries(Ref& ref, MediaFilters filters, QStringList chips,
                                                 DateTime now) {
    ref.watch(pagedItemsProvider.select(&markOf));
    const std::shared_ptr<KnownRevisions> known = ref.read(knownRootRevisionsProvider);
    ListedEntries listed = co_await platform::runInBackground(
        entriesOfListing, ref.read(pagedItemsProvider).items(), *known, filters, chips, now);
    releaseEntries(std::exchange(*known, std::move(listed.known)));
    co_return std::move(listed.entries);
}

// The entries of a space's search, converted, sorted and filtered: run on a
// worker, since a space can hold 100,000 items. Items are made without a
// client (the entries keep none), and the rows that fail validation are
// named for the log.
struct SearchedEntries {
    QList<ItemListEntry> entries;
    QStringList skipped;
};

// The records from `first` to `last` that belong to the project, as entries.
SearchedEntries convertRecords(const std::vector<quovex::ItemResponse>& records, std::size_t first,
                               std::size_t last, const QString& projectName,
                               bool includeDeprecated) {
    SearchedEntries out;
    out.entries.reserve(qsizetype(last - first));
    for (std::size_t i = first; i < last; ++i) {
        const quovex::ItemResponse& record = records[i];
        std::optional<sdk::Item> valid;
        try {
            valid.emplace(record, nullptr);
        } catch (const sdk::QrefValidationError& error) {
            // One bad row costs only itself.
            out.skipped.append(error.message().simplified().left(300));
            continue;
        }
        const sdk::Item& item = *valid;
        if (item.projectName() != projectName || (item.deprecated() && !includeDeprecated)) {
            continue;
        }
        out.entries.append(itemEntryFromSearch(item, record));
    }
    return out;
}

// Records converted per pool thread at least: a large answer is split
// between threads, so that its first rows are not a single thread's wait.
constexpr std::size_t RECORDS_PER_PART = 20000;
constexpr int MOST_PARTS = 4;

SearchedEntries entriesOfSearch(std::vector<quovex::ItemResponse> records, QString projectName,
                                bool includeDeprecated, MediaFilters filters, QStringList chips,
                                DateTime now) {
    const auto shared =
        std::make_shared<const std::vector<quovex::ItemResponse>>(std::move(records));
    const std::size_t count = shared->size();
    const int parts = int(std::clamp<std::size_t>(
        count / RECORDS_PER_PART, 1,
        std::size_t(std::clamp(QThread::idealThreadCount(), 1, MOST_PARTS))));
    const std::size_t step = (count + std::size_t(parts) - 1) / std::size_t(parts);
    std::vector<QFuture<SearchedEntries>> others;
    for (int k = 1; k < parts; ++k) {
        const std::size_t first = std::min(count, std::size_t(k) * step);
        const std::size_t last = std::min(count, first + step);
        others.push_back(QtConcurrent::run([shared, first, last, projectName, includeDeprecated] {
            return convertRecords(*shared, first, last, projectName, includeDeprecated);
        }));
    }
    SearchedEntries out =
        convertRecords(*shared, 0, std::min(count, step), projectName, includeDeprecated);
    for (QFuture<SearchedEntries>& other : others) {
        SearchedEntries part = other.takeResult();
        out.entries.append(std::move(part.entries));
        out.skipped.append(std::move(part.skipped));
    }
    out.entries = filterItemEntries(sortItemEntries(std::move(out.entries)), filters, chips, now);
    return out;
}

QCoro::Task<QList<ItemListEntry>> searchEntries(Ref& ref, QString projectName, QStringList segments,
                                                MediaFilters filters, QStringList chips,
                                                DateTime now) {
    const std::shared_ptr<sdk::QuovexClient> client =
        co_await ref.watch(quovexClientProvider.future());
    if (!client) {
        co_return QList<ItemListEntry>();
    }
    const bool includeDeprecated = ref.watch(includeDeprecatedProvider);
    const QString contextFilter =
        projectName + QLatin1Char('/') + segments.join(u'/') + QLatin1Char('/');
    sdk::PagedList<quovex::ItemResponse> records =
        co_await _itemSearchCompat(client, contextFilter, includeDeprecated);
    SearchedEntries searched =
        co_await platform::runInBackground(entriesOfSearch, std::move(records.items), projectName,
                                           includeDeprecated, filters, chips, now);
    for (const QString& skipped : std::as_const(searched.skipped)) {
        platform::debugLog(QStringLiteral("Skipped an item of the list: ") + skipped);
    }
    co_return std::move(searched.entries);
}

// The list last given, kept so that the copy of it that goes last, once a
// new one replaces it, goes on the decoder thread.
const auto lastItemsListProvider = platform::state::Provider<std::shared_ptr<QList<ItemListEntry>>>(
    [](Ref&) { return std::make_shared<QList<ItemListEntry>>(); }, "lastItemsListProvider");

QCoro::Task<QList<ItemListEntry>> itemsList(Ref& ref) {
    ref.watch(quovexRefreshTriggerProvider);
    const QStringList segments = ref.watch(selectedSpacePathProvider);
    const MediaFilters filters = ref.watch(mediaFiltersProvider);
    const QStringList chips = ref.watch(searchChipsProvider);
    const platform::Clock* clock = ref.watch(platform::state::clockProvider);
    const std::optional<sdk::Project> project =
        co_await ref.watch(selectedProjectProvider.future());
    if (!project) {
        co_return QList<ItemListEntry>();
    }
    const DateTime now = DateTime::fromMillisecondsSinceEpoch(clock->nowMs());
    if (segments.isEmpty()) {
        co_return co_await listingEntries(ref, filters, chips, now);
    }
    try {
        co_return co_await searchEntries(ref, project->name(), segments, filters, chips, now);
    } catch (...) {
        // The failure is this provider's, so that the list can say what
        // could not be read instead of showing an empty space.
        platform::debugLog(QStringLiteral("Failed to search items: ") +
                           platform::errorText(std::current_exception()));
        throw;
    }
}

}  // namespace

QCoro::Task<QList<ItemListEntry>> evaluateItemsList(Ref& ref) {
    const std::shared_ptr<QList<ItemListEntry>> last = ref.read(lastItemsListProvider);
    QList<ItemListEntry> entries = co_await itemsList(ref);
    releaseEntries(std::exchange(*last, entries));
    co_return entries;
}

}  // namespace quovex::app::detail
