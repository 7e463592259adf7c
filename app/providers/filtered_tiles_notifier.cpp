/*
 * Publishes the listing's tiles filtered by the quick filters and the search chips, with the chip
 * work done as background passes on the single chip filter thread. build records the latest
 * request in wanted_ and starts a pass only when none is in running_. run awaits the pass and, if
 * the notifier is still alive, calls finished, which publishes the result when its choice still
 * holds and starts another pass when wanted_ has moved on. stop_ cancels a pass whose choice was
 * replaced, and alive_ tells a pass that outlives the notifier not to call back.
 */
#include "app/providers/filtered_tiles_notifier.h"

#include <QThreadPool>

#include <utility>

#include "app/providers/chip_filter_thread.h"
#include "app/providers/paged_items_provider.h"
#include "app/providers/search_providers.h"
#include "platform/async/background_worker.h"
#include "platform/state/clock_provider.h"

namespace quovex::app {

namespace {

// Equal filters and chips match; the instants are compared by their date bounds only when a date
// filter is on, so a clock tick alone does not restart a pass.
bool sameChoice(const MediaFilters& filters, const QStringList& chips, const DateTime& now,
                const MediaFilters& otherFilters, const QStringList& otherChips,
                const DateTime& otherNow) {
    return filters == otherFilters && chips == otherChips &&
           (!hasDateFilter(filters) || DateBounds::at(now) == DateBounds::at(otherNow));
}

std::optional<GrowingList<MediaItem>> filterOnThread(std::shared_ptr<GrowingMediaFilter> filter,
                                                     GrowingList<MediaItem> tiles,
                                                     MediaFilters filters, QStringList chips,
                                                     DateTime now, std::stop_token stop) {
    // A pass cancelled while it waited behind another on the thread returns none without
    // filtering.
    if (stop.stop_requested()) {
        return std::nullopt;
    }
    return filter->filter(tiles, filters, chips, now, stop);
}

}  // namespace

// alive_ keeps a pass that outlives the notifier from calling finished on it; the stop request
// lets that pass end early.
FilteredTilesNotifier::~FilteredTilesNotifier() {
    *alive_ = false;
    stop_.request_stop();
}

GrowingList<MediaItem> FilteredTilesNotifier::build() {
    platform::state::Ref& ref = this->ref();
    const GrowingList<MediaItem> tiles =
        ref.watch(pagedItemsProvider.select(&PagedItemsState::mediaItems));
    const MediaFilters filters = ref.watch(mediaFiltersProvider);
    const QStringList chips = ref.watch(searchChipsProvider);
    const platform::Clock* clock = ref.watch(platform::state::clockProvider);
    const DateTime now = DateTime::fromMillisecondsSinceEpoch(clock->nowMs());
    // No chips or no tiles: any pass is cancelled and forgotten; with no chips the quick filter
    // answers at once, and with chips but no tiles the result is empty.
    if (chips.isEmpty() || tiles.isEmpty()) {
        stop_.request_stop();
        wanted_.reset();
        if (chips.isEmpty()) {
            forgetChipTexts();
            shown_ = quick_.filter(tiles, filters, chips, now);
        } else {
            shown_ = GrowingList<MediaItem>();
        }
        return shown_;
    }
    // A running pass is cancelled only when the choice changed; one over a listing that has merely
    // grown keeps going, and its result is still shown.
    if (!wanted_ ||
        !sameChoice(filters, chips, now, wanted_->filters, wanted_->chips, wanted_->now)) {
        stop_.request_stop();
    }
    chipsWereOn_ = true;
    // The quick filter starts fresh once chips are off again.
    quick_ = GrowingMediaFilter();
    // finished compares this latest request with the pass that ran to decide whether another pass
    // is needed.
    wanted_ =
        Asked{tiles, filters, chips, now, ref.read(pagedItemsProvider.notifier()).generation()};
    if (!running_) {
        startPass();
    }
    return shown_;
}

void FilteredTilesNotifier::startPass() {
    // A fresh stop source is needed because a stopped one stays stopped.
    running_ = wanted_;
    stop_ = std::stop_source();
    // Runs on by itself; it touches this notifier only while it is alive.
    run(*this, alive_, ref().read(growingMediaFilterProvider), *running_, stop_.get_token());
}

QCoro::Task<void> FilteredTilesNotifier::run(FilteredTilesNotifier& self,
                                             std::shared_ptr<bool> alive,
                                             std::shared_ptr<GrowingMediaFilter> filter,
                                             Asked asked, std::stop_token stop) {
    std::optional<GrowingList<MediaItem>> kept = co_await platform::runInBackground(
        chipFilterThread(), filterOnThread, std::move(filter), asked.tiles, asked.filters,
        asked.chips, asked.now, std::move(stop));
    if (*alive) {
        self.finished(asked, std::move(kept));
    }
}

bool FilteredTilesNotifier::stillChosen(const Asked& asked) const {
    platform::state::Ref& ref = this->ref();
    const platform::Clock* clock = ref.read(platform::state::clockProvider);
    // A reload changes the generation, so a result for the old load is not shown even when the
    // choice is the same.
    return ref.read(pagedItemsProvider.notifier()).generation() == asked.generation &&
           sameChoice(ref.read(mediaFiltersProvider), ref.read(searchChipsProvider),
                      DateTime::fromMillisecondsSinceEpoch(clock->nowMs()), asked.filters,
                      asked.chips, asked.now);
}

void FilteredTilesNotifier::finished(const Asked& asked,
                                     std::optional<GrowingList<MediaItem>> kept) {
    running_.reset();
    // Read afresh: a change of the chips may not have rebuilt this notifier yet.
    if (kept && stillChosen(asked)) {
        shown_ = std::move(*kept);
        setState(shown_);
    }
    // Another pass is skipped only when this one finished and wanted_ shares its tile list with
    // the pass's tiles, for the same load and choice; a cancelled pass or a grown listing leads to
    // another.
    const bool upToDate = kept && wanted_ && wanted_->tiles.isSharedWith(asked.tiles) &&
                          wanted_->generation == asked.generation &&
                          sameChoice(wanted_->filters, wanted_->chips, wanted_->now, asked.filters,
                                     asked.chips, asked.now);
    if (upToDate) {
        // Nothing more to filter: no copy of the listing is kept here.
        wanted_.reset();
    } else if (wanted_) {
        startPass();
    }
}

void FilteredTilesNotifier::forgetChipTexts() {
    // Runs only on the first chip-free build after chips were on, so the shared filter is reset
    // once per such change.
    if (!chipsWereOn_) {
        return;
    }
    chipsWereOn_ = false;
    // Behind any pass still running; the texts are freed there, not here.
    chipFilterThread()->start(
        [filter = ref().read(growingMediaFilterProvider)] { *filter = GrowingMediaFilter(); });
}

}  // namespace quovex::app
