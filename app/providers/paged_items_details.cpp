// Expansion of item rows into their clips, and the preview lookup.
#include <QHash>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include "app/core/perf/perf_logger.h"
#include "app/providers/browser_provider.h"
#include "app/providers/paged_items_provider.h"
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

constexpr int MOST_CLIPS = 30;
constexpr int BATCH_SIZE = 8;
constexpr int ARTIFACT_CALLS_AT_ONCE = 4;
constexpr auto PLAYBACK_PAUSE_STEP = std::chrono::milliseconds(100);
constexpr qint64 FIRST_RETRY_WAIT_MS = 1000;
constexpr qint64 LONGEST_RETRY_WAIT_MS = 60000;

bool isBundle(const Item& item) {
    return item.kind().toLower() == QLatin1String("bundle");
}

// An item row, or a revision row whose artifacts could not be read.
bool isExpandable(const PagedItemsState& state, qsizetype position) {
    const QuovexArtifactData& row = state.items()[position];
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
        if (result.rows.size() >= limit) {
            result.complete = false;
            break;
        }
        taken.insert(artifact.qref().uri());
        result.rows.append(QuovexArtifactData(item, revision, artifact));
    }
    if (result.rows.isEmpty()) {
        result.rows.append(QuovexArtifactData(item, revision));
    }
    co_return result;
}

// The artifacts of a revision by qref, in the service's order, a later one
// with the same qref taking the earlier one's place.
std::vector<Artifact> byQref(const std::vector<Artifact>& artifacts, bool includeDeprecated) {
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

// The steps of an expansion. Every coroutine checks `alive` after each
// suspension before it touches the notifier again.
struct PagedItemsNotifier::Details {
    static QCoro::Task<void> runQueued(PagedItemsNotifier& n, platform::SharedFuture<void> previous,
                                       QString itemId, int g) {
        const std::shared_ptr<bool> alive = n.alive_;
        try {
            co_await previous;
        } catch (...) {
        }
        if (!n.isCurrent(alive, g)) {
            co_return;
        }
        co_await pauseWhilePlaying(n, g);
        // A reload during the pause replaced this request's listing.
        if (!n.isCurrent(alive, g)) {
            co_return;
        }
        try {
            co_await PerfLogger::timeAsync(
                QStringLiteral("PagedItems.fetchDetails"),
                [&n, &itemId, g] { return n._fetchDetailsInternal(itemId, g); });
        } catch (...) {
        }
        if (!*alive) {
            co_return;
        }
        if (n._generation == g) {
            n._pendingDetails = std::max(0, n._pendingDetails - 1);
            n._expandHiddenRows();
        }
        n._schedulePendingDetailsNotify();
    }

    static QCoro::Task<void> pauseWhilePlaying(PagedItemsNotifier& n, int g) {
        const std::shared_ptr<bool> alive = n.alive_;
        platform::Clock* clock = n.ref().read(platform::state::clockProvider);
        while (n.isCurrent(alive, g) && n.ref().read(playbackModeActiveProvider)) {
            co_await clock->sleep(PLAYBACK_PAUSE_STEP);
        }
    }

    static std::optional<qsizetype> rowPosition(const PagedItemsNotifier& n, const QString& rowId) {
        // Tile i is the conversion of row i and carries its id.
        const auto& tiles = n.state().mediaItems();
        for (qsizetype i = 0; i < tiles.size(); ++i) {
            if (tiles[i].id() == rowId) {
                return i;
            }
        }
        return std::nullopt;
    }

    // The item's revisions without deprecated ones (unless included), one per
    // number, newest first; fetched once per item and generation.
    static QCoro::Task<std::vector<Revision>> revisionsOf(PagedItemsNotifier& n, Item item, int g,
                                                          bool includeDeprecated) {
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
        const int first = row.isLoadMore() ? row.nextRevisionIndex().value_or(0) : 0;
        int start = first;
        QList<QuovexArtifactData> clips;
        // Revision rows whose artifacts could not be read, and why.
        QHash<QString, QString> failures;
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
                    const RevisionRows answer = co_await std::move(call);
                    for (const QuovexArtifactData& clip : answer.rows) {
                        if (clips.size() >= MOST_CLIPS) {
                            cut = true;
                            break;
                        }
                        clips.append(clip);
                        if (answer.failure) {
                            failures.insert(clip.id(), *answer.failure);
                        }
                    }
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
            n._detailsDone.insert(itemId);
            co_return;
        }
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
            co_return true;
        }
        if (answer.failure) {
            QHash<QString, QString> failures = n.state().detailsFailures();
            failures.insert(rowId, *answer.failure);
            n.setState(n.state().copyWith({.detailsFailures = std::move(failures)}));
            co_return false;
        }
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

    // Replaces the row by its clips that are not listed yet, and the load-more
    // row when revisions are left.
    static void publish(PagedItemsNotifier& n, const QuovexArtifactData& row, const QString& itemId,
                        const QList<QuovexArtifactData>& clips,
                        std::optional<int> nextRevisionIndex,
                        const QHash<QString, QString>& revisionFailures) {
        const std::optional<qsizetype> position = rowPosition(n, itemId);
        if (!position) {
            return;
        }
        const QString itemQref = row.item().qref().uri();
        QSet<QString> listed;
        for (const QuovexArtifactData& other : n.state().items()) {
            if (!other.isLoadMore() && other.item().qref().uri() == itemQref) {
                listed.insert(other.id());
            }
        }
        QList<QuovexArtifactData> added;
        QSet<QString> kept;
        QHash<QString, QString> failures = n.state().detailsFailures();
        failures.remove(itemId);
        for (const QuovexArtifactData& clip : clips) {
            const QString id = clip.id();
            if (!kept.contains(id)) {
                kept.insert(id);
                if (!listed.contains(id)) {
                    added.append(clip);
                    if (const auto failure = revisionFailures.constFind(id);
                        failure != revisionFailures.constEnd()) {
                        failures.insert(id, *failure);
                    }
                }
            }
        }
        if (nextRevisionIndex) {
            added.append(QuovexArtifactData(row.item(), std::nullopt, std::nullopt, true,
                                            nextRevisionIndex));
        }
        QList<QuovexArtifactData> items = n.state().items().toList();
        QList<MediaItem> tiles = n.state().mediaItems().toList();
        items.remove(*position);
        tiles.remove(*position);
        for (qsizetype i = 0; i < added.size(); ++i) {
            items.insert(*position + i, added[i]);
            tiles.insert(*position + i, _mediaItemFromArtifactData(added[i]));
        }
        n.setState(n.state().copyWith({.items = std::move(items),
                                       .mediaItems = std::move(tiles),
                                       .detailsFailures = std::move(failures)}));
        n._detailsDone.insert(itemId);
    }

    static QCoro::Task<std::optional<MediaItem>> preview(PagedItemsNotifier& n, Item item, int g,
                                                         bool includeDeprecated) {
        const std::shared_ptr<bool> alive = n.alive_;
        const std::vector<Revision> revisions = co_await revisionsOf(n, item, g, includeDeprecated);
        if (!n.isCurrent(alive, g) || revisions.empty()) {
            co_return std::nullopt;
        }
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
        const Artifact& chosen = located != kept.end() ? *located : kept.front();
        if (chosen.location().isEmpty()) {
            co_return std::nullopt;
        }
        co_return _mediaItemFromArtifactData(QuovexArtifactData(item, newest, chosen));
    }
};

QCoro::Task<void> PagedItemsNotifier::fetchDetails(QString itemId) {
    if (_detailsInFlight.contains(itemId) || _detailsDone.contains(itemId)) {
        co_return;
    }
    if (const auto wait = _detailsRetry.constFind(itemId);
        wait != _detailsRetry.constEnd() &&
        ref().read(platform::state::clockProvider)->monotonicMs() < wait->notBeforeMs) {
        co_return;
    }
    const std::optional<qsizetype> position = Details::rowPosition(*this, itemId);
    if (!position || !isExpandable(state(), *position)) {
        co_return;
    }
    if (isBundle(state().items()[*position].item())) {
        _detailsDone.insert(itemId);
        co_return;
    }
    if (_pendingDetails >= MOST_PENDING_DETAILS) {
        co_return;
    }
    ++_pendingDetails;
    _schedulePendingDetailsNotify();
    _detailsChain = platform::SharedFuture<void>::fromTask(
        Details::runQueued(*this, _detailsChain, itemId, _generation));
    const platform::SharedFuture<void> end = _detailsChain;
    co_await end;
}

QCoro::Task<void> PagedItemsNotifier::retryDetails(QString itemId) {
    _detailsRetry.remove(itemId);
    co_await fetchDetails(std::move(itemId));
}

QCoro::Task<void> PagedItemsNotifier::_fetchDetailsInternal(QString itemId, int g) {
    const std::shared_ptr<bool> alive = alive_;
    co_await Details::pauseWhilePlaying(*this, g);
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
    _detailsInFlight.insert(itemId);
    const bool includeDeprecated = ref().read(includeDeprecatedProvider);
    bool failed = false;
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
    if (isCurrent(alive, g)) {
        _detailsInFlight.remove(itemId);
        if (failed) {
            // 1 s after the first failure, doubling up to a minute.
            RetryWait& wait = _detailsRetry[itemId];
            wait.delayMs = wait.delayMs == 0 ? FIRST_RETRY_WAIT_MS
                                             : std::min(2 * wait.delayMs, LONGEST_RETRY_WAIT_MS);
            wait.notBeforeMs =
                ref().read(platform::state::clockProvider)->monotonicMs() + wait.delayMs;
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
    if (item.thumbnailPath() || item.isVideo()) {
        co_return item;
    }
    const std::optional<QString>& qref = item.qref();
    if (!qref || qref->isEmpty()) {
        co_return std::nullopt;
    }
    const auto& rows = state().items();
    const auto found = std::find_if(rows.begin(), rows.end(), [&qref](const QuovexArtifactData& r) {
        return r.item().qref().uri() == *qref;
    });
    if (found == rows.end() || isBundle(found->item())) {
        co_return std::nullopt;
    }
    const Item owner = found->item();
    const bool includeDeprecated = ref().read(includeDeprecatedProvider);
    const int g = _generation;
    co_return co_await PerfLogger::timeAsync(
        QStringLiteral("PagedItems.fetchPreviewForItem"), [this, owner, g, includeDeprecated] {
            return Details::preview(*this, owner, g, includeDeprecated);
        });
}

}  // namespace quovex::app
