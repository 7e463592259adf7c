// Expansion of the rows the search chips hide for want of their clips.
#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include "app/providers/media_filtering.h"
#include "app/providers/paged_items_provider.h"
#include "app/providers/search_providers.h"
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
    const QStringList chips = ref().read(searchChipsProvider);
    if (chips.isEmpty()) {
        return;
    }
    GrowingMediaFilter& filter = *ref().read(growingMediaFilterProvider);
    const auto& rows = state().items();
    const auto& tiles = state().mediaItems();
    for (qsizetype i = std::max<qsizetype>(0, from); i < rows.size(); ++i) {
        if (Hidden::hiddenForWantOfDetails(rows[i], tiles[i], chips, filter)) {
            _hiddenToExpand.push_back(tiles[i].id());
        }
    }
    _expandHiddenRows();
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
