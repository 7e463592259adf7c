#include "app/providers/list_view_items_provider.h"

#include <QSet>

#include "app/providers/client_provider.h"
#include "app/providers/include_deprecated_compat.h"
#include "app/providers/list_view_conversion.h"
#include "app/providers/list_view_filters.h"
#include "app/providers/navigation_providers.h"
#include "app/providers/paged_items_provider.h"
#include "app/providers/refresh_trigger_provider.h"
#include "app/providers/search_providers.h"
#include "app/providers/settings_provider.h"
#include "platform/async/error_text.h"
#include "platform/log/debug_log.h"
#include "platform/state/clock_provider.h"

namespace quovex::app::detail {

namespace {

using platform::state::Ref;

// One entry per item, from its first row in the grid's order.
QList<ItemListEntry> entriesOfListing(const PagedItemsState& listing) {
    QSet<QString> seen;
    QList<ItemListEntry> entries;
    for (const QuovexArtifactData& row : listing.items()) {
        const QString qref = row.item().qref().uri();
        if (seen.contains(qref)) {
            continue;
        }
        seen.insert(qref);
        entries.append(itemEntryFromRow(row));
    }
    return entries;
}

QCoro::Task<QList<ItemListEntry>> searchEntries(Ref& ref, QString projectName,
                                                QStringList segments) {
    const std::shared_ptr<sdk::QuovexClient> client =
        co_await ref.watch(quovexClientProvider.future());
    if (!client) {
        co_return QList<ItemListEntry>();
    }
    const bool includeDeprecated = ref.watch(includeDeprecatedProvider);
    const QString contextFilter =
        projectName + QLatin1Char('/') + segments.join(u'/') + QLatin1Char('/');
    const sdk::PagedList<quovex::ItemResponse> records =
        co_await _itemSearchCompat(client, contextFilter, includeDeprecated);
    QList<ItemListEntry> entries;
    for (const quovex::ItemResponse& record : records) {
        std::optional<sdk::Item> valid;
        try {
            valid.emplace(record, client);
        } catch (const sdk::QrefValidationError& error) {
            // One bad row costs only itself.
            platform::debugLog(QStringLiteral("Skipped an item of the list: ") +
                               error.message().simplified().left(300));
            continue;
        }
        const sdk::Item& item = *valid;
        if (item.projectName() != projectName || (item.deprecated() && !includeDeprecated)) {
            continue;
        }
        entries.append(itemEntryFromSearch(item, record));
    }
    co_return entries;
}

}  // namespace

QCoro::Task<QList<ItemListEntry>> evaluateItemsList(Ref& ref) {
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
    QList<ItemListEntry> entries;
    if (segments.isEmpty()) {
        entries = entriesOfListing(ref.watch(pagedItemsProvider));
    } else {
        try {
            entries = co_await searchEntries(ref, project->name(), segments);
        } catch (...) {
            platform::debugLog(QStringLiteral("Failed to search items: ") +
                               platform::errorText(std::current_exception()));
            co_return QList<ItemListEntry>();
        }
    }
    co_return filterItemEntries(sortItemEntries(std::move(entries)), filters, chips,
                                DateTime::fromMillisecondsSinceEpoch(clock->nowMs()));
}

}  // namespace quovex::app::detail
