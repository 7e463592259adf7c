// Expansion of item rows into their clips, and the preview lookup.
#include <QHash>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <map>
#include <ranges>
#include <vector>

#include "app/core/perf/perf_logger.h"
#include "app/providers/browser_provider.h"
#include "app/providers/paged_items_provider.h"
#include "app/providers/row_positions.h"
#include "app/providers/settings_provider.h"
#include "platform/async/error_text.h"
#include "platform/async/event_loop.h"
#include "platform/log/debug_log.h"
#include "platform/state/clock_provider.h"

namespace quovex::app {

namespace {

using sdk::Artifact;
using sdk::Item;
using sdk::Revision;

// Most clips one expansion of a row places; the rest wait behind a load-more row.
constexpr int MOST_CLIPS = 30;
// Revisions asked for per batch, between yields to the event loop.
constexpr int BATCH_SIZE = 8;
// getArtifacts calls in flight together within a batch.
constexpr int ARTIFACT_CALLS_AT_ONCE = 4;
constexpr auto PLAYBACK_PAUSE_STEP = std::chrono::milliseconds(100);
// Retry wait after the first failure, doubled on each later one up to LONGEST_RETRY_WAIT_MS.
constexpr qint64 FIRST_RETRY_WAIT_MS = 1000;
constexpr qint64 LONGEST_RETRY_WAIT_MS = 60000;
// Clips of rows the chips hide are published together at most this often:
// each publish costs the whole listing to the views that filter it.
constexpr auto HIDDEN_PUBLISH_STEP = std::chrono::milliseconds(200);

bool isBundle(const Item& item) {
    // Kinds compare without regard to case, so "Bundle" is a bundle too.
    return item.kind().toLower() == QLatin1String("bundle");
}

// An item row, or a revision row whose artifacts could not be read.
bool isExpandable(const PagedItemsState& state, qsizetype position) {
    const QuovexArtifactData& row = state.items()[position];
    // A revision row counts only without an artifact, not being a load-more row, and with a
    // recorded details failure.
    return !row.revision() ||
           (!row.artifact() && !row.isLoadMore() && state.detailsFailures().contains(row.id()));
}

QString currentErrorText() {
    return platform::errorText(std::current_exception());
}

// The rows of one revision; `complete` is false when the limit left out an
// artifact that would have been shown; `failure` says why its artifacts
// could not be read (the rows are then the revision row alone).
struct RevisionRows {
    QList<QuovexArtifactData> rows;
    bool complete = true;
    std::optional<QString> failure;
};

// A failed read gives the revision row alone, marked complete and carrying the error text.
// Deprecated artifacts (unless included) and repeated qrefs are skipped, the first of a qref
// winning; at `limit` rows the loop stops and complete is false.
QCoro::Task<RevisionRows> artifactRows(Item item, Revision revision, int limit,
                                       bool includeDeprecated) {
    std::vector<Artifact> artifacts;
    try {
        artifacts = co_await revision.getArtifacts();
    } catch (...) {
        platform::debugLog(QStringLiteral("Failed to get artifacts for revision ") +
                           QString::number(revision.number()) + QStringLiteral(": ") +
                           currentErrorText());
        co_return RevisionRows{{QuovexArtifactData(item, revision)}, true, currentErrorText()};
    }
    RevisionRows result;
    QSet<QString> taken;
    for (const Artifact& artifact : artifacts) {
        if ((artifact.deprecated() && !includeDeprecated) ||
            taken.contains(artifact.qref().uri())) {
            continue;
        }
        // Checked after the skips, so `complete` turns false only when an artifact that would be
        // shown is left out: with limit 2 and three showable artifacts, two rows and complete
        // false.
        if (result.rows.size() >= limit) {
            result.complete = false;
            break;
        }
        taken.insert(artifact.qref().uri());
        result.rows.append(QuovexArtifactData(item, revision, artifact));
    }
    // A revision with nothing to show still gets its own row.
    if (result.rows.isEmpty()) {
        result.rows.append(QuovexArtifactData(item, revision));
    }
    co_return result;
}

// The artifacts of a revision by qref, in the service's order, a later one
// with the same qref taking the earlier one's place.
std::vector<Artifact> byQref(const std::vector<Artifact>& artifacts, bool includeDeprecated) {
    // Example: A1, B, A2 (A1 and A2 share a qref) gives [A2, B]: A2 takes A1's slot, keeping the
    // first position.
    std::vector<Artifact> kept;
    QHash<QString, std::size_t> slot;
    for (const Artifact& artifact : artifacts) {
        if (artifact.deprecated() && !includeDeprecated) {
            continue;
        }
        const QString qref = artifact.qref().uri();
        if (const auto at = slot.constFind(qref); at != slot.constEnd()) {
            kept[*at] = artifact;
        } else {
            slot.insert(qref, kept.size());
            kept.push_back(artifact);
        }
    }
    return kept;
}

}  // namespace

struct PagedItemsNotifier::Expansions {
    // A row's clips waiting to take its place.
    struct Answer {
        QuovexArtifactData row;
        QString itemId;
        QList<QuovexArtifactData> clips;
        std::optional<int> nextRevisionIndex;
        QHash<QString, QString> revisionFailures;
    };

    // -1 never equals a notifier generation, so the first call of expansions() resets the state.
    int generation = -1;
    RowPositions positions;
    std::vector<Answer> answers;
    platform::Timer publishTimer;
    // Rows in view are expanded on a chain of their own, ahead of the hidden rows.
    platform::SharedFuture<void> viewChain = platform::SharedFuture<void>::ready();
    int viewPending = 0;
};

// The steps of an expansion. Every coroutine checks `alive` after each
// suspension before it touches the notifier again.
int PagedItemsNotifier::pendingInView() const {
    // A count left over from an older generation reads as zero.
    return _expansions && _expansions->generation == _generation ? _expansions->viewPending : 0;
}

void PagedItemsNotifier::_forgetRowPositions() {
    if (_expansions) {
        _expansions->positions = RowPositions();
    }
}

struct PagedItemsNotifier::Details {
    // Created on first use; a new generation drops waiting answers, stops the publish timer and
    // restarts the view chain and its count, so nothing of an old listing gets published.
    static Expansions& expansions(PagedItemsNotifier& n) {
        if (!n._expansions) {
            n._expansions = std::make_shared<Expansions>();
        }
        Expansions& e = *n._expansions;
        if (e.generation != n._generation) {
            e.generation = n._generation;
            e.answers.clear();
            e.publishTimer.cancel();
            e.viewChain = platform::SharedFuture<void>::ready();
            e.viewPending = 0;
        }
        return e;
    }

    static QCoro::Task<void> runQueued(PagedItemsNotifier& n, platform::SharedFuture<void> previous,
                                       QString itemId, int g, bool inView) {
        // Each request waits for the one queued before it on its chain, so expansions on one chain
        // run one after another; a failure of the earlier one is ignored.
        const std::shared_ptr<bool> alive = n.alive_;
        try {
            co_await previous;
        } catch (...) {
        }
        if (!n.isCurrent(alive, g)) {
            co_return;
        }
        // A hidden row waits for the rows asked for in view meanwhile.
        while (!inView && n.isCurrent(alive, g) && expansions(n).viewPending > 0) {
            const platform::SharedFuture<void> view = expansions(n).viewChain;
            try {
                co_await view;
            } catch (...) {
            }
        }
        if (!n.isCurrent(alive, g)) {
            co_return;
        }
        co_await pauseWhilePlaying(n, g);
        // A reload during the pause replaced this request's listing.
        if (!n.isCurrent(alive, g)) {
            co_return;
        }
        // Failures are swallowed here: _fetchDetailsInternal has already recorded them and set the
        // retry wait.
        try {
            co_await PerfLogger::timeAsync(
                QStringLiteral("PagedItems.fetchDetails"),
                [&n, &itemId, g] { return n._fetchDetailsInternal(itemId, g); });
        } catch (...) {
        }
        if (!*alive) {
            co_return;
        }
        // The counts of a stale generation were reset by expansions(), so only a request of the
        // current one lowers them.
        if (n._generation == g) {
            // Clamped at zero so a count reset in the meantime never goes negative.
            n._pendingDetails = std::max(0, n._pendingDetails - 1);
            if (inView) {
                Expansions& e = expansions(n);
                e.viewPending = std::max(0, e.viewPending - 1);
            }
            // Settled: what waits is shown before the count says so.
            if (n._pendingDetails == 0) {
                publishAnswers(n);
            }
            // Each finished request queues the next hidden rows.
            n._expandHiddenRows();
        }
        // Scheduled in every case, so the shown count catches up even after a generation change.
        n._schedulePendingDetailsNotify();
    }

    static QCoro::Task<void> pauseWhilePlaying(PagedItemsNotifier& n, int g) {
        const std::shared_ptr<bool> alive = n.alive_;
        platform::Clock* clock = n.ref().read(platform::state::clockProvider);
        // Polled every PLAYBACK_PAUSE_STEP: no service call starts while playback mode is on.
        while (n.isCurrent(alive, g) && n.ref().read(playbackModeActiveProvider)) {
            co_await clock->sleep(PLAYBACK_PAUSE_STEP);
        }
    }

    static std::optional<qsizetype> rowPosition(PagedItemsNotifier& n, const QString& rowId) {
        return expansions(n).positions.find(n.state().items(), rowId);
    }

    // The item's revisions without deprecated ones (unless included), one per
    // number, newest first; fetched once per item and generation.
    static QCoro::Task<std::vector<Revision>> revisionsOf(PagedItemsNotifier& n, Item item, int g,
                                                          bool includeDeprecated) {
        // Cached by the item's qref URI.
        const QString key = item.qref().uri();
        if (const auto cached = n._revisionsCache.constFind(key);
            cached != n._revisionsCache.constEnd()) {
            co_return *cached;
        }
        const std::shared_ptr<bool> alive = n.alive_;
        const std::vector<Revision> listed =
            co_await PerfLogger::timeAsync(QStringLiteral("PagedItems._getRevisionsCompat"),
                                           [&item] { return item.getRevisions(); });
        // Of two with one number the later one listed wins.
        std::map<int, const Revision*, std::greater<>> byNumber;
        for (const Revision& revision : listed) {
            byNumber[revision.number()] = &revision;
        }
        std::vector<Revision> revisions;
        for (const auto& [number, revision] : byNumber) {
            if (includeDeprecated || !revision->deprecated()) {
                revisions.push_back(*revision);
            }
        }
        // Only a current generation's answer is cached; a reload's cache is not filled with the
        // old listing's revisions.
        if (n.isCurrent(alive, g)) {
            n._revisionsCache.insert(key, revisions);
        }
        co_return revisions;
    }

    static QCoro::Task<void> expand(PagedItemsNotifier& n, QuovexArtifactData row, QString itemId,
                                    int g, bool includeDeprecated) {
        const std::shared_ptr<bool> alive = n.alive_;
        co_await pauseWhilePlaying(n, g);
        // A reload during the pause replaced this request's listing.
        if (!n.isCurrent(alive, g)) {
            co_return;
        }
        const std::vector<Revision> revisions =
            co_await revisionsOf(n, row.item(), g, includeDeprecated);
        if (!*alive || revisions.empty()) {
            co_return;
        }
        const int total = int(revisions.size());
        // A load-more row continues at the revision it stopped at; an item row starts from the
        // newest.
        const int first = row.isLoadMore() ? row.nextRevisionIndex().value_or(0) : 0;
        int start = first;
        QList<QuovexArtifactData> clips;
        // Revision rows whose artifacts could not be read, and why.
        QHash<QString, QString> failures;
        // Stops when the revisions run out or MOST_CLIPS are taken.
        while (start < total && clips.size() < MOST_CLIPS) {
            if (!n.isCurrent(alive, g)) {
                co_return;
            }
            co_await pauseWhilePlaying(n, g);
            if (!*alive) {
                co_return;
            }
            const int batch = std::min(BATCH_SIZE, total - start);
            // Revisions of the batch, from its start, whose clips were all taken.
            int takenWhole = 0;
            bool cut = false;
            for (int group = 0; group < batch && !cut; group += ARTIFACT_CALLS_AT_ONCE) {
                // Each call is limited to the clips that still fit; calls of one group share the
                // same limit, and the excess is cut below.
                const int remaining = MOST_CLIPS - int(clips.size());
                if (remaining <= 0) {
                    cut = true;
                    break;
                }
                co_await pauseWhilePlaying(n, g);
                if (!*alive) {
                    co_return;
                }
                // Each call is under way before the first one is awaited.
                std::vector<QCoro::Task<RevisionRows>> calls;
                for (int i = group; i < std::min(batch, group + ARTIFACT_CALLS_AT_ONCE); ++i) {
                    calls.push_back(artifactRows(row.item(), revisions[start + i], remaining,
                                                 includeDeprecated));
                }
                for (QCoro::Task<RevisionRows>& call : calls) {
                    // Awaited in revision order, so clips stay newest first whatever order the
                    // calls finish in.
                    const RevisionRows answer = co_await std::move(call);
                    for (const QuovexArtifactData& clip : answer.rows) {
                        if (clips.size() >= MOST_CLIPS) {
                            cut = true;
                            break;
                        }
                        clips.append(clip);
                        // Failures are keyed by the revision row's id, the only row a failed read
                        // yields.
                        if (answer.failure) {
                            failures.insert(clip.id(), *answer.failure);
                        }
                    }
                    // A revision counts as taken whole only when all its clips fit and its own
                    // limit left none out.
                    cut = cut || !answer.complete;
                    if (!cut) {
                        ++takenWhole;
                    }
                }
                if (!*alive) {
                    co_return;
                }
                co_await platform::yieldToEventLoop();
                if (!*alive) {
                    co_return;
                }
            }
            co_await platform::yieldToEventLoop();
            if (!*alive) {
                co_return;
            }
            // After a cut the next expansion starts at the first revision whose
            // clips were not all shown, and always at least one revision on.
            start = cut ? std::max(start + takenWhole, first + 1) : start + batch;
        }
        if (!n.isCurrent(alive, g)) {
            co_return;
        }
        if (clips.isEmpty()) {
            // Nothing to show: the row is marked done and stays as it is.
            n._detailsDone.insert(itemId);
            co_return;
        }
        // Revisions left make a load-more row resume at `start`.
        publish(n, row, itemId, clips, start < total ? std::optional<int>(start) : std::nullopt,
                failures);
    }

    // A revision row whose artifacts could not be read, asked again: its
    // clips take its place, or it stays and says why once more (false).
    static QCoro::Task<bool> retryRevision(PagedItemsNotifier& n, QuovexArtifactData row,
                                           QString rowId, int g, bool includeDeprecated) {
        const std::shared_ptr<bool> alive = n.alive_;
        const RevisionRows answer =
            co_await artifactRows(row.item(), *row.revision(), MOST_CLIPS, includeDeprecated);
        if (!n.isCurrent(alive, g)) {
            // A stale request answers true so no retry wait is set for it.
            co_return true;
        }
        if (answer.failure) {
            QHash<QString, QString> failures = n.state().detailsFailures();
            failures.insert(rowId, *answer.failure);
            n.setState(n.state().copyWith({.detailsFailures = std::move(failures)}));
            co_return false;
        }
        // A revision row alone, without an artifact, means the revision has nothing to expand: its
        // failure is cleared and it is done, with no publish.
        const bool revisionAlone = answer.rows.size() == 1 && !answer.rows.front().artifact();
        if (revisionAlone) {
            QHash<QString, QString> failures = n.state().detailsFailures();
            failures.remove(rowId);
            n.setState(n.state().copyWith({.detailsFailures = std::move(failures)}));
            n._detailsDone.insert(rowId);
            co_return true;
        }
        publish(n, row, rowId, answer.rows, std::nullopt, {});
        co_return true;
    }

    // The row's clips take its place: at once for a row in view (with any
    // that wait), with the next batch for a row the chips hide.
    static void publish(PagedItemsNotifier& n, const QuovexArtifactData& row, const QString& itemId,
                        const QList<QuovexArtifactData>& clips,
                        std::optional<int> nextRevisionIndex,
                        const QHash<QString, QString>& revisionFailures) {
        Expansions& e = expansions(n);
        e.answers.push_back({row, itemId, clips, nextRevisionIndex, revisionFailures});
        n._detailsDone.insert(itemId);
        // A row in view is replaced at once, together with any answers waiting.
        if (!n._hiddenQueued.contains(itemId)) {
            publishAnswers(n);
            return;
        }
        // Hidden rows' answers collect until one timer fires; a running timer is not restarted, so
        // they publish at most every HIDDEN_PUBLISH_STEP.
        if (!e.publishTimer.isActive()) {
            platform::Clock* clock = n.ref().read(platform::state::clockProvider);
            // `n` is captured by reference and touched only while `alive` says the notifier still
            // exists.
            e.publishTimer = clock->singleShot(HIDDEN_PUBLISH_STEP, [&n, alive = n.alive_] {
                if (*alive) {
                    publishAnswers(n);
                }
            });
        }
    }

    // Each waiting row is replaced by its clips that are not listed yet, and
    // the load-more row when revisions are left; one new listing for all.
    static void publishAnswers(PagedItemsNotifier& n) {
        Expansions& e = expansions(n);
        e.publishTimer.cancel();
        if (e.answers.empty()) {
            return;
        }
        // Taken out first, so answers arriving during this publish wait for the next one.
        const std::vector<Expansions::Answer> answers = std::exchange(e.answers, {});
        const GrowingList<QuovexArtifactData>& rows = n.state().items();
        struct Placed {
            qsizetype at;
            const Expansions::Answer* answer;
            QList<QuovexArtifactData> added;
        };
        std::vector<Placed> placed;
        QHash<QString, QString> failures = n.state().detailsFailures();
        // Clips placed by this publish, which the listing does not show yet.
        QSet<QString> placing;
        for (const Expansions::Answer& answer : answers) {
            // An answer whose row is no longer listed is dropped.
            const std::optional<qsizetype> at = e.positions.find(rows, answer.itemId);
            if (!at) {
                continue;
            }
            const QString itemQref = answer.row.item().qref().uri();
            // A clip counts as listed when this publish already placed it, or when a row with its
            // id exists that is not a load-more row and belongs to the same item.
            const auto listed = [&](const QString& id) {
                if (placing.contains(id)) {
                    return true;
                }
                const std::optional<qsizetype> other = e.positions.find(rows, id);
                return other && !rows[*other].isLoadMore() &&
                       rows[*other].item().qref().uri() == itemQref;
            };
            // The replaced row's own failure goes with it.
            failures.remove(answer.itemId);
            Placed place{*at, &answer, {}};
            QSet<QString> kept;
            for (const QuovexArtifactData& clip : answer.clips) {
                const QString id = clip.id();
                if (kept.contains(id)) {
                    continue;
                }
                kept.insert(id);
                if (listed(id)) {
                    continue;
                }
                place.added.append(clip);
                if (const auto failure = answer.revisionFailures.constFind(id);
                    failure != answer.revisionFailures.constEnd()) {
                    failures.insert(id, *failure);
                }
            }
            for (const QuovexArtifactData& clip : place.added) {
                placing.insert(clip.id());
            }
            // The load-more row goes after the clips, where the listing continues.
            if (answer.nextRevisionIndex) {
                place.added.append(QuovexArtifactData(answer.row.item(), std::nullopt, std::nullopt,
                                                      true, answer.nextRevisionIndex));
            }
            placed.push_back(std::move(place));
        }
        // Sorted by position so the listing is rebuilt in one pass; stable, so unique below keeps
        // the first answer for a row.
        std::stable_sort(placed.begin(), placed.end(),
                         [](const Placed& a, const Placed& b) { return a.at < b.at; });
        // The same row answered twice is replaced once.
        placed.erase(std::unique(placed.begin(), placed.end(),
                                 [](const Placed& a, const Placed& b) { return a.at == b.at; }),
                     placed.end());
        // Nothing placed still saves changed failures, but without a new listing.
        if (placed.empty()) {
            if (failures != n.state().detailsFailures()) {
                n.setState(n.state().copyWith({.detailsFailures = std::move(failures)}));
            }
            return;
        }
        const GrowingList<MediaItem>& tiles = n.state().mediaItems();
        GrowingList<QuovexArtifactData> items;
        GrowingList<MediaItem> shown;
        std::vector<RowPositions::Replacement> replacements;
        replacements.reserve(placed.size());
        qsizetype from = 0;
        // Example: rows [a, b, c] with b replaced by clips x, y gives [a, x, y, c]; the
        // replacement records position 1, its start in the new list.
        for (const Placed& place : placed) {
            items =
                items.appended(std::ranges::subrange(rows.begin() + from, rows.begin() + place.at));
            shown = shown.appended(
                std::ranges::subrange(tiles.begin() + from, tiles.begin() + place.at));
            RowPositions::Replacement replacement{items.size(), place.answer->itemId, {}};
            QList<MediaItem> added;
            for (const QuovexArtifactData& clip : place.added) {
                added.append(_mediaItemFromArtifactData(clip));
                replacement.insertedIds.push_back(clip.id());
            }
            items = items.appended(place.added);
            shown = shown.appended(added);
            replacements.push_back(std::move(replacement));
            // `from` skips the replaced row itself.
            from = place.at + 1;
        }
        items = items.appended(std::ranges::subrange(rows.begin() + from, rows.end()));
        shown = shown.appended(std::ranges::subrange(tiles.begin() + from, tiles.end()));
        n.setState(n.state().copyWith({.items = std::move(items),
                                       .mediaItems = std::move(shown),
                                       .detailsFailures = std::move(failures)}));
        // Positions are updated after the state, against the listing just set.
        e.positions.replaced(n.state().items(), replacements);
    }

    // Reads the newest revision's artifacts and returns a tile for the first one with a location;
    // a failed read is rethrown, not turned into none.
    static QCoro::Task<std::optional<MediaItem>> preview(PagedItemsNotifier& n, Item item, int g,
                                                         bool includeDeprecated) {
        const std::shared_ptr<bool> alive = n.alive_;
        const std::vector<Revision> revisions = co_await revisionsOf(n, item, g, includeDeprecated);
        if (!n.isCurrent(alive, g) || revisions.empty()) {
            co_return std::nullopt;
        }
        // The front is the newest because revisionsOf orders newest first.
        const Revision newest = revisions.front();
        std::vector<Artifact> artifacts;
        try {
            artifacts = co_await PerfLogger::timeAsync(
                QStringLiteral("PagedItems.fetchPreviewForItem.getArtifacts"),
                [&newest] { return newest.getArtifacts(); });
        } catch (...) {
            platform::debugLog(QStringLiteral("fetchPreviewForItem: getArtifacts failed for ") +
                               newest.qref().uri() + QStringLiteral(": ") + currentErrorText());
            // A failure, not an item without a preview: the viewer says which.
            throw;
        }
        const std::vector<Artifact> kept = byQref(artifacts, includeDeprecated);
        if (kept.empty()) {
            co_return std::nullopt;
        }
        const auto located = std::find_if(
            kept.begin(), kept.end(), [](const Artifact& a) { return !a.location().isEmpty(); });
        // Without any located artifact the front is chosen, and its empty location below gives
        // none.
        const Artifact& chosen = located != kept.end() ? *located : kept.front();
        if (chosen.location().isEmpty()) {
            co_return std::nullopt;
        }
        co_return _mediaItemFromArtifactData(QuovexArtifactData(item, newest, chosen));
    }
};

QCoro::Task<void> PagedItemsNotifier::fetchDetails(QString itemId) {
    // A row in flight or done is not asked again.
    if (_detailsInFlight.contains(itemId) || _detailsDone.contains(itemId)) {
        co_return;
    }
    // A row that failed waits out its retry time before another request.
    if (const auto wait = _detailsRetry.constFind(itemId);
        wait != _detailsRetry.constEnd() &&
        ref().read(platform::state::clockProvider)->monotonicMs() < wait->notBeforeMs) {
        co_return;
    }
    const std::optional<qsizetype> position = Details::rowPosition(*this, itemId);
    if (!position || !isExpandable(state(), *position)) {
        co_return;
    }
    // Bundles are never expanded; marking them done ends later requests early.
    if (isBundle(state().items()[*position].item())) {
        _detailsDone.insert(itemId);
        co_return;
    }
    Expansions& e = Details::expansions(*this);
    const bool inView = !_hiddenQueued.contains(itemId);
    // Rows in view are capped by their own count, hidden rows by the count of all pending
    // requests, so hidden rows cannot crowd out the rows in view.
    if ((inView ? e.viewPending : _pendingDetails) >= MOST_PENDING_DETAILS) {
        co_return;
    }
    ++_pendingDetails;
    _schedulePendingDetailsNotify();
    // A reference, so the new request replaces the chain's end and the next request on it waits
    // for this one.
    platform::SharedFuture<void>& chain = inView ? e.viewChain : _detailsChain;
    if (inView) {
        ++e.viewPending;
    }
    chain = platform::SharedFuture<void>::fromTask(
        Details::runQueued(*this, chain, itemId, _generation, inView));
    // Copied because a later request may reassign the chain before this one finishes.
    const platform::SharedFuture<void> end = chain;
    co_await end;
}

QCoro::Task<void> PagedItemsNotifier::retryDetails(QString itemId) {
    // Clears the wait so the request is not refused by the backoff.
    _detailsRetry.remove(itemId);
    co_await fetchDetails(std::move(itemId));
}

QCoro::Task<void> PagedItemsNotifier::_fetchDetailsInternal(QString itemId, int g) {
    const std::shared_ptr<bool> alive = alive_;
    co_await Details::pauseWhilePlaying(*this, g);
    // Checked again after the pause: another request may have taken or finished the row meanwhile.
    if (!*alive || _detailsInFlight.contains(itemId) || _detailsDone.contains(itemId)) {
        co_return;
    }
    const std::optional<qsizetype> position = Details::rowPosition(*this, itemId);
    if (!position || !isExpandable(state(), *position)) {
        co_return;
    }
    const QuovexArtifactData row = state().items()[*position];
    if (isBundle(row.item())) {
        _detailsDone.insert(itemId);
        co_return;
    }
    // Marked in flight before the first suspension below, so a parallel request leaves the row
    // alone.
    _detailsInFlight.insert(itemId);
    const bool includeDeprecated = ref().read(includeDeprecatedProvider);
    bool failed = false;
    // A failed revision row is asked again; an item row is expanded into its clips.
    if (row.revision()) {
        try {
            failed = !co_await Details::retryRevision(*this, row, itemId, g, includeDeprecated);
        } catch (...) {
            failed = true;
        }
    } else {
        try {
            co_await Details::expand(*this, row, itemId, g, includeDeprecated);
        } catch (...) {
            failed = true;
            if (*alive) {
                platform::debugLog(QStringLiteral("Failed to fetch details for ") + itemId +
                                   QStringLiteral(": ") + currentErrorText());
                if (_generation == g) {
                    // The tile says so until a later request passes.
                    QHash<QString, QString> failures = state().detailsFailures();
                    failures.insert(itemId, currentErrorText());
                    setState(state().copyWith({.detailsFailures = std::move(failures)}));
                }
            }
        }
    }
    // Only a current generation updates the bookkeeping; a reload started afresh.
    if (isCurrent(alive, g)) {
        _detailsInFlight.remove(itemId);
        if (failed) {
            // 1 s after the first failure, doubling up to a minute.
            RetryWait& wait = _detailsRetry[itemId];
            // Waits of 1000, 2000, 4000 … 32000 ms, then 60000 ms on every later failure.
            wait.delayMs = wait.delayMs == 0 ? FIRST_RETRY_WAIT_MS
                                             : std::min(2 * wait.delayMs, LONGEST_RETRY_WAIT_MS);
            wait.notBeforeMs =
                ref().read(platform::state::clockProvider)->monotonicMs() + wait.delayMs;
            // A failed hidden row moves to the waiting list.
            if (_hiddenQueued.remove(itemId)) {
                _hiddenWaiting.append(itemId);
            }
        } else {
            _detailsRetry.remove(itemId);
            _hiddenQueued.remove(itemId);
            if (state().detailsFailures().contains(itemId)) {
                // Passed, with nothing to show (no revisions): no longer failed.
                QHash<QString, QString> failures = state().detailsFailures();
                failures.remove(itemId);
                setState(state().copyWith({.detailsFailures = std::move(failures)}));
            }
        }
    }
}

void PagedItemsNotifier::_schedulePendingDetailsNotify() {
    if (_pendingNotifyScheduled) {
        return;
    }
    // Many changes in one turn share one microtask, and the state is set only when the count
    // differs.
    _pendingNotifyScheduled = true;
    platform::scheduleMicrotask([this, alive = alive_] {
        if (!*alive) {
            return;
        }
        _pendingNotifyScheduled = false;
        if (state().pendingDetails() != _pendingDetails) {
            setState(state().copyWith({.pendingDetails = _pendingDetails}));
        }
    });
}

QCoro::Task<std::optional<MediaItem>> PagedItemsNotifier::fetchPreviewForItem(MediaItem item) {
    // A tile with a thumbnail, or a video, is its own preview.
    if (item.thumbnailPath() || item.isVideo()) {
        co_return item;
    }
    const std::optional<QString>& qref = item.qref();
    if (!qref || qref->isEmpty()) {
        co_return std::nullopt;
    }
    const auto& rows = state().items();
    // The first row of the item with that qref is its owner.
    const auto found = std::find_if(rows.begin(), rows.end(), [&qref](const QuovexArtifactData& r) {
        return r.item().qref().uri() == *qref;
    });
    if (found == rows.end() || isBundle(found->item())) {
        co_return std::nullopt;
    }
    const Item owner = found->item();
    const bool includeDeprecated = ref().read(includeDeprecatedProvider);
    // The generation is taken now, so an answer arriving after a reload is dropped.
    const int g = _generation;
    co_return co_await PerfLogger::timeAsync(
        QStringLiteral("PagedItems.fetchPreviewForItem"), [this, owner, g, includeDeprecated] {
            return Details::preview(*this, owner, g, includeDeprecated);
        });
}

}  // namespace quovex::app
