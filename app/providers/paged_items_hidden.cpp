// Expansion of the rows the search chips hide for want of their clips.
#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include "app/providers/chip_filter_thread.h"
#include "app/providers/media_filtering.h"
#include "app/providers/paged_items_provider.h"
#include "app/providers/search_providers.h"
#include "platform/async/background_worker.h"
#include "platform/state/clock_provider.h"

namespace quovex::app {

struct PagedItemsNotifier::Hidden {
    // An item row not expanded yet whose tile the chips leave out: only its
    // clips can tell whether it matches. The grid's filter asks the same of
    // the same tiles and keeps their texts.
    static bool hiddenForWantOfDetails(const QuovexArtifactData& row, const MediaItem& tile,
                                       const QStringList& chips, GrowingMediaFilter& filter) {
        return !row.revision() && !row.isLoadMore() &&
               row.item().kind().compare(u"bundle", Qt::CaseInsensitive) != 0 &&
               !filter.passesChips(tile, chips);
    }

    // On the chip filter thread: the ids of the rows from `from` on that the
    // chips hide for want of their clips, in listing order.
    static QStringList hiddenIds(std::shared_ptr<GrowingMediaFilter> filter,
                                 GrowingList<QuovexArtifactData> rows, GrowingList<MediaItem> tiles,
                                 qsizetype from, QStringList chips) {
        QStringList ids;
        for (qsizetype i = std::max<qsizetype>(0, from); i < rows.size(); ++i) {
            if (hiddenForWantOfDetails(rows[i], tiles[i], chips, *filter)) {
                ids.append(tiles[i].id());
            }
        }
        return ids;
    }

    static QCoro::Task<void> look(PagedItemsNotifier& n, std::shared_ptr<bool> alive, int look,
                                  std::shared_ptr<GrowingMediaFilter> filter,
                                  GrowingList<QuovexArtifactData> rows,
                                  GrowingList<MediaItem> tiles, qsizetype from, QStringList chips) {
        const QStringList ids = co_await platform::runInBackground(
            chipFilterThread(), &Hidden::hiddenIds, std::move(filter), std::move(rows),
            std::move(tiles), from, std::move(chips));
        if (!*alive || n._hiddenLook != look) {
            co_return;
        }
        for (const QString& id : ids) {
            n._hiddenToExpand.push_back(id);
        }
        n._expandHiddenRows();
    }

    static void retryLater(PagedItemsNotifier& n, qint64 nowMs) {
        if (n._hiddenWaiting.isEmpty() || n._hiddenRetryTimer.isActive()) {
            return;
        }
        qint64 soonest = std::numeric_limits<qint64>::max();
        for (const QString& id : n._hiddenWaiting) {
            if (const auto wait = n._detailsRetry.constFind(id);
                wait != n._detailsRetry.constEnd()) {
                soonest = std::min(soonest, wait->notBeforeMs);
            } else {
                soonest = nowMs;
            }
        }
        platform::Clock* clock = n.ref().read(platform::state::clockProvider);
        n._hiddenRetryTimer = clock->singleShot(
            std::chrono::milliseconds(std::max<qint64>(0, soonest - nowMs)), [&n] {
                for (const QString& id : std::exchange(n._hiddenWaiting, {})) {
                    n._hiddenToExpand.push_back(id);
                }
                n._expandHiddenRows();
            });
    }
};

void PagedItemsNotifier::_noteHiddenRows(qsizetype from) {
    QStringList chips = ref().read(searchChipsProvider);
    if (chips.isEmpty()) {
        return;
    }
    if (from >= state().items().size()) {
        _expandHiddenRows();
        return;
    }
    // Looks run on the one chip filter thread in the order asked, so the
    // rows are queued in listing order. The task runs on by itself.
    Hidden::look(*this, alive_, _hiddenLook, ref().read(growingMediaFilterProvider),
                 state().items(), state().mediaItems(), from, std::move(chips));
}

void PagedItemsNotifier::_expandHiddenRows() {
    const qint64 nowMs = ref().read(platform::state::clockProvider)->monotonicMs();
    while (!_hiddenToExpand.empty() && _pendingDetails < MOST_PENDING_DETAILS) {
        const QString id = _hiddenToExpand.front();
        _hiddenToExpand.pop_front();
        if (_detailsInFlight.contains(id) || _detailsDone.contains(id)) {
            continue;
        }
        if (const auto wait = _detailsRetry.constFind(id);
            wait != _detailsRetry.constEnd() && nowMs < wait->notBeforeMs) {
            _hiddenWaiting.append(id);
            continue;
        }
        // The request runs on by itself; its end queues the next hidden row.
        _hiddenQueued.insert(id);
        fetchDetails(id);
    }
    Hidden::retryLater(*this, nowMs);
}

}  // namespace quovex::app
