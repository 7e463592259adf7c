/*
 * Checks how the paged items notifier turns an item row into its clips, with a fake asset service
 * answering and a fake clock driving time. Each test row gets a fresh clock and listing in init.
 * start seeds the tenant, puts the fake clock in place of the clock provider and waits for the
 * first page. The test then calls fetchDetails, directly or through expand, and compares the tile
 * ids, cut short by shortIds, with lists built by range. The fake records each call, so callsOf
 * can count how many requests an expansion cost; cleanup frees the listing before the clock it
 * points to.
 */
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/providers/browser_provider.h"
#include "app/providers/client_provider.h"
#include "app/providers/paged_items_provider.h"
#include "app/providers/projects_provider.h"
#include "app/providers/selection_providers.h"
#include "app/providers/settings_provider.h"
#include "platform/async/fake_clock.h"
#include "platform/log/debug_log.h"
#include "platform/state/clock_provider.h"
#include "quovex/quovex_client.h"
#include "tests/support/await_task.h"
#include "tests/support/clip_listing.h"
#include "tests/support/fake_asset_service.h"

using namespace quovex::app;
using quovex::platform::FakeClock;
using quovex::platform::LogCapture;
using quovex::platform::state::ProviderContainer;
using quovex::test::awaitTask;
using quovex::test::ClipListing;
using quovex::test::ClipTenant;
using quovex::test::FakeAssetService;
using quovex::test::waitUntil;
using Item = ClipTenant::ItemSpec;

namespace {

// Id of an item's own row; it is also the prefix of every row or clip that belongs to the item,
// which shortIds relies on.
QString itemId(const std::string& name) {
    return QString::fromStdString(ClipTenant::itemQref(name));
}

// Id of one artifact's clip, as used for expected preview ids and for asking to expand a clip.
QString clipId(const std::string& item, int revision, const std::string& artifact) {
    return QString::fromStdString(ClipTenant::artifactQref(item, revision, artifact));
}

// Ids "r<number>-<i>" of the clips of one item, in the order they are listed.
QStringList shortIds(const QList<MediaItem>& tiles, const std::string& item) {
    // Tiles are matched to the item only by this prefix; any tile without it is skipped.
    const QString prefix = itemId(item);
    QStringList ids;
    for (const MediaItem& tile : tiles) {
        QString id = tile.id();
        if (!id.startsWith(prefix)) {
            continue;
        }
        // What is left is empty for the item row itself, "?r=2" for a revision row, "?more=8" for
        // a load-more tile, or a tail holding "&a=" and the artifact file name for a clip.
        id.remove(0, prefix.size());
        if (const qsizetype at = id.indexOf("&a="); at >= 0) {
            id = id.mid(at + 3).chopped(4);  // "r3-0.png" -> "r3-0"
        }
        // An empty remainder is the unexpanded item row, reported as "item".
        ids.append(id.isEmpty() ? "item" : id);
    }
    return ids;
}

// Expected short ids, newest revision first and artifacts in order; e.g. range(3, 2, 2) gives
// r3-0, r3-1, r2-0, r2-1.
QStringList range(int newest, int oldest, int artifacts) {
    QStringList ids;
    for (int r = newest; r >= oldest; --r) {
        for (int a = 0; a < artifacts; ++a) {
            ids.append(QString("r%1-%2").arg(r).arg(a));
        }
    }
    return ids;
}

}  // namespace

// The listing of one project over the fake asset service, expanded as the
// grid asks for it.
class TestClipExpansion : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> clock_;
    // Owns the fake service, the tenant and the container; the raw pointers below borrow from it
    // and are only valid between init and cleanup.
    std::unique_ptr<ClipListing> listing_;
    FakeAssetService* fake_ = nullptr;
    ClipTenant* tenant_ = nullptr;
    // Set by start, so it is null until a test has started its listing.
    ProviderContainer* container_ = nullptr;

    // The clock override makes backoff waits and playback polling follow clock_->advance instead
    // of real time.
    void start(std::vector<Item> items, bool includeDeprecated = false) {
        listing_->start(std::move(items), includeDeprecated,
                        {quovex::platform::state::clockProvider.overrideWithValue(clock_.get())});
        container_ = listing_->container.get();
        QVERIFY(!state().isLoading());
    }

    // Read through the container on each call, so every use sees the current notifier and a fresh
    // state snapshot.
    PagedItemsNotifier& notifier() { return container_->read(pagedItemsProvider.notifier()); }
    PagedItemsState state() { return container_->read(pagedItemsProvider); }
    QList<MediaItem> tiles() { return state().mediaItems().toList(); }
    // Blocks until the expansion task has finished, so the tiles read right after already reflect
    // it.
    void expand(const QString& id) { awaitTask(notifier().fetchDetails(id)); }

    // Counts calls recorded since start or the last clearRecordings.
    int callsOf(std::string_view method) { return int(fake_->calls(method).size()); }

  private slots:
    void init() {
        clock_ = std::make_unique<FakeClock>();
        listing_ = std::make_unique<ClipListing>();
        fake_ = &listing_->fake;
        tenant_ = &listing_->tenant;
    }

    // The listing goes first because its container was given a pointer to clock_.
    void cleanup() {
        listing_.reset();
        clock_.reset();
    }

    void revisionsBecomeClipsNewestFirst_data() {
        QTest::addColumn<int>("revisions");
        QTest::addColumn<int>("artifacts");
        QTest::newRow("three revisions of two") << 3 << 2;
        QTest::newRow("twenty revisions of one") << 20 << 1;
    }
    // The service lists revisions oldest first, but the clips must come out newest first; e.g. 3
    // revisions of 2 give r3-0, r3-1, r2-0, r2-1, r1-0, r1-1. The other item keeps its single row.
    // Each revision costs exactly one artifact call, after a single revision call.
    void revisionsBecomeClipsNewestFirst() {
        QFETCH(int, revisions);
        QFETCH(int, artifacts);
        Item shot{.name = "shot"};
        for (int r = 1; r <= revisions; ++r) {  // listed oldest first
            shot.revisions.push_back(ClipTenant::revision(r, artifacts));
        }
        start({shot, {.name = "other", .revisions = {ClipTenant::revision(1, 1)}}});
        expand(itemId("shot"));
        QCOMPARE(shortIds(tiles(), "shot"), range(revisions, 1, artifacts));
        QCOMPARE(shortIds(tiles(), "other"), QStringList({"item"}));
        // Every row has exactly one tile, so both lists have the same length.
        QCOMPARE(state().items().size(), tiles().size());
        QCOMPARE(tiles().first().revision(), QString("v%1").arg(revisions));
        QCOMPARE(callsOf("GetRevisions"), 1);
        QCOMPARE(callsOf("GetArtifacts"), revisions);
    }

    // Twenty one-clip revisions, so every artifact call passes through the gate below.
    void artifactCallsRunFourAtOnceInBatchesOfEight() {
        Item shot{.name = "shot"};
        for (int r = 20; r >= 1; --r) {
            shot.revisions.push_back(ClipTenant::revision(r, 1));
        }
        start({shot});
        // Each call waits (a while at most) for the rest of a group of four,
        // and the most calls open at once is recorded.
        struct Gate {
            std::mutex mutex;
            std::condition_variable changed;
            int arrived = 0;
            int open = 0;
            int most = 0;
        };
        auto gate = std::make_shared<Gate>();
        const auto inner = tenant_->artifactsHandler();
        fake_->setHandler<quovex::GetArtifactsRequest>(
            [gate, inner](const quovex::GetArtifactsRequest& request,
                          quovex::GetArtifactsResponse* response) {
                {
                    std::unique_lock lock(gate->mutex);
                    // Call k belongs to group k / 4 and waits until its whole group has arrived.
                    // Calls 0 to 3 are released once arrived reaches 4. Twenty calls make five
                    // full groups, so no group waits out the two seconds. If more than four calls
                    // ran at once, most would exceed 4; if fewer, groups would stall until the
                    // timeout and most would stay below 4.
                    const int wave = gate->arrived++ / 4;
                    gate->most = std::max(gate->most, ++gate->open);
                    gate->changed.notify_all();
                    gate->changed.wait_for(lock, std::chrono::seconds(2),
                                           [&] { return gate->arrived >= (wave + 1) * 4; });
                    --gate->open;
                }
                // The real tenant answer is produced only after the gate, outside the lock.
                return inner(request, response);
            });
        expand(itemId("shot"));
        QCOMPARE(shortIds(tiles(), "shot"), range(20, 1, 1));
        QCOMPARE(gate->most, 4);
        QCOMPARE(callsOf("GetArtifacts"), 20);
    }

    // Revisions 9 to 3 give 28 clips and revision 2 gives 2 more, reaching the limit of 30.
    // Revisions are listed newest first, so revision 1 is index 8 and is left to a load-more tile,
    // "?more=8".
    void thirtyClipsAtMostThenALoadMoreTile() {
        Item shot{.name = "shot"};
        for (int r = 9; r >= 3; --r) {
            shot.revisions.push_back(ClipTenant::revision(r, 4));
        }
        shot.revisions.push_back(ClipTenant::revision(2, 2));
        shot.revisions.push_back(ClipTenant::revision(1, 1));
        start({shot});
        expand(itemId("shot"));
        QStringList expected = range(9, 3, 4) + range(2, 2, 2);
        expected.append("?more=8");
        QCOMPARE(shortIds(tiles(), "shot"), expected);
        const MediaItem more = tiles().last();
        QVERIFY(more.isLoadMoreSentinel());
        QCOMPARE(state().items().last().nextRevisionIndex(), 8);

        // The load-more tile is replaced in place by r1-0, built from the revisions already
        // fetched, so GetRevisions is still called once.
        expand(more.id());
        expected.replace(expected.size() - 1, "r1-0");
        QCOMPARE(shortIds(tiles(), "shot"), expected);
        // The revisions were fetched once for both expansions.
        QCOMPARE(callsOf("GetRevisions"), 1);
    }

    void aBatchCutShortOffersItsUnshownRevisionsAgain_data() {
        QTest::addColumn<QList<int>>("artifactsPerRevision");
        QTest::addColumn<int>("nextIndex");
        // 8 + 8 + 8 + 6 of 8: the newest-but-three revision was cut.
        QTest::newRow("cut inside the first group") << QList<int>{8, 8, 8, 8, 1, 1} << 3;
        // 16 + 14: the second group is not asked, nothing of it was shown.
        QTest::newRow("second group not asked") << QList<int>{4, 4, 4, 18, 1, 1, 1, 1, 1} << 4;
        // One revision holds more than the limit: the next one follows it.
        QTest::newRow("one revision over the limit") << QList<int>{35, 2} << 1;
    }
    // In each data row, 30 clips are shown and the rest is offered from nextIndex, the index of
    // the first revision not fully shown.
    void aBatchCutShortOffersItsUnshownRevisionsAgain() {
        QFETCH(QList<int>, artifactsPerRevision);
        QFETCH(int, nextIndex);
        Item shot{.name = "shot"};
        // Revisions are numbered from the count down to 1, so the first one listed is the newest.
        int number = int(artifactsPerRevision.size());
        for (int count : artifactsPerRevision) {
            shot.revisions.push_back(ClipTenant::revision(number--, count));
        }
        start({shot});
        expand(itemId("shot"));
        // 30 clips plus one load-more tile.
        QCOMPARE(tiles().size(), 31);
        QCOMPARE(state().items().last().nextRevisionIndex(), nextIndex);

        // Following the load-more tiles shows every clip once, newest first,
        // except what one revision holds beyond the limit.
        while (tiles().last().isLoadMoreSentinel()) {
            expand(tiles().last().id());
        }
        QStringList expected;
        number = int(artifactsPerRevision.size());
        for (int count : artifactsPerRevision) {
            // A revision over the limit shows only its first 30 clips; e.g. {35, 2} gives r2-0 to
            // r2-29, then r1-0 and r1-1.
            expected += range(number, number, std::min(count, 30));
            --number;
        }
        QCOMPARE(shortIds(tiles(), "shot"), expected);
    }

    void deprecatedArtifacts_data() {
        QTest::addColumn<bool>("includeDeprecated");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("left out") << false << QStringList({"r3-0", "?r=2", "r1-0"});
        QTest::newRow("included") << true << QStringList({"r3-0", "r2-0", "r2-1", "r1-0"});
    }
    // Revision 2 has only deprecated artifacts. When they are left out, it stays a revision row,
    // "?r=2", of type "item" and revision "v2", between the clips of revisions 3 and 1.
    void deprecatedArtifacts() {
        QFETCH(bool, includeDeprecated);
        QFETCH(QStringList, expected);
        ClipTenant::RevisionSpec two = ClipTenant::revision(2, 2);
        for (auto& artifact : two.artifacts) {
            artifact.deprecated = true;
        }
        start({{.name = "shot",
                .revisions = {ClipTenant::revision(3, 1), two, ClipTenant::revision(1, 1)}}},
              includeDeprecated);
        expand(itemId("shot"));
        QCOMPARE(shortIds(tiles(), "shot"), expected);
        if (!includeDeprecated) {
            const MediaItem revisionTile = tiles()[1];
            QCOMPARE(revisionTile.revision(), "v2");
            QCOMPARE(revisionTile.type(), "item");
        }
    }

    // Only revision 2 keeps its row when its artifact call fails; the revisions around it still
    // expand, and the failure is logged with its revision number.
    void aFailingArtifactCallCostsOnlyItsRevision() {
        ClipTenant::RevisionSpec two = ClipTenant::revision(2, 2);
        two.failArtifacts = true;
        start({{.name = "shot",
                .revisions = {ClipTenant::revision(3, 2), two, ClipTenant::revision(1, 1)}}});
        LogCapture log;
        expand(itemId("shot"));
        QCOMPARE(shortIds(tiles(), "shot"), QStringList({"r3-0", "r3-1", "?r=2", "r1-0"}));
        QVERIFY(log.contains("Failed to get artifacts for revision 2: "));
    }

    // A failed revision list leaves the item row in place and is logged. Once the tenant serves
    // the item again and the clock has passed the one-second wait, the same expansion succeeds.
    void aFailingRevisionListLeavesTheItemToTryAgain() {
        start({{.name = "shot", .revisions = {ClipTenant::revision(1, 1)}}});
        fake_->setStatus<quovex::GetRevisionsRequest>(grpc::StatusCode::INTERNAL, "boom");
        LogCapture log;
        expand(itemId("shot"));
        QCOMPARE(shortIds(tiles(), "shot"), QStringList({"item"}));
        QVERIFY(log.contains("Failed to fetch details for " + itemId("shot") + ": "));

        tenant_->serve({{.name = "shot", .revisions = {ClipTenant::revision(1, 1)}}});
        clock_->advance(std::chrono::seconds(1));
        expand(itemId("shot"));
        QCOMPARE(shortIds(tiles(), "shot"), QStringList({"r1-0"}));
    }

    // A failure is kept with the row, for its tile to say, until a later
    // request passes; a revision whose artifacts failed is not done: asked
    // again, its clips take its place.
    void failuresStayWithTheirRowUntilARetryPasses() {
        ClipTenant::RevisionSpec two = ClipTenant::revision(2, 2);
        two.failArtifacts = true;
        const Item failing{.name = "shot", .revisions = {ClipTenant::revision(3, 1), two}};
        start({failing});
        fake_->setStatus<quovex::GetRevisionsRequest>(grpc::StatusCode::INTERNAL, "boom");
        expand(itemId("shot"));
        QVERIFY(state().detailsFailures().value(itemId("shot")).contains("boom"));

        tenant_->serve({failing});
        // retryDetails is called without advancing the clock, so it does not wait for the backoff
        // that expand observes.
        awaitTask(notifier().retryDetails(itemId("shot")));
        QCOMPARE(shortIds(tiles(), "shot"), QStringList({"r3-0", "?r=2"}));
        const QString revisionRow = itemId("shot") + "?r=2";
        // The item-level failure is gone, and the revision row's failure is kept under its own id.
        QCOMPARE(state().detailsFailures().keys(), QStringList({revisionRow}));
        QVERIFY(state().detailsFailures().value(revisionRow).contains("artifact store down"));

        // Still failing: the row stays and says so; then the store answers.
        awaitTask(notifier().retryDetails(revisionRow));
        QCOMPARE(shortIds(tiles(), "shot"), QStringList({"r3-0", "?r=2"}));
        QVERIFY(state().detailsFailures().contains(revisionRow));
        two.failArtifacts = false;
        tenant_->serve({{.name = "shot", .revisions = {ClipTenant::revision(3, 1), two}}});
        awaitTask(notifier().retryDetails(revisionRow));
        QCOMPARE(shortIds(tiles(), "shot"), QStringList({"r3-0", "r2-0", "r2-1"}));
        QVERIFY(state().detailsFailures().isEmpty());

        // A reload forgets the failures with the rows.
        fake_->setStatus<quovex::GetRevisionsRequest>(grpc::StatusCode::INTERNAL, "boom");
        awaitTask(notifier().loadFirstPage());
        expand(itemId("shot"));
        QVERIFY(!state().detailsFailures().isEmpty());
        awaitTask(notifier().loadFirstPage());
        QVERIFY(state().detailsFailures().isEmpty());
    }

    // Revision 2 is listed twice. Only the clips of the one listed last ("later-") appear, with no
    // copy from the first.
    void duplicateRevisionNumbersGiveOneSetOfClips() {
        ClipTenant::RevisionSpec later = ClipTenant::revision(2, 1, "later-");
        start({{.name = "shot",
                .revisions = {ClipTenant::revision(2, 2), ClipTenant::revision(1, 1), later}}});
        expand(itemId("shot"));
        QCOMPARE(shortIds(tiles(), "shot"), QStringList({"later-r2-0", "r1-0"}));
    }

    // A clip, a revision row of a revision with no artifacts, an unknown id and an already
    // expanded item must each cost no call, change no tile and leave nothing pending.
    void requestsThatExpandNothing() {
        start({{.name = "shot", .revisions = {ClipTenant::revision(2, 1)}},
               {.name = "empty", .revisions = {ClipTenant::revision(1, 0)}}});
        expand(itemId("shot"));
        expand(itemId("empty"));
        // Only calls made by the four requests below are counted.
        fake_->clearRecordings();
        const QList<MediaItem> before = tiles();
        for (const QString& id : {clipId("shot", 2, "r2-0.png"), itemId("empty") + "?r=1",
                                  QString("qref://demo/unknown.image"), itemId("shot")}) {
            expand(id);
        }
        QCOMPARE(fake_->calls().size(), std::size_t(0));
        QCOMPARE(shortIds(tiles(), "shot"), shortIds(before, "shot"));
        QCOMPARE(state().pendingDetails(), 0);
    }

    // With each revision call delayed by 100 ms, twelve requests can be pending; the thirteenth is
    // dropped, so shot12 keeps its item row and only twelve calls are made.
    void theThirteenthPendingRequestIsDropped() {
        std::vector<Item> items;
        for (int i = 0; i < 13; ++i) {
            items.push_back(
                {.name = "shot" + std::to_string(i), .revisions = {ClipTenant::revision(1, 1)}});
        }
        start(items);
        fake_->setDelay<quovex::GetRevisionsRequest>(std::chrono::milliseconds(100));
        QList<quovex::platform::SharedFuture<void>> requests;
        for (int i = 0; i < 13; ++i) {
            requests.append(quovex::platform::SharedFuture<void>::fromTask(
                notifier().fetchDetails(itemId("shot" + std::to_string(i)))));
        }
        // The dropped request completes at once, before any microtask has run.
        QVERIFY(requests.last().isReady());
        // Lets the queued requests register, so the pending count below is settled.
        quovex::platform::drainMicrotasks();
        QCOMPARE(state().pendingDetails(), 12);
        QVERIFY(waitUntil([&] { return requests[11].isReady(); }, std::chrono::seconds(30)));
        QVERIFY(waitUntil([&] { return state().pendingDetails() == 0; }));
        QCOMPARE(shortIds(tiles(), "shot0"), QStringList({"r1-0"}));
        QCOMPARE(shortIds(tiles(), "shot11"), QStringList({"r1-0"}));
        QCOMPARE(shortIds(tiles(), "shot12"), QStringList({"item"}));
        QCOMPARE(callsOf("GetRevisions"), 12);
    }

    // Twenty steps of 100 ms give two seconds of fake time with playback on, and no call is made.
    // One step after playback ends, the held request runs.
    void playbackHoldsQueuedRequests() {
        start({{.name = "shot", .revisions = {ClipTenant::revision(1, 1)}}});
        auto& playback = container_->read(playbackModeActiveProvider.notifier());
        playback.setState(true);
        const auto request =
            quovex::platform::SharedFuture<void>::fromTask(notifier().fetchDetails(itemId("shot")));
        for (int i = 0; i < 20; ++i) {
            clock_->advance(std::chrono::milliseconds(100));
            quovex::platform::processPendingEvents(1);
        }
        QCOMPARE(callsOf("GetRevisions"), 0);
        QVERIFY(!request.isReady());
        playback.setState(false);
        clock_->advance(std::chrono::milliseconds(100));
        QVERIFY(waitUntil([&] { return request.isReady(); }));
        QCOMPARE(callsOf("GetRevisions"), 1);
        QCOMPARE(shortIds(tiles(), "shot"), QStringList({"r1-0"}));
    }

    // A reload while the request is held makes it complete without ever calling the service, and
    // the item keeps its row. A new expansion afterwards costs exactly one call and leaves nothing
    // pending.
    void aRequestHeldByPlaybackEndsWithTheReloadThatReplacedIt() {
        start({{.name = "shot", .revisions = {ClipTenant::revision(1, 1)}}});
        auto& playback = container_->read(playbackModeActiveProvider.notifier());
        playback.setState(true);
        const auto held =
            quovex::platform::SharedFuture<void>::fromTask(notifier().fetchDetails(itemId("shot")));
        clock_->advance(std::chrono::milliseconds(100));
        quovex::platform::processPendingEvents(1);
        awaitTask(notifier().loadFirstPage());
        playback.setState(false);
        clock_->advance(std::chrono::milliseconds(100));
        QVERIFY(waitUntil([&] { return held.isReady(); }));
        QCOMPARE(callsOf("GetRevisions"), 0);
        QCOMPARE(shortIds(tiles(), "shot"), QStringList({"item"}));

        // The new listing expands the same tile as if nothing had been held.
        expand(itemId("shot"));
        QCOMPARE(shortIds(tiles(), "shot"), QStringList({"r1-0"}));
        QCOMPARE(callsOf("GetRevisions"), 1);
        QCOMPARE(state().pendingDetails(), 0);
    }

    // A broken item in view must not turn the window into a load generator.
    void aFailedExpansionWaitsLongerBeforeEachRetry() {
        start({{.name = "shot", .revisions = {ClipTenant::revision(1, 1)}}});
        fake_->setStatus<quovex::GetRevisionsRequest>(grpc::StatusCode::UNAVAILABLE, "down");
        // Advances the fake clock by ms, asks again and returns the call count so far.
        const auto askAfter = [&](int ms) {
            clock_->advance(std::chrono::milliseconds(ms));
            expand(itemId("shot"));
            return callsOf("GetRevisions");
        };
        QCOMPARE(askAfter(0), 1);
        QCOMPARE(askAfter(250), 1);
        // The first wait is over 250 ms and at most 1 s (t = 1000). The second is over 1.5 s and
        // at most 2 s, so the call at t = 3000 is the third.
        QCOMPARE(askAfter(750), 2);
        QCOMPARE(askAfter(1500), 2);
        QCOMPARE(askAfter(500), 3);
        for (int i = 0; i < 8; ++i) {
            askAfter(60000);
        }
        const int capped = callsOf("GetRevisions");
        // After eight asks 60 s apart, the wait is capped: over 59 s and at most 60 s.
        QCOMPARE(askAfter(59000), capped);
        QCOMPARE(askAfter(1000), capped + 1);

        // A reload forgets the failures, and a success the wait.
        tenant_->serve({{.name = "shot", .revisions = {ClipTenant::revision(1, 1)}}});
        awaitTask(notifier().loadFirstPage());
        // After the reload, the next ask calls at once with no wait and expands.
        QCOMPARE(askAfter(0), capped + 2);
        QCOMPARE(shortIds(tiles(), "shot"), QStringList({"r1-0"}));
    }

    // A fetch still in flight during a reload has its answer dropped. The row stays "item",
    // nothing stays pending, and a fresh expansion calls the service again.
    void aNewGenerationIgnoresTheWorkOfTheOldOne() {
        start({{.name = "shot", .revisions = {ClipTenant::revision(1, 1)}}});
        fake_->setDelay<quovex::GetRevisionsRequest>(std::chrono::milliseconds(200));
        const auto stale =
            quovex::platform::SharedFuture<void>::fromTask(notifier().fetchDetails(itemId("shot")));
        QVERIFY(waitUntil([&] { return callsOf("GetRevisions") == 1; }));
        awaitTask(notifier().loadFirstPage());
        QVERIFY(waitUntil([&] { return stale.isReady(); }));
        QCOMPARE(shortIds(tiles(), "shot"), QStringList({"item"}));
        QCOMPARE(state().pendingDetails(), 0);

        fake_->setDelay<quovex::GetRevisionsRequest>(std::chrono::milliseconds(0));
        expand(itemId("shot"));
        QCOMPARE(shortIds(tiles(), "shot"), QStringList({"r1-0"}));
        QCOMPARE(callsOf("GetRevisions"), 2);
    }

    // shot lists revision 1 and then revision 2, and r2-0 has no location. The preview is r2-1,
    // the other clip of revision 2. The grid itself stays unexpanded, "blank" has no located clip
    // and so no preview, and a clip previews as itself.
    void previewOfATile() {
        ClipTenant::RevisionSpec unlocated = ClipTenant::revision(1, 2);
        unlocated.artifacts[0].location = "";
        unlocated.artifacts[1].location = "";
        ClipTenant::RevisionSpec second = ClipTenant::revision(2, 2);
        second.artifacts[0].location = "";
        start({{.name = "shot", .revisions = {ClipTenant::revision(1, 1), second}},
               {.name = "blank", .revisions = {unlocated}}});
        // The first tile is still shot's item row, since nothing has been expanded.
        const MediaItem shot = tiles()[0];
        QCOMPARE(shot.id(), itemId("shot"));

        const std::optional<MediaItem> preview = awaitTask(notifier().fetchPreviewForItem(shot));
        QVERIFY(preview);
        QCOMPARE(preview->id(), clipId("shot", 2, "r2-1.png"));
        QCOMPARE(preview->location(), "renders/r2-1.png");
        QCOMPARE(shortIds(tiles(), "shot"), QStringList({"item"}));

        QVERIFY(!awaitTask(notifier().fetchPreviewForItem(tiles()[1])));
        // A tile that can be shown as it is comes back unchanged.
        const std::optional<MediaItem> same = awaitTask(notifier().fetchPreviewForItem(*preview));
        QCOMPARE(same->id(), preview->id());
    }
};

QTEST_MAIN(TestClipExpansion)
#include "test_clip_expansion.moc"
