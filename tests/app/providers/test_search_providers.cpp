/*
 * Drives a real paged listing over a fake asset service through the provider container and checks
 * how search chips and media filters narrow the tiles it shows. Each test starts a fresh
 * ClipListing with one item "shot" holding two revisions and one item "still" holding one. It then
 * listens to quovexMediaItemsProvider, so evaluations_ counts how often the shown tiles are
 * recomputed. The free search text must not narrow anything, while chip and type-filter results
 * arrive asynchronously, so the tests poll with waitUntil rather than reading once.
 */
#include <QtTest>

#include <memory>

#include "app/providers/client_provider.h"
#include "app/providers/paged_items_provider.h"
#include "app/providers/projects_provider.h"
#include "app/providers/search_providers.h"
#include "app/providers/selection_providers.h"
#include "app/providers/settings_provider.h"
#include "quovex/quovex_client.h"
#include "tests/support/await_task.h"
#include "tests/support/clip_listing.h"
#include "tests/support/fake_asset_service.h"

using namespace quovex::app;
using quovex::platform::state::ProviderContainer;
using quovex::platform::state::ProviderSubscription;
using quovex::test::awaitTask;
using quovex::test::ClipListing;
using quovex::test::ClipTenant;
using quovex::test::FakeAssetService;

namespace {

// Reduces tiles to their ids in order, so a comparison shows both which tiles appear and where,
// including the load-more tile.
QStringList idsOf(const QList<MediaItem>& tiles) {
    QStringList ids;
    for (const MediaItem& tile : tiles) {
        ids.append(tile.id());
    }
    return ids;
}

}  // namespace

// The filtered tiles of a real listing over the fake asset service.
class TestSearchProviders : public QObject {
    Q_OBJECT

    std::unique_ptr<ClipListing> clips_;
    // Borrowed from clips_ in init and not valid once cleanup resets clips_.
    ProviderContainer* container_ = nullptr;
    // Holding the subscription keeps the listener alive; resetting it stops the callback.
    ProviderSubscription shown_;
    // Counts notifications from quovexMediaItemsProvider since the last reset, so a test can tell
    // whether a change caused a recomputation.
    int evaluations_ = 0;

    // Each helper reads through the container when called, so it returns the current state rather
    // than a snapshot taken in init.
    PagedItemsNotifier& listing() { return container_->read(pagedItemsProvider.notifier()); }
    QList<MediaItem> shown() { return container_->read(quovexMediaItemsProvider).toList(); }
    int count() { return container_->read(itemCountProvider); }

  private slots:
    void init() {
        clips_ = std::make_unique<ClipListing>();
        // Two items are listed, so the unfiltered count is 2 until "shot" is expanded.
        clips_->start({{.name = "shot",
                        .revisions = {ClipTenant::revision(2, 31), ClipTenant::revision(1, 1)}},
                       {.name = "still", .revisions = {ClipTenant::revision(1, 1)}}});
        container_ = clips_->container.get();
        // Reset before listening, so only notifications caused by this test's own changes are
        // counted.
        evaluations_ = 0;
        shown_ = container_->listen(quovexMediaItemsProvider,
                                    [this](const auto&, const auto&) { ++evaluations_; });
    }

    void cleanup() {
        // The subscription is released while its container still exists; only then are the listing
        // and its container destroyed.
        shown_ = {};
        clips_.reset();
    }

    // With no query, chips or filters, the shown tiles are exactly the listing's own tiles, one
    // per item.
    void startsUnfilteredAndEmpty() {
        QCOMPARE(container_->read(searchQueryProvider), QString());
        QVERIFY(container_->read(searchChipsProvider).isEmpty());
        QVERIFY(container_->read(mediaFiltersProvider).isEmpty());
        QCOMPARE(idsOf(shown()), idsOf(container_->read(pagedItemsProvider).mediaItems().toList()));
        QCOMPARE(count(), 2);
        // Pins the text form of a filter type: the enum value qualified by its type name.
        QCOMPARE(mediaFilterTypeText(MediaFilterType::week), "MediaFilterType.week");
    }

    // The free search text leaves the count at 2 and triggers no recomputation; only chips and
    // filters narrow the tiles.
    void theSearchTextFiltersNothing() {
        container_->read(searchQueryProvider.notifier()).setState("nothing like it");
        // Lets any queued reaction to the new query run first, so a zero count of evaluations
        // means something.
        quovex::platform::processPendingEvents();
        QCOMPARE(count(), 2);
        QCOMPARE(evaluations_, 0);
    }

    void chipsAndFiltersNarrowTheExpandedListingAndKeepItsLoadMoreTile() {
        // Expanding "shot" adds its clips and a load-more tile to the listing.
        awaitTask(listing().fetchDetails(QString::fromStdString(ClipTenant::itemQref("shot"))));
        QCOMPARE(count(), 32);  // 30 clips, the load-more tile and "still"
        // The chip keeps the eleven clips whose names contain r2-1 (r2-1 and r2-10 to r2-19) and
        // drops the other clips and "still", while the load-more tile stays last.
        container_->read(searchChipsProvider.notifier()).setState({"R2-1"});
        const QStringList expected{
            QString::fromStdString(ClipTenant::artifactQref("shot", 2, "r2-1.png")),
            QString::fromStdString(ClipTenant::artifactQref("shot", 2, "r2-10.png")),
            QString::fromStdString(ClipTenant::artifactQref("shot", 2, "r2-11.png")),
            QString::fromStdString(ClipTenant::artifactQref("shot", 2, "r2-12.png")),
            QString::fromStdString(ClipTenant::artifactQref("shot", 2, "r2-13.png")),
            QString::fromStdString(ClipTenant::artifactQref("shot", 2, "r2-14.png")),
            QString::fromStdString(ClipTenant::artifactQref("shot", 2, "r2-15.png")),
            QString::fromStdString(ClipTenant::artifactQref("shot", 2, "r2-16.png")),
            QString::fromStdString(ClipTenant::artifactQref("shot", 2, "r2-17.png")),
            QString::fromStdString(ClipTenant::artifactQref("shot", 2, "r2-18.png")),
            QString::fromStdString(ClipTenant::artifactQref("shot", 2, "r2-19.png")),
            QString::fromStdString(ClipTenant::itemQref("shot")) + "?more=1"};
        // Filtered away from this thread: shown once done.
        QVERIFY(quovex::test::waitUntil([&] { return idsOf(shown()) == expected; }));
        // Compared again after the wait, so a failure prints both lists.
        QCOMPARE(idsOf(shown()), expected);
        // Adding the videos filter on top of the chip removes every clip tile, leaving only the
        // load-more tile.
        container_->read(mediaFiltersProvider.notifier()).setState({MediaFilterType::videos});
        QVERIFY(quovex::test::waitUntil([&] { return count() == 1; }));
        QVERIFY(shown().first().isLoadMoreSentinel());
    }

    // Fetching details of one item must recompute the shown tiles only when the fetch completes,
    // not while it is pending.
    void onlyTheTilesOfTheListingFilterAgain() {
        // Both item rows match by name: none is expanded because the chip hides it.
        container_->read(searchChipsProvider.notifier()).setState({"s"});
        // Waits for the chip's single recomputation, then resets the counter so only the fetch's
        // effect is counted.
        QVERIFY(quovex::test::waitUntil([&] { return evaluations_ == 1; }));
        evaluations_ = 0;
        // Delaying revision requests keeps the fetch pending long enough to observe it in flight.
        clips_->fake.setDelay<quovex::GetRevisionsRequest>(std::chrono::milliseconds(100));
        // Wrapped in a SharedFuture, so its readiness can be polled while the task runs on.
        const auto request = quovex::platform::SharedFuture<void>::fromTask(
            listing().fetchDetails(QString::fromStdString(ClipTenant::itemQref("still"))));
        quovex::platform::processPendingEvents();
        // One detail request is in flight, yet the shown tiles have not been evaluated again.
        QCOMPARE(container_->read(pagedItemsProvider).pendingDetails(), 1);
        QCOMPARE(evaluations_, 0);
        // Exactly one recomputation, and only after the fetch has finished.
        QVERIFY(quovex::test::waitUntil([&] { return request.isReady() && evaluations_ == 1; }));
        QCOMPARE(count(), 2);  // "shot" and the clip of "still"
    }
};

QTEST_MAIN(TestSearchProviders)
#include "test_search_providers.moc"
