/*
 * Keeps the paged item listing in step with the selected project, space path, client, deprecated
 * switch and search chips. build() registers listeners that schedule a fresh load or clear the
 * listing, and each load goes loadFirstPage, then _loadPage, then listPage. listPage resolves the
 * project, fetches the items and streams them through a ListingFeed in chunks, appending rows and
 * tiles to state and scanning each new chunk for chip-hidden rows. _generation, bumped by
 * startGeneration, and the shared alive_ flag let every awaited step find out that a newer load or
 * the notifier's destruction has made its result stale.
 */
#include "app/providers/paged_items_provider.h"

#include <algorithm>

#include "app/core/perf/perf_logger.h"
#include "app/core/utils/failure_reason.h"
#include "app/providers/client_provider.h"
#include "app/providers/include_deprecated_compat.h"
#include "app/providers/list_view_shown_provider.h"
#include "app/providers/listing_release.h"
#include "app/providers/paged_items_conversion.h"
#include "app/providers/projects_provider.h"
#include "app/providers/refresh_trigger_provider.h"
#include "app/providers/search_providers.h"
#include "app/providers/selection_providers.h"
#include "app/providers/settings_provider.h"
#include "platform/async/background_worker.h"
#include "platform/async/error_text.h"
#include "platform/async/event_loop.h"
#include "platform/log/debug_log.h"
#include "sdk/src/unary_call.h"

namespace quovex::app {

namespace {

using platform::state::Ref;
using sdk::Item;
using sdk::Project;
using sdk::QuovexClient;

}  // namespace

// Clearing the shared flag tells microtasks and coroutines that captured alive_ to stop touching
// this notifier.
PagedItemsNotifier::~PagedItemsNotifier() {
    *alive_ = false;
}

PagedItemsState PagedItemsNotifier::build() {
    Ref& ref = this->ref();
    // Each firing schedules its own load. Any later load starts a new generation, so the pages of
    // an earlier one are dropped rather than mixed in.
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
            // With a project named, reload only on a real change. A first notification has no
            // previous value, which counts as nullopt, so choosing "a" at first loads, while "a"
            // followed by "a" does not.
            if (next && !next->isEmpty()) {
                const std::optional<QString> before = previous ? *previous : std::nullopt;
                if (before != next) {
                    loadSoon();
                }
                return;
            }
            // No project or an empty name: instead of loading, clear the listing and hand the old
            // rows to releaseListing.
            platform::scheduleMicrotask([this, alive] {
                if (*alive) {
                    // Loads of the project left behind must not publish.
                    startGeneration();
                    GrowingList<QuovexArtifactData> rows = state().items();
                    GrowingList<MediaItem> tiles = state().mediaItems();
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
                   // Skip while the client is still loading, when there is no value (an error),
                   // and when the client is the very one the current listing came from.
                   if (next.isLoading() || !client || isClientOfListing(*client)) {
                       return;
                   }
                   const std::optional<QString> name =
                       this->ref().read(selectedProjectNameProvider);
                   // Without a selected project there is nothing to relist, so a new client alone
                   // does not start a load.
                   if (name && !name->isEmpty()) {
                       loadSoon();
                   }
               });
    ref.listen(listViewShownProvider, [this, loadSoon](const auto&, bool listShown) {
        // A load skipped while the list view was shown runs once the list is hidden.
        if (!listShown && _deferredForList) {
            loadSoon();
        }
    });
    // Bumping _hiddenLook makes any background look still running discard its ids. The queues and
    // retry timer are emptied, and the whole listing is rescanned against the new chips.
    ref.listen(searchChipsProvider, [this](const auto&, const QStringList&) {
        ++_hiddenLook;
        _hiddenToExpand.clear();
        _hiddenWaiting.clear();
        _hiddenRetryTimer.cancel();
        _noteHiddenRows(0);
    });
    ref.listen(selectedSpacePathProvider,
               [loadSoon](const std::optional<QStringList>& previous, const QStringList& next) {
                   // Reload on the first value, or when the path differs from the previous one by
                   // identical().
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
    // Everything bookkept for the old listing goes: details in flight, done, retries, cached
    // revisions, hidden-row queues and the retry timer. The details chain restarts from a ready
    // future.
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
    ++_hiddenLook;
    _forgetRowPositions();
}

QCoro::Task<void> PagedItemsNotifier::loadFirstPage() {
    startGeneration();
    // With the list view shown and a space path chosen, the listing is not fetched at all. State
    // is cleared with hasMore false, and the list view's hiding triggers the load later.
    _deferredForList =
        ref().read(listViewShownProvider) && !ref().read(selectedSpacePathProvider).isEmpty();
    if (_deferredForList) {
        GrowingList<QuovexArtifactData> rows = state().items();
        GrowingList<MediaItem> tiles = state().mediaItems();
        setState(PagedItemsState().copyWith({.hasMore = false}));
        releaseListing(std::move(rows), std::move(tiles));
        co_return;
    }
    {
        const auto client = ref().read(quovexClientProvider);
        const std::shared_ptr<sdk::QuovexClient>* current = client.valueOrNull();
        // Records the client this listing uses. It stays null while the client is loading or
        // absent, so any client that arrives later counts as new and triggers a reload.
        _clientOfListing =
            !client.isLoading() && current ? *current : std::shared_ptr<sdk::QuovexClient>();
    }
    // The old lists are taken before setState replaces them, then released after the empty state
    // is published.
    GrowingList<QuovexArtifactData> rows = state().items();
    GrowingList<MediaItem> tiles = state().mediaItems();
    setState(state().copyWith({
        .hasMore = true,
        .isLoading = true,
        .items = GrowingList<QuovexArtifactData>(),
        .mediaItems = GrowingList<MediaItem>(),
        .pendingDetails = 0,
        .loadError = std::optional<QString>(),
        .detailsFailures = QHash<QString, QString>(),
    }));
    releaseListing(std::move(rows), std::move(tiles));
    // The generation is captured now so _loadPage can tell whether this load is still the current
    // one when it resumes.
    const int generation = _generation;
    co_await PerfLogger::timeAsync(QStringLiteral("PagedItems.loadFirstPage"),
                                   [this, generation] { return _loadPage(generation); });
}

QCoro::Task<void> PagedItemsNotifier::loadNextPage() {
    // Refuse to start while a load is running or when no more pages remain.
    if (state().isLoading() || !state().hasMore()) {
        co_return;
    }
    setState(state().copyWith({.isLoading = true, .loadError = std::optional<QString>()}));
    const int generation = _generation;
    co_await PerfLogger::timeAsync(QStringLiteral("PagedItems.loadNextPage"),
                                   [this, generation] { return _loadPage(generation); });
}

void PagedItemsNotifier::publishEmpty(int generation) {
    // A stale load must not overwrite the listing of a newer one.
    if (_generation == generation) {
        setState(state().copyWith({
            .hasMore = false,
            .isLoading = false,
            .items = GrowingList<QuovexArtifactData>(),
            .mediaItems = GrowingList<MediaItem>(),
        }));
    }
}

QCoro::Task<void> PagedItemsNotifier::_loadPage(int generation) {
    // The flag is copied because the coroutine may resume after the notifier is gone.
    const std::shared_ptr<bool> alive = alive_;
    std::exception_ptr failure;
    try {
        co_await listPage(generation);
    } catch (...) {
        failure = std::current_exception();
    }
    // Any failure, including the projects future failing, ends loading with hasMore false and the
    // failure reason. Only the current generation writes it to state.
    if (failure && *alive) {
        // Also when waiting for the project list failed: the listing never
        // stays loading.
        platform::debugLog(QStringLiteral("Failed to load items: ") + platform::errorText(failure));
        if (isCurrent(alive, generation)) {
            setState(state().copyWith(
                {.hasMore = false, .isLoading = false, .loadError = plainFailureReason(failure)}));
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
    // The project list is awaited. A newer load may start during the wait, hence the check that
    // follows.
    const QList<Project> projects = co_await ref.read(projectsProvider.future());
    // A newer load began meanwhile (choosing a project starts several): asking
    // the service for this one would only cost a listing thrown away.
    if (!isCurrent(alive, generation)) {
        co_return;
    }
    // The project is matched by exact name. If none matches, an empty listing is published.
    const auto project = std::find_if(projects.begin(), projects.end(),
                                      [&name](const Project& p) { return p.name() == *name; });
    if (project == projects.end()) {
        publishEmpty(generation);
        co_return;
    }
    const bool includeDeprecated = ref.read(includeDeprecatedProvider);
    const QStringList segments = ref.read(selectedSpacePathProvider);

    std::vector<Item> listed;
    // With no space path, the project's own items are listed. Otherwise an item search runs with a
    // context filter: project "p" and segments ["a","b"] give "p/a/b/".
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
        // The client future may resolve after a newer load has begun.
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
        // Started only to be let go of on the decoder thread.
        ListingFeed::start(std::move(listed), QString(), false, {})->cancel();
        co_return;
    }
    // The feed is given the project name, the deprecated flag and the rows already in state, and
    // yields chunks of rows with their tiles.
    const std::shared_ptr<ListingFeed> feed =
        ListingFeed::start(std::move(listed), project->name(), includeDeprecated, state().items());
    bool last = false;
    while (!last) {
        ListingChunk chunk = co_await feed->next();
        last = chunk.last;
        // A newer load or destruction may happen while waiting for a chunk. The feed is cancelled
        // so it stops decoding.
        if (!isCurrent(alive, generation)) {
            feed->cancel();
            co_return;
        }
        // The count before appending lets _noteHiddenRows scan only the rows this chunk added.
        const qsizetype before = state().items().size();
        // The whole listing comes through one feed, so hasMore stays false. isLoading stays true
        // until the last chunk lands.
        setState(state().copyWith({
            .hasMore = false,
            .isLoading = !last,
            .items = state().items().appended(chunk.rows),
            .mediaItems = state().mediaItems().appended(chunk.tiles),
        }));
        _noteHiddenRows(before);
        if (!last) {
            // A chunk built before it was asked for is there at once: the
            // turn between chunks lets a newer load or a repaint in.
            co_await platform::yieldToEventLoop();
            if (!isCurrent(alive, generation)) {
                feed->cancel();
                co_return;
            }
        }
    }
}

}  // namespace quovex::app
