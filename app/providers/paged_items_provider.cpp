#include "app/providers/paged_items_provider.h"

#include <algorithm>
#include <numeric>

#include "app/core/perf/perf_logger.h"
#include "app/core/utils/date_time.h"
#include "app/providers/client_provider.h"
#include "app/providers/include_deprecated_compat.h"
#include "app/providers/list_view_shown_provider.h"
#include "app/providers/listing_release.h"
#include "app/providers/projects_provider.h"
#include "app/providers/refresh_trigger_provider.h"
#include "app/providers/search_providers.h"
#include "app/providers/selection_providers.h"
#include "app/providers/settings_provider.h"
#include "platform/async/error_text.h"
#include "platform/async/event_loop.h"
#include "platform/log/debug_log.h"

namespace quovex::app {

namespace {

using platform::state::Ref;
using sdk::Item;
using sdk::Project;
using sdk::QuovexClient;

constexpr qsizetype CHUNK_SIZE = 200;
constexpr std::size_t MOST_ITEMS_SORTED = 2500;

qint64 creationMs(const Item& item) {
    if (!item.createdAt()) {
        return 0;
    }
    const std::optional<DateTime> parsed = DateTime::tryParse(*item.createdAt());
    return parsed ? parsed->millisecondsSinceEpoch() : 0;
}

// Positions of `items`, newest first (items without a readable time last).
std::vector<std::size_t> newestFirst(const std::vector<Item>& items) {
    std::vector<qint64> keys;
    keys.reserve(items.size());
    for (const Item& item : items) {
        keys.push_back(creationMs(item));
    }
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&keys](std::size_t a, std::size_t b) { return keys[a] > keys[b]; });
    return order;
}

template <class T>
QList<T> joined(const QList<T>& head, const QList<T>& tail) {
    QList<T> all;
    all.reserve(head.size() + tail.size());
    all.append(head);
    all.append(tail);
    return all;
}

}  // namespace

PagedItemsNotifier::~PagedItemsNotifier() {
    *alive_ = false;
}

PagedItemsState PagedItemsNotifier::build() {
    Ref& ref = this->ref();
    auto loadSoon = [this, alive = alive_] {
        platform::scheduleMicrotask([this, alive] {
            if (*alive) {
                loadFirstPage();
            }
        });
    };
    ref.listen(quovexRefreshTriggerProvider, [loadSoon](const auto&, const auto&) { loadSoon(); });
    ref.listen(includeDeprecatedProvider, [loadSoon](const auto&, const auto&) { loadSoon(); });
    ref.listen(
        selectedProjectNameProvider,
        [this, loadSoon, alive = alive_](const std::optional<std::optional<QString>>& previous,
                                         const std::optional<QString>& next) {
            if (next && !next->isEmpty()) {
                const std::optional<QString> before = previous ? *previous : std::nullopt;
                if (before != next) {
                    loadSoon();
                }
                return;
            }
            platform::scheduleMicrotask([this, alive] {
                if (*alive) {
                    // Loads of the project left behind must not publish.
                    startGeneration();
                    QList<QuovexArtifactData> rows = state().items();
                    QList<MediaItem> tiles = state().mediaItems();
                    setState(PagedItemsState());
                    releaseListing(std::move(rows), std::move(tiles));
                }
            });
        });
    // A project chosen before the client existed (names remembered from an
    // earlier run, a sign-in still settling) would otherwise stay listed as
    // empty until the next refresh; a sign-in, a sign-out or another tenant
    // replaces the client, and rows listed by the old one must go with it.
    ref.listen(quovexClientProvider,
               [this, loadSoon](
                   const auto&,
                   const platform::state::AsyncValue<std::shared_ptr<sdk::QuovexClient>>& next) {
                   const std::shared_ptr<sdk::QuovexClient>* client = next.valueOrNull();
                   if (next.isLoading() || !client || isClientOfListing(*client)) {
                       return;
                   }
                   const std::optional<QString> name =
                       this->ref().read(selectedProjectNameProvider);
                   if (name && !name->isEmpty()) {
                       loadSoon();
                   }
               });
    ref.listen(listViewShownProvider, [this, loadSoon](const auto&, bool listShown) {
        if (!listShown && _deferredForList) {
            loadSoon();
        }
    });
    ref.listen(searchChipsProvider, [this](const auto&, const QStringList&) {
        _hiddenToExpand.clear();
        _hiddenWaiting.clear();
        _hiddenRetryTimer.cancel();
        _noteHiddenRows(0);
    });
    ref.listen(selectedSpacePathProvider,
               [loadSoon](const std::optional<QStringList>& previous, const QStringList& next) {
                   if (!previous || !platform::state::identical(*previous, next)) {
                       loadSoon();
                   }
               });
    return PagedItemsState();
}

bool PagedItemsNotifier::isClientOfListing(const std::shared_ptr<sdk::QuovexClient>& client) const {
    // Owner comparison: a new client at a freed one's address is another client.
    return !_clientOfListing.owner_before(client) && !client.owner_before(_clientOfListing);
}

void PagedItemsNotifier::startGeneration() {
    ++_generation;
    _detailsInFlight.clear();
    _detailsDone.clear();
    _detailsRetry.clear();
    _detailsChain = platform::SharedFuture<void>::ready();
    _pendingDetails = 0;
    _pendingNotifyScheduled = false;
    _revisionsCache.clear();
    _hiddenToExpand.clear();
    _hiddenQueued.clear();
    _hiddenWaiting.clear();
    _hiddenRetryTimer.cancel();
}

QCoro::Task<void> PagedItemsNotifier::loadFirstPage() {
    startGeneration();
    _deferredForList =
        ref().read(listViewShownProvider) && !ref().read(selectedSpacePathProvider).isEmpty();
    if (_deferredForList) {
        QList<QuovexArtifactData> rows = state().items();
        QList<MediaItem> tiles = state().mediaItems();
        setState(PagedItemsState().copyWith({.hasMore = false}));
        releaseListing(std::move(rows), std::move(tiles));
        co_return;
    }
    {
        const auto client = ref().read(quovexClientProvider);
        const std::shared_ptr<sdk::QuovexClient>* current = client.valueOrNull();
        _clientOfListing =
            !client.isLoading() && current ? *current : std::shared_ptr<sdk::QuovexClient>();
    }
    QList<QuovexArtifactData> rows = state().items();
    QList<MediaItem> tiles = state().mediaItems();
    setState(state().copyWith({
        .hasMore = true,
        .isLoading = true,
        .items = QList<QuovexArtifactData>(),
        .mediaItems = QList<MediaItem>(),
        .pendingDetails = 0,
        .loadError = std::optional<QString>(),
        .detailsFailures = QHash<QString, QString>(),
    }));
    releaseListing(std::move(rows), std::move(tiles));
    const int generation = _generation;
    co_await PerfLogger::timeAsync(QStringLiteral("PagedItems.loadFirstPage"),
                                   [this, generation] { return _loadPage(generation); });
}

QCoro::Task<void> PagedItemsNotifier::loadNextPage() {
    if (state().isLoading() || !state().hasMore()) {
        co_return;
    }
    setState(state().copyWith({.isLoading = true, .loadError = std::optional<QString>()}));
    const int generation = _generation;
    co_await PerfLogger::timeAsync(QStringLiteral("PagedItems.loadNextPage"),
                                   [this, generation] { return _loadPage(generation); });
}

void PagedItemsNotifier::publishEmpty(int generation) {
    if (_generation == generation) {
        setState(state().copyWith({
            .hasMore = false,
            .isLoading = false,
            .items = QList<QuovexArtifactData>(),
            .mediaItems = QList<MediaItem>(),
        }));
    }
}

QCoro::Task<void> PagedItemsNotifier::_loadPage(int generation) {
    const std::shared_ptr<bool> alive = alive_;
    std::exception_ptr failure;
    try {
        co_await listPage(generation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && *alive) {
        // Also when waiting for the project list failed: the listing never
        // stays loading.
        platform::debugLog(QStringLiteral("Failed to load items: ") + platform::errorText(failure));
        if (isCurrent(alive, generation)) {
            setState(state().copyWith(
                {.hasMore = false, .isLoading = false, .loadError = platform::errorText(failure)}));
        }
    }
}

QCoro::Task<void> PagedItemsNotifier::listPage(int generation) {
    const std::shared_ptr<bool> alive = alive_;
    Ref& ref = this->ref();
    const std::optional<QString> name = ref.read(selectedProjectNameProvider);
    if (!name || name->isEmpty()) {
        publishEmpty(generation);
        co_return;
    }
    const QList<Project> projects = co_await ref.read(projectsProvider.future());
    // A newer load began meanwhile (choosing a project starts several): asking
    // the service for this one would only cost a listing thrown away.
    if (!isCurrent(alive, generation)) {
        co_return;
    }
    const auto project = std::find_if(projects.begin(), projects.end(),
                                      [&name](const Project& p) { return p.name() == *name; });
    if (project == projects.end()) {
        publishEmpty(generation);
        co_return;
    }
    const bool includeDeprecated = ref.read(includeDeprecatedProvider);
    const QStringList segments = ref.read(selectedSpacePathProvider);

    std::vector<Item> listed;
    if (segments.isEmpty()) {
        const Project root = *project;
        listed = (co_await PerfLogger::timeAsync(
                      QStringLiteral("PagedItems._getProjectItemsCompat"),
                      [&root, includeDeprecated] {
                          return includeDeprecatedCompat<sdk::PagedList<Item>>(
                              [&root](bool withDeprecated) {
                                  return root.getItems(QString(), QString(), std::nullopt,
                                                       std::nullopt, withDeprecated);
                              },
                              includeDeprecated);
                      }))
                     .items;
    } else {
        const std::shared_ptr<QuovexClient> client =
            co_await ref.read(quovexClientProvider.future());
        if (!isCurrent(alive, generation)) {
            co_return;
        }
        if (!client) {
            publishEmpty(generation);
            co_return;
        }
        const QString contextFilter =
            project->name() + QLatin1Char('/') + segments.join(u'/') + QLatin1Char('/');
        // Every record becomes an Item bound to this client as the answer is read.
        listed = (co_await PerfLogger::timeAsync(
                      QStringLiteral("PagedItems._itemSearchCompat"),
                      [&client, &contextFilter, includeDeprecated] {
                          return includeDeprecatedCompat<sdk::PagedList<Item>>(
                              [&client, &contextFilter](bool withDeprecated) {
                                  return client->itemSearchItems(contextFilter, QString(),
                                                                 QString(), std::nullopt,
                                                                 std::nullopt, withDeprecated);
                              },
                              includeDeprecated);
                      }))
                     .items;
    }
    if (!isCurrent(alive, generation)) {
        co_return;
    }

    const QString projectName = project->name();
    std::erase_if(listed, [&](const Item& item) {
        return item.projectName() != projectName || (!includeDeprecated && item.deprecated());
    });
    std::vector<std::size_t> order;
    if (listed.size() <= MOST_ITEMS_SORTED) {
        order = newestFirst(listed);
    } else {
        order.resize(listed.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
    }

    QSet<QString> seen;
    for (const QuovexArtifactData& row : state().items()) {
        seen.insert(row.item().qref().uri());
    }
    QList<QuovexArtifactData> rows;
    QList<MediaItem> tiles;
    rows.reserve(CHUNK_SIZE);
    tiles.reserve(CHUNK_SIZE);
    for (const std::size_t position : order) {
        if (!isCurrent(alive, generation)) {
            co_return;
        }
        Item& item = listed[position];
        if (item.kind().toLower() == QLatin1String("bundle")) {
            continue;
        }
        const QString qref = item.qref().uri();
        if (seen.contains(qref)) {
            continue;
        }
        seen.insert(qref);
        QuovexArtifactData row(std::move(item));
        tiles.append(_mediaItemFromArtifactData(row));
        rows.append(std::move(row));
        if (rows.size() == CHUNK_SIZE) {
            const qsizetype before = state().items().size();
            setState(state().copyWith({
                .hasMore = false,
                .isLoading = true,
                .items = joined(state().items(), rows),
                .mediaItems = joined(state().mediaItems(), tiles),
            }));
            _noteHiddenRows(before);
            rows.clear();
            tiles.clear();
            co_await platform::yieldToEventLoop();
        }
    }
    if (isCurrent(alive, generation)) {
        const qsizetype before = state().items().size();
        setState(state().copyWith({
            .hasMore = false,
            .isLoading = false,
            .items = joined(state().items(), rows),
            .mediaItems = joined(state().mediaItems(), tiles),
        }));
        _noteHiddenRows(before);
    }
}

}  // namespace quovex::app
