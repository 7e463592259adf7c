#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/providers/paged_items_state.h"
#include "platform/async/clock.h"
#include "platform/async/shared_future.h"
#include "platform/state/state.h"
#include "sdk/src/models/revision.h"

namespace quovex::app {

// The grid's listing of the selected project's root or of the selected space.
// It reloads by itself when the project, the space path, the include-
// deprecated setting or the refresh trigger changes, and publishes the rows
// in chunks of 200 so that the grid fills while a large listing converts.
//
// Every load belongs to the generation that was current when it started; a
// newer loadFirstPage (or clearing the project) makes it stale, and stale
// work publishes nothing and changes none of the bookkeeping below.
class PagedItemsNotifier : public platform::state::Notifier<PagedItemsState> {
  public:
    // Expansion requests queued or running at most, of rows in view and of
    // rows the chips hide each; more are dropped.
    static constexpr int MOST_PENDING_DETAILS = 12;

    PagedItemsNotifier() = default;
    ~PagedItemsNotifier() override;

    // Registers the listeners; loads nothing by itself.
    PagedItemsState build() override;

    // Starts a new generation and lists from scratch.
    QCoro::Task<void> loadFirstPage();
    // Lists once more, in the current generation and behind the rows there
    // are, when not loading and more may come (before the first load only:
    // every load ends with hasMore false).
    QCoro::Task<void> loadNextPage();

    // Clip expansion is defined in a file of its own; its operations are
    // declared here.
    //
    // Queues the expansion of the row with this id into the clips of its
    // newest revisions (at most 30, then a load-more row); completes when that
    // request has ended, at once when nothing was queued. A revision row
    // whose artifacts could not be read is asked for them again. Rows in
    // view go ahead of the hidden rows queued by the chips, whose clips are
    // published in batches.
    QCoro::Task<void> fetchDetails(QString itemId);
    // Expansions asked for rows in view that have not ended yet; the hidden
    // rows the chips queue are not counted, so they never hold up the view.
    int pendingInView() const;
    // The same for a row whose expansion failed, asked for by the user: now,
    // without waiting out the pause after the failure.
    QCoro::Task<void> retryDetails(QString itemId);
    // A displayable version of an item's tile (itself when it has a thumbnail
    // or is a video), found without changing the listing; none when it has
    // none. Fails when its revisions or artifacts cannot be read.
    QCoro::Task<std::optional<MediaItem>> fetchPreviewForItem(MediaItem item);

    // Which load the rows are of: changes with every load from scratch and
    // when the project is cleared, never while rows are appended or expanded.
    int generation() const { return _generation; }

  private:
    // The steps of clip expansion, in paged_items_details.cpp.
    struct Details;
    // Expansions not yet published, the row index and the chain of rows in
    // view; made on first use, in paged_items_details.cpp.
    struct Expansions;
    std::shared_ptr<Expansions> _expansions;
    QCoro::Task<void> _fetchDetailsInternal(QString itemId, int generation);
    void _schedulePendingDetailsNotify();

    // Rows the search chips hide while their clips are unknown are never
    // built as tiles, so nothing in view asks for their expansion: they are
    // expanded from here, in listing order, under the same limits and waits.
    // In paged_items_hidden.cpp.
    struct Hidden;
    // Looks at the rows from `from` on for ones the chips hide, on the chip
    // filter thread; they are queued when it is done, unless the chips or
    // the load changed meanwhile.
    void _noteHiddenRows(qsizetype from);
    // Queues hidden rows while the pending count allows.
    void _expandHiddenRows();

    // A new generation with empty expansion bookkeeping.
    void startGeneration();
    // The row index lets go of the listing it was made for, so that a listing
    // dropped for a new one is not last held, and so freed, here.
    void _forgetRowPositions();
    bool isClientOfListing(const std::shared_ptr<sdk::QuovexClient>& client) const;
    QCoro::Task<void> _loadPage(int generation);
    QCoro::Task<void> listPage(int generation);
    void publishEmpty(int generation);
    // Whether the notifier still exists and `generation` is the current one.
    // Safe after any suspension: `alive` is checked before `this` is touched.
    bool isCurrent(const std::shared_ptr<bool>& alive, int generation) const {
        return *alive && _generation == generation;
    }

    int _generation = 0;
    // The list view lists the space itself: this listing waits for the grid.
    bool _deferredForList = false;
    // The client the current listing was asked with (compared, never used):
    // a client that arrives later, or replaces it, lists again.
    std::weak_ptr<sdk::QuovexClient> _clientOfListing;
    // Clip expansion's bookkeeping; startGeneration resets it.
    QSet<QString> _detailsInFlight;
    QSet<QString> _detailsDone;
    // Expansions that failed wait before they are tried again, so a broken
    // item in view cannot flood the service: row id -> when and how long.
    struct RetryWait {
        qint64 notBeforeMs = 0;
        qint64 delayMs = 0;
    };
    QHash<QString, RetryWait> _detailsRetry;
    platform::SharedFuture<void> _detailsChain = platform::SharedFuture<void>::ready();
    int _pendingDetails = 0;
    bool _pendingNotifyScheduled = false;
    // Item qref text -> its revisions as expansion uses them.
    QHash<QString, std::vector<sdk::Revision>> _revisionsCache;
    // Ids of hidden rows still to be queued, and of those waiting out a failure.
    std::deque<QString> _hiddenToExpand;
    QSet<QString> _hiddenQueued;
    QList<QString> _hiddenWaiting;
    platform::Timer _hiddenRetryTimer;
    // Changes with the chips and the load: a look at the rows asked for
    // before queues nothing.
    int _hiddenLook = 0;

    // Cleared when the notifier goes; coroutines check it after each suspension.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

inline const auto pagedItemsProvider =
    platform::state::NotifierProvider<PagedItemsNotifier, PagedItemsState>("pagedItemsProvider");

}  // namespace quovex::app
