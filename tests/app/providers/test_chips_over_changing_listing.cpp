#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/providers/chip_filter_thread.h"
#include "app/providers/list_view_items_provider.h"
#include "app/providers/media_filtering.h"
#include "app/providers/paged_items_provider.h"
#include "app/providers/search_providers.h"
#include "platform/async/event_loop.h"
#include "platform/state/clock_provider.h"
#include "tests/support/await_task.h"
#include "tests/support/clip_listing.h"
#include "tests/support/fake_asset_service.h"

using namespace quovex::app;
using quovex::platform::state::ProviderContainer;
using quovex::platform::state::ProviderSubscription;
using quovex::test::awaitTask;
using quovex::test::ClipListing;
using quovex::test::ClipTenant;
using quovex::test::waitUntil;
using Item = ClipTenant::ItemSpec;

namespace {

// More rows than one published chunk; a third with each prompt, a third
// without one, each with one clip.
std::vector<Item> tenantItems(int count = 450) {
    std::vector<Item> items;
    for (int i = 0; i < count; ++i) {
        const char* prompt = i % 3 == 0 ? "harbour at dawn" : i % 3 == 1 ? "dusk over the bay" : "";
        items.push_back({.name = "pic" + std::to_string(i),
                         .revisions = {ClipTenant::revision(1, 1)},
                         .prompt = prompt});
    }
    return items;
}

QStringList idsOf(const GrowingList<MediaItem>& tiles) {
    QStringList ids;
    for (const MediaItem& tile : tiles) {
        ids.append(tile.id());
    }
    return ids;
}

QStringList qrefsOf(const QList<ItemListEntry>& entries) {
    QStringList qrefs;
    for (const ItemListEntry& entry : entries) {
        qrefs.append(entry.qref());
    }
    return qrefs;
}

// Holds the chip filter thread until it goes out of scope.
class HeldThread {
  public:
    HeldThread() {
        chipFilterThread()->start([this] {
            started_.release();
            release_.acquire();
        });
        started_.acquire();
    }
    ~HeldThread() { release_.release(); }

  private:
    QSemaphore started_;
    QSemaphore release_;
};

}  // namespace

// The chips are applied away from the UI thread while the listing changes
// under them: once everything settled the grid shows what filtering the
// listing as it is gives, and a result for chips already replaced is never
// shown, in the grid as in the list.
class TestChipsOverChangingListing : public QObject {
    Q_OBJECT

    std::unique_ptr<ClipListing> listing_;
    ProviderContainer* container_ = nullptr;
    ProviderSubscription shown_;
    ProviderSubscription listed_;
    // Every value published after the chips last changed.
    std::vector<GrowingList<MediaItem>> tilesSeen_;
    std::vector<QList<ItemListEntry>> rowsSeen_;

    void start() {
        listing_->start(tenantItems());
        container_ = listing_->container.get();
        watch();
    }
    void watch() {
        shown_ = container_->listen(quovexMediaItemsProvider,
                                    [this](const auto&, const GrowingList<MediaItem>& next) {
                                        tilesSeen_.push_back(next);
                                    });
        listed_ = container_->listen(itemsListProvider, [this](const auto&, const auto& next) {
            if (const QList<ItemListEntry>* rows = next.valueOrNull(); rows && !next.isLoading()) {
                rowsSeen_.push_back(*rows);
            }
        });
    }
    void setChips(const QStringList& chips) {
        tilesSeen_.clear();
        rowsSeen_.clear();
        container_->read(searchChipsProvider.notifier()).setState(chips);
    }
    // What filtering the listing's tiles as they are now gives.
    QStringList expectedIds() {
        const PagedItemsState state = container_->read(pagedItemsProvider);
        const QStringList chips = container_->read(searchChipsProvider);
        return idsOf(filterMediaItems(
            state.mediaItems().toList(), {}, chips,
            DateTime::fromMillisecondsSinceEpoch(
                container_->read(quovex::platform::state::clockProvider)->nowMs())));
    }
    bool settledOn(const QStringList& expected) {
        const PagedItemsState state = container_->read(pagedItemsProvider);
        return !state.isLoading() && state.pendingDetails() == 0 &&
               idsOf(container_->read(quovexMediaItemsProvider)) == expected;
    }
    int callsOf(std::string_view method) { return int(listing_->fake.calls(method).size()); }

  private slots:
    void init() {
        listing_ = std::make_unique<ClipListing>();
        tilesSeen_.clear();
        rowsSeen_.clear();
    }

    void cleanup() {
        shown_ = {};
        listed_ = {};
        listing_.reset();
    }

    void aChipOverAGrowingOrExpandingListingShowsWhatFilteringItGives_data() {
        QTest::addColumn<QString>("when");
        QTest::newRow("before the load") << "before";
        QTest::newRow("at the load's first chunk") << "chunk";
        QTest::newRow("on the listing shown, its hidden rows expanding") << "shown";
    }
    void aChipOverAGrowingOrExpandingListingShowsWhatFilteringItGives() {
        QFETCH(QString, when);
        start();
        if (when == "before") {
            setChips({"Dusk"});
            awaitTask(listing_->notifier().loadFirstPage());
        } else if (when == "chunk") {
            bool set = false;
            ProviderSubscription chunks = container_->listen(
                pagedItemsProvider, [&](const auto&, const PagedItemsState& next) {
                    if (!set && next.isLoading() && !next.items().isEmpty()) {
                        set = true;
                        setChips({"Dusk"});
                    }
                });
            awaitTask(listing_->notifier().loadFirstPage());
            QVERIFY(set);
        } else {
            setChips({"Dusk"});
        }
        // The rows the chip hides are expanded meanwhile, each changing the
        // listing. Until the chip's check of the hidden rows has come back,
        // nothing is pending yet, so settling counts only once they were asked for.
        QVERIFY(
            waitUntil([&] { return callsOf("GetRevisions") >= 300 && settledOn(expectedIds()); }));
        const QStringList shown = idsOf(container_->read(quovexMediaItemsProvider));
        QCOMPARE(shown.size(), 150);
        QCOMPARE(shown, expectedIds());
    }

    // One pass runs at a time: rows expanded twice while it waits are
    // filtered by the next pass, from the listing as it is by then.
    void whatChangesWhileAPassRunsIsFilteredNext() {
        start();
        setChips({"dusk"});
        QVERIFY(waitUntil([&] { return settledOn(expectedIds()); }));
        const QStringList before = idsOf(container_->read(quovexMediaItemsProvider));
        {
            HeldThread held;
            awaitTask(listing_->notifier().fetchDetails(
                QString::fromStdString(ClipTenant::itemQref("pic1"))));
            quovex::platform::processPendingEvents();
            awaitTask(listing_->notifier().fetchDetails(
                QString::fromStdString(ClipTenant::itemQref("pic4"))));
            quovex::platform::processPendingEvents();
            QCOMPARE(idsOf(container_->read(quovexMediaItemsProvider)), before);
        }
        QVERIFY(waitUntil([&] { return settledOn(expectedIds()); }));
        QVERIFY(expectedIds() != before);
    }

    void chipsChangedTwiceQuicklyEndWithTheSecondsRows_data() {
        QTest::addColumn<QStringList>("second");
        QTest::newRow("another chip") << QStringList{"dusk"};
        QTest::newRow("no chip") << QStringList{};
    }
    void chipsChangedTwiceQuicklyEndWithTheSecondsRows() {
        QFETCH(QStringList, second);
        start();
        // The grid's pass and the list's conversion for the first chip run to
        // their end; their results are still to be handed back.
        setChips({"harbour"});
        container_->read(quovexMediaItemsProvider);
        container_->read(itemsListProvider);
        quovex::platform::processPendingEvents();
        chipFilterThread()->waitForDone();
        QThreadPool::globalInstance()->waitForDone();
        setChips(second);
        QVERIFY(waitUntil([&] { return settledOn(expectedIds()); }));
        const auto listedNow = [&] {
            const auto rows = container_->read(itemsListProvider);
            return rows.isLoading() || !rows.valueOrNull() ? std::nullopt
                                                           : std::optional(*rows.valueOrNull());
        };
        QVERIFY(waitUntil([&] { return listedNow().has_value(); }));
        QCOMPARE(listedNow()->size(), second.isEmpty() ? 450 : 150);
        // Nothing shown since is what the first chip alone lets through:
        // rows of "harbour" only. Rows hidden by it meanwhile may have been
        // expanded into their clips, so the grid's are judged by their texts.
        const DateTime now = DateTime::now();
        for (const GrowingList<MediaItem>& tiles : tilesSeen_) {
            QVERIFY(tiles.isEmpty() ||
                    filterMediaItems(tiles.toList(), {}, {"harbour"}, now).size() < tiles.size());
        }
        QVERIFY(!rowsSeen_.empty());
        for (const QList<ItemListEntry>& rows : rowsSeen_) {
            QVERIFY(rows.isEmpty() || !std::all_of(rows.begin(), rows.end(), [](const auto& row) {
                        return row.metadata().value(u"prompt") == QStringLiteral("harbour at dawn");
                    }));
        }
    }
};

QTEST_MAIN(TestChipsOverChangingListing)
#include "test_chips_over_changing_listing.moc"
