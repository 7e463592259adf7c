/*
 * Drives a paged listing served by a fake asset service and checks how rows hidden by search chips
 * are expanded into their clips. Each test starts the listing through the ClipListing fixture with
 * the fake clock injected. It keeps the shown-tiles provider listened to and records the highest
 * count of pending detail requests the paged state ever reports. Setting chips through
 * searchChipsProvider hides rows. The tests then wait until the state is settled and compare the
 * shown tile ids and the number of GetRevisions calls, which count the rows asked for their clips.
 */
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <memory>

#include "app/providers/paged_items_provider.h"
#include "app/providers/search_providers.h"
#include "platform/async/fake_clock.h"
#include "platform/state/clock_provider.h"
#include "tests/support/await_task.h"
#include "tests/support/clip_listing.h"
#include "tests/support/fake_asset_service.h"

using namespace quovex::app;
using quovex::platform::FakeClock;
using quovex::platform::state::ProviderContainer;
using quovex::platform::state::ProviderSubscription;
using quovex::test::awaitTask;
using quovex::test::ClipListing;
using quovex::test::ClipTenant;
using quovex::test::waitUntil;
using Item = ClipTenant::ItemSpec;

namespace {

// Id of a clip tile, the artifact qref; e.g. clipId("pic0", 2, "r2-0.png") is the tile of pic0's
// artifact r2-0.png in revision 2.
QString clipId(const std::string& item, int revision, const std::string& artifact) {
    return QString::fromStdString(ClipTenant::artifactQref(item, revision, artifact));
}

// Id of a row's own tile, its item qref, as shown for a row the chips let through without
// expanding it.
QString itemId(const std::string& name) {
    return QString::fromStdString(ClipTenant::itemQref(name));
}

// Items whose second revision (tag "t2") only some have.
std::vector<Item> tenantItems(int count, int withSecondRevision) {
    std::vector<Item> items;
    for (int i = 0; i < count; ++i) {
        Item item{.name = "pic" + std::to_string(i), .revisions = {ClipTenant::revision(1, 1)}};
        // With count 3 and withSecondRevision 2, pic0 and pic1 get revisions 1 and 2, while pic2
        // has revision 1 only; the chip tests rely on pic2 never matching "t2".
        if (i < withSecondRevision) {
            item.revisions.push_back(ClipTenant::revision(2, 1));
        }
        items.push_back(item);
    }
    return items;
}

// A prompt long enough for the grid's filter to keep its search text.
std::string largePrompt(const std::string& word) {
    std::string prompt;
    // Repeats "<word> at sea, " until the prompt reaches 20000 characters. "harbour at sea, " is
    // 16 characters, so exactly 1250 copies. "dusk at sea, " is 13, so it takes 1539 copies and
    // 20007 characters.
    while (prompt.size() < 20000) {
        prompt += word + " at sea, ";
    }
    return prompt;
}

}  // namespace

// The grid builds only the tiles the chips let through, and a tile not built
// never asks for its clips: the listing expands the rows the chips hide while
// their clips are unknown, so a chip finds the same tiles whenever it was set.
class TestHiddenRowExpansion : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> clock_;
    // Owns the fake service, the tenant and the provider container. container_ points into it and
    // is valid only while it lives.
    std::unique_ptr<ClipListing> listing_;
    ProviderContainer* container_ = nullptr;
    // Keeps quovexMediaItemsProvider listened to, so the shown tiles stay computed between reads.
    ProviderSubscription shown_;
    // Listens to the paged state to record the peak of pendingDetails in mostPending_.
    ProviderSubscription pending_;
    int mostPending_ = 0;

    void start(std::vector<Item> items) {
        // The clock override makes the retry waits follow clock_->advance instead of real time.
        // mostPending_ is reset before its listener attaches, so each test measures only its own
        // peak.
        listing_->start(std::move(items), false,
                        {quovex::platform::state::clockProvider.overrideWithValue(clock_.get())});
        container_ = listing_->container.get();
        shown_ = container_->listen(quovexMediaItemsProvider, [](const auto&, const auto&) {});
        mostPending_ = 0;
        pending_ = container_->listen(pagedItemsProvider, [this](const auto&, const auto& next) {
            mostPending_ = std::max(mostPending_, next.pendingDetails());
        });
    }

    void setChips(const QStringList& chips) {
        // Replaces the whole chip list; an empty list clears every chip.
        container_->read(searchChipsProvider.notifier()).setState(chips);
    }
    QStringList shownIds() {
        QStringList ids;
        for (const MediaItem& tile : container_->read(quovexMediaItemsProvider)) {
            ids.append(tile.id());
        }
        return ids;
    }
    int callsOf(std::string_view method) { return int(listing_->fake.calls(method).size()); }
    // Settled means the page is loaded and no detail request is in flight. Tests wait on this
    // before counting calls, since counts taken earlier can still grow.
    bool settled() {
        const PagedItemsState state = container_->read(pagedItemsProvider);
        return !state.isLoading() && state.pendingDetails() == 0;
    }

  private slots:
    void init() {
        clock_ = std::make_unique<FakeClock>();
        listing_ = std::make_unique<ClipListing>();
    }

    // Subscriptions go first, then the listing that owns their container, then the clock the
    // container was handed as a raw pointer.
    void cleanup() {
        shown_ = {};
        pending_ = {};
        listing_.reset();
        clock_.reset();
    }

    void aChipFindsTheSameClipsWhenSetBeforeOrAfterTheListing_data() {
        QTest::addColumn<bool>("beforeReload");
        QTest::newRow("chip set, then reload") << true;
        QTest::newRow("chip set on a listing shown") << false;
    }
    // Both rows must end the same. Chip "T2" hides all three rows, matching the tag t2 regardless
    // of case, and each row is asked for its revisions once. Only pic0 and pic1 have a
    // second-revision clip to show; pic2's revision-1 clip stays hidden.
    void aChipFindsTheSameClipsWhenSetBeforeOrAfterTheListing() {
        QFETCH(bool, beforeReload);
        start(tenantItems(3, 2));
        if (beforeReload) {
            // The chip is set before the first page is reloaded, so expansion starts from a
            // listing loaded under the chip.
            setChips({"T2"});
            awaitTask(listing_->notifier().loadFirstPage());
        } else {
            setChips({"T2"});
        }
        const QStringList expected{clipId("pic0", 2, "r2-0.png"), clipId("pic1", 2, "r2-0.png")};
        QVERIFY(waitUntil([&] { return settled() && shownIds().size() == 2; }));
        QCOMPARE(shownIds(), expected);
        // Every hidden row was asked for once; the clips that do not match
        // stay hidden by the chip's rule.
        QCOMPARE(callsOf("GetRevisions"), 3);
        QVERIFY(!shownIds().contains(clipId("pic2", 1, "r1-0.png")));
    }

    void rowsTheChipsLetThroughAreLeftToTheGrid() {
        start(tenantItems(3, 3));
        // The first row's name matches: its tile is built and asks by itself.
        setChips({"pic0"});
        // Two calls: only pic1 and pic2 are hidden by the chip and expanded, while pic0 matches by
        // name and is left to its own tile.
        QVERIFY(waitUntil([&] { return settled() && callsOf("GetRevisions") == 2; }));
        QCOMPARE(shownIds(), QStringList({itemId("pic0")}));
        for (const auto& request : listing_->fake.requests<quovex::GetRevisionsRequest>()) {
            QVERIFY(request.item_qref().uri() != ClipTenant::itemQref("pic0"));
        }
    }

    // Prompts of kilobytes, whose search texts the grid's filter keeps: the
    // rows are judged as the grid judges their tiles, for each chip added.
    void rowsWithLargePromptsAreJudgedAsTheGridJudgesThem() {
        std::vector<Item> items = tenantItems(3, 3);
        items[0].prompt = largePrompt("harbour");
        items[1].prompt = largePrompt("dusk");
        start(items);
        // "Harbour" matches pic0's prompt whatever the case, so pic0's tile stays and only pic1
        // and pic2 are expanded.
        setChips({"Harbour"});
        QVERIFY(waitUntil([&] { return settled() && callsOf("GetRevisions") == 2; }));
        QCOMPARE(shownIds(), QStringList({itemId("pic0")}));
        for (const auto& request : listing_->fake.requests<quovex::GetRevisionsRequest>()) {
            QVERIFY(request.item_qref().uri() != ClipTenant::itemQref("pic0"));
        }
        // The second chip also occurs in pic0's prompt, whose repeats read "... harbour at sea,
        // harbour ...". So pic0 still passes and no new request goes out.
        setChips({"Harbour", "AT SEA, harbour"});
        QVERIFY(waitUntil([&] { return settled(); }));
        QCOMPARE(callsOf("GetRevisions"), 2);
        QCOMPARE(shownIds(), QStringList({itemId("pic0")}));
        // Now the first row is hidden too, and only its clips can tell.
        setChips({"Harbour", "dusk"});
        // The third call is pic0's. pic1 matches "dusk" but not "Harbour", so no tile passes both
        // chips and nothing is shown.
        QVERIFY(waitUntil([&] { return settled() && callsOf("GetRevisions") == 3; }));
        QCOMPARE(shownIds(), QStringList());
    }

    void hiddenRowsExpandInBatchesUnderTheLimit() {
        // All 40 rows are hidden by "t2" and each is expanded once. The peak of pending detail
        // requests reaches MOST_PENDING_DETAILS exactly, and since mostPending_ is a running
        // maximum it never went above.
        start(tenantItems(40, 40));
        setChips({"t2"});
        QStringList clips;
        for (int i = 0; i < 40; ++i) {
            clips.append(clipId("pic" + std::to_string(i), 2, "r2-0.png"));
        }
        QVERIFY(waitUntil([&] { return settled() && shownIds() == clips; }));
        QCOMPARE(callsOf("GetRevisions"), 40);
        QCOMPARE(mostPending_, PagedItemsNotifier::MOST_PENDING_DETAILS);
    }

    void aHiddenRowThatFailedIsTriedAgainAfterItsWait() {
        const std::vector<Item> items = tenantItems(1, 1);
        start(items);
        // Every GetRevisions call fails until the tenant is served again, so the single hidden
        // row's first expansion fails.
        listing_->fake.setStatus<quovex::GetRevisionsRequest>(grpc::StatusCode::UNAVAILABLE,
                                                              "down");
        setChips({"t2"});
        QVERIFY(waitUntil([&] { return settled() && callsOf("GetRevisions") == 1; }));
        listing_->tenant.serve(items);
        // 999 ms after the failure no retry has gone out; processEvents lets any timer that is due
        // run before the check.
        clock_->advance(std::chrono::milliseconds(999));
        QCoreApplication::processEvents();
        QVERIFY(settled());
        QCOMPARE(callsOf("GetRevisions"), 1);
        // The last millisecond completes the 1000 ms wait: the row is asked again, and the second
        // answer shows its clip.
        clock_->advance(std::chrono::milliseconds(1));
        QVERIFY(waitUntil([&] {
            return settled() && shownIds() == QStringList({clipId("pic0", 2, "r2-0.png")});
        }));
        QCOMPARE(callsOf("GetRevisions"), 2);
    }

    void clearingTheChipsStopsTheExpansionOfHiddenRows() {
        start(tenantItems(30, 30));
        // Each answer takes 20 ms, so requests are still in flight when the chips are cleared. At
        // most one batch of MOST_PENDING_DETAILS rows may have been asked by then, and no more go
        // out.
        listing_->fake.setDelay<quovex::GetRevisionsRequest>(std::chrono::milliseconds(20));
        setChips({"t2"});
        QVERIFY(waitUntil([&] { return callsOf("GetRevisions") >= 1; }));
        setChips({});
        QVERIFY(waitUntil([&] { return settled(); }));
        QVERIFY(callsOf("GetRevisions") <= PagedItemsNotifier::MOST_PENDING_DETAILS);
    }
};

QTEST_MAIN(TestHiddenRowExpansion)
#include "test_hidden_row_expansion.moc"
