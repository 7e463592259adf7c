// Grid tiles: drag payloads and counts, the context menu and its calls, and
// the automatic expansion timer.
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>

#include <condition_variable>
#include <mutex>

#include "app/providers/browser_provider.h"
#include "app/providers/paged_items_provider.h"
#include "app/providers/projects_provider.h"
#include "app/providers/refresh_trigger_provider.h"
#include "app/providers/search_providers.h"
#include "app/providers/selection_providers.h"
#include "app/providers/settings_provider.h"
#include "app/views/common/floating_message.h"
#include "app/views/grid/draggable_clip_container.h"
#include "app/views/grid/media_views.h"
#include "tests/app/views/browse_fixture.h"
#include "tests/app/views/clip_fixtures.h"
#include "tests/app/views/grid_fixture.h"
#include "tests/support/await_task.h"
#include "tests/support/clip_listing.h"
#include "tests/support/clip_tenant.h"

using namespace quovex::app;
using namespace std::chrono_literals;
using quovex::platform::processPendingEvents;
using quovex::test::BrowseFixture;
using quovex::test::clipItem;
using quovex::test::ClipTenant;
using quovex::test::itemTile;
using quovex::test::waitUntil;

namespace {

// Clip-level tiles with ids t0, t1, …; the timer rows show these start no expansion timer.
QList<MediaItem> tiles(int count) {
    QList<MediaItem> list;
    for (int i = 0; i < count; ++i) {
        list.append(clipItem(QStringLiteral("t%1").arg(i)));
    }
    return list;
}

// Item-level tiles item0, item1, … of the given kind; these start an expansion timer unless they
// are bundles.
QList<MediaItem> itemTiles(int count, const QString& kind = QStringLiteral("image")) {
    QList<MediaItem> list;
    for (int i = 0; i < count; ++i) {
        list.append(itemTile(QStringLiteral("item%1").arg(i), kind));
    }
    return list;
}

// The items whose revisions the service was asked for, in the order asked.
QStringList revisionsAskedFor(const quovex::test::FakeAssetService& fake) {
    QStringList asked;
    for (const auto& request : fake.requests<quovex::GetRevisionsRequest>()) {
        // The item qref uri is recorded, so the list compares directly against tile ids in view
        // order.
        asked << QString::fromStdString(request.item_qref().uri());
    }
    return asked;
}

// Holds every revisions call of the fake service until opened.
struct RevisionsGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;

    // Replaces the revisions handler with one that blocks the calling service thread until
    // release() or 20 s pass, then answers OK with an empty response. Details asked meanwhile stay
    // pending.
    void hold(quovex::test::FakeAssetService& fake) {
        fake.setHandler<quovex::GetRevisionsRequest>(
            [this](const quovex::GetRevisionsRequest&, quovex::GetRevisionsResponse*) {
                std::unique_lock lock(mutex);
                // Bounded, so that a failing test still ends.
                changed.wait_for(lock, std::chrono::seconds(20), [this] { return open; });
                return grpc::Status::OK;
            });
    }
    // Sets the flag under the lock and notifies after it, so a waiter either sees open before
    // waiting or is woken. Calling it twice is harmless, as the scope guards do after an explicit
    // release.
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
};

// A clip whose revision is deprecated; no listing row behind it.
MediaItem deprecatedRevisionTile(const QString& id) {
    // Built from a clip item, but with a revisionQref of the qref plus "?r=1" and deprecated set.
    // Restoring it therefore targets that revision reference.
    const MediaItem base = clipItem(id, QStringLiteral("png"), std::nullopt, true);
    return MediaItem({
        .id = base.id(),
        .name = base.name(),
        .artifactName = base.artifactName(),
        .type = base.type(),
        .kind = base.kind(),
        .revision = base.revision(),
        .thumbColor = base.thumbColor(),
        .qref = base.qref(),
        .revisionQref = *base.qref() + QStringLiteral("?r=1"),
        .deprecated = true,
    });
}

QStringList ids(const QList<MediaItem>& items) {
    QStringList out;
    for (const MediaItem& item : items) {
        out << item.id();
    }
    return out;
}

// One menu action as the tests see it: value is the action's data, or "-" for a separator, and
// label is its text.
struct Entry {
    QString value;
    QString label;
};

QList<Entry> entries(const QMenu& menu) {
    QList<Entry> out;
    for (const QAction* action : menu.actions()) {
        out.append({action->isSeparator() ? QStringLiteral("-") : action->data().toString(),
                    action->text()});
    }
    return out;
}

// Returns the first action whose data equals value, or nullptr when there is none.
QAction* entry(const QMenu& menu, const QString& value) {
    for (QAction* action : menu.actions()) {
        if (action->data().toString() == value) {
            return action;
        }
    }
    return nullptr;
}

}  // namespace

class DraggableClipContainerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<quovex::test::GridFixture> fixture_;
    // Reset before fixture_ in cleanup, since the grid reads the fixture's container while it is
    // torn down.
    std::unique_ptr<MediaGrid> grid_;

    quovex::platform::state::ProviderContainer& container() { return *fixture_->container; }
    BrowserNotifier& browser() { return container().read(browserProvider.notifier()); }

    // Zoom is set to 0 before the grid is built, so the layout starts at that zoom. At width 516,
    // four tiles fit in a row. processPendingEvents lets the grid lay out and build its tiles
    // before the test inspects them.
    MediaGrid& showGrid(const QList<MediaItem>& list, int height = 600) {
        fixture_->showTiles(list);
        browser().setGridZoom(0.0);
        grid_ = std::make_unique<MediaGrid>(container());
        grid_->resize(516, height);
        grid_->show();
        processPendingEvents();
        return *grid_;
    }

    // Tiles exist only for built, in-view items; a missing one aborts the run instead of returning
    // a dangling reference.
    DraggableClipContainer& tile(const MediaItem& item) {
        DraggableClipContainer* found = grid_->tileState(item.id());
        if (!found) {
            qFatal("no tile object for %s", qPrintable(item.id()));
        }
        return *found;
    }

    // Returns nullptr for tiles that offer no menu, such as the load-more tile.
    QMenu* openMenu(const MediaItem& item) {
        QMenu* menu = tile(item).showContextMenu(grid_->mapToGlobal(QPoint(20, 20)));
        processPendingEvents();
        return menu;
    }

    // A counter that a successful deprecate or restore raises by one and a failure leaves
    // unchanged.
    int refreshTrigger() { return container().read(quovexRefreshTriggerProvider); }

  private slots:
    void init() { fixture_ = std::make_unique<quovex::test::GridFixture>(); }
    void cleanup() {
        grid_.reset();
        fixture_.reset();
    }

    // Columns: selected tile indices, the dragged index, whether tile 5 is dropped from the grid,
    // and the expected payload and count. Dragging a selected tile carries the selection in grid
    // order, e.g. {5, 1, 3} gives 1, 3, 5. When t5 is absent the payload shrinks to 1, 3 while the
    // count stays 3. Dragging an unselected tile carries only itself, with count 1.
    void dragPayloadAndCount_data() {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<int>("dragged");
        QTest::addColumn<bool>("oneSelectedGone");
        QTest::addColumn<QList<int>>("payload");
        QTest::addColumn<int>("count");
        QTest::newRow("one of three selected")
            << QList<int>{5, 1, 3} << 3 << false << QList<int>{1, 3, 5} << 3;
        QTest::newRow("a selected id gone from the grid")
            << QList<int>{5, 1, 3} << 3 << true << QList<int>{1, 3} << 3;
        QTest::newRow("not selected") << QList<int>{1, 3} << 4 << false << QList<int>{4} << 1;
        QTest::newRow("the only selected") << QList<int>{2} << 2 << false << QList<int>{2} << 1;
    }
    void dragPayloadAndCount() {
        QFETCH(QList<int>, selected);
        QFETCH(int, dragged);
        QFETCH(bool, oneSelectedGone);
        QFETCH(QList<int>, payload);
        QFETCH(int, count);
        QList<MediaItem> list = tiles(8);
        QSet<QString> selectedIds;
        for (int i : selected) {
            selectedIds.insert(list[i].id());
        }
        // The expected ids and dragged item are taken before the removal, so index 5 still names
        // t5.
        QStringList expected;
        for (int i : payload) {
            expected << list[i].id();
        }
        const MediaItem draggedItem = list[dragged];
        if (oneSelectedGone) {
            list.removeAt(5);
        }
        showGrid(list);
        browser().selectAllItems(selectedIds, draggedItem);
        processPendingEvents();
        QCOMPARE(ids(tile(draggedItem).dragPayload()), expected);
        QCOMPARE(tile(draggedItem).dragCount(), count);
    }

    // A selection mixing a deprecated revision with a live tile offers both plural restore and
    // deprecate. Restoring sends one call, only for the deprecated revision's reference, with
    // deprecated false. It then bumps the refresh trigger once, reports one revision and clears
    // the selection.
    void menuOfAMixedSelectionAndRestore() {
        QList<MediaItem> list = tiles(4);
        list[1] = deprecatedRevisionTile(QStringLiteral("gone"));
        showGrid(list);
        browser().selectAllItems({list[1].id(), list[2].id()}, list[2]);
        processPendingEvents();
        QMenu* menu = openMenu(list[2]);
        QVERIFY(menu);
        const QList<Entry> shown = entries(*menu);
        QCOMPARE(shown.size(), 5);
        QCOMPARE(shown[0].value, QStringLiteral("restore"));
        QCOMPARE(shown[0].label, QStringLiteral("Restore selection (un-deprecate)"));
        QCOMPARE(shown[1].value, QStringLiteral("deprecate"));
        QCOMPARE(shown[1].label, QStringLiteral("Move selection to trash (deprecate)"));
        QCOMPARE(shown[2].value, QStringLiteral("-"));
        QCOMPARE(shown[3].label, QStringLiteral("Copy Qref"));
        QCOMPARE(shown[4].label, QStringLiteral("Copy Location"));

        const int trigger = refreshTrigger();
        entry(*menu, "restore")->trigger();
        // The restore completes asynchronously, so this waits for the refresh rather than checking
        // at once.
        QVERIFY(waitUntil([&] { return refreshTrigger() == trigger + 1; }));
        const auto calls = fixture_->service.requests<quovex::SetDeprecatedRequest>();
        QCOMPARE(calls.size(), size_t(1));
        QCOMPARE(QString::fromStdString(calls[0].qref().uri()), *list[1].revisionQref());
        QCOMPARE(calls[0].deprecated(), false);
        QCOMPARE(floatingMessageText(grid_.get()), std::optional<QString>("Restored 1 revision"));
        QVERIFY(container().read(browserProvider).selectedItemIds().isEmpty());
    }

    // A tile is faded for its item's deprecation as for its revision's or its
    // artifact's: the menu restores whichever it is, as the header does,
    // through the real listing, and says what it restored.
    void menuRestoreUndoesWhatMadeTheTileDeprecated_data() {
        QTest::addColumn<bool>("itemDeprecated");
        QTest::addColumn<bool>("revisionDeprecated");
        QTest::addColumn<bool>("artifactDeprecated");
        QTest::addColumn<QStringList>("restored");
        QTest::addColumn<QString>("message");
        // References of the shot item, its revision 1, and that revision's artifact r1-0.png; each
        // row expects exactly the deprecated ones, item first.
        const QString item = QString::fromStdString(ClipTenant::itemQref("shot"));
        const QString revision = QString::fromStdString(ClipTenant::revisionQref("shot", 1));
        const QString artifact =
            QString::fromStdString(ClipTenant::artifactQref("shot", 1, "r1-0.png"));
        QTest::newRow("the item") << true << false << false << QStringList{item}
                                  << "Restored 1 item";
        QTest::newRow("the revision")
            << false << true << false << QStringList{revision} << "Restored 1 revision";
        QTest::newRow("the artifact")
            << false << false << true << QStringList{artifact} << "Restored 1 artifact";
        QTest::newRow("item and revision") << true << true << false << QStringList{item, revision}
                                           << "Restored 1 item and 1 revision";
    }

    // Uses its own BrowseFixture served by a ClipTenant, so the tile comes from the real listing
    // rather than a fixed list. The shot has one revision, "other" keeps the project non-trivial,
    // and include-deprecated keeps the faded rows listed.
    void menuRestoreUndoesWhatMadeTheTileDeprecated() {
        QFETCH(bool, itemDeprecated);
        QFETCH(bool, revisionDeprecated);
        QFETCH(bool, artifactDeprecated);
        QFETCH(QStringList, restored);
        QFETCH(QString, message);
        BrowseFixture fixture;
        ClipTenant tenant(fixture.service);
        ClipTenant::RevisionSpec revision = ClipTenant::revision(1, 2);
        revision.deprecated = revisionDeprecated;
        revision.artifacts[0].deprecated = artifactDeprecated;
        tenant.serve({{.name = "shot", .revisions = {revision}, .deprecated = itemDeprecated},
                      {.name = "other", .revisions = {ClipTenant::revision(1, 1)}}});
        fixture.startAnonymous();
        auto& c = fixture.container();
        c.read(settingsProvider.notifier()).setIncludeDeprecated(true);
        // The no-op listeners keep these providers subscribed for the whole test so their state is
        // live when read.
        const auto listing = c.listen(pagedItemsProvider, [](const auto&, const auto&) {});
        const auto projects = c.listen(projectsProvider, [](const auto&, const auto&) {});
        QVERIFY(waitUntil([&] { return c.read(projectsProvider).hasValue(); }));
        const auto shown = c.listen(quovexMediaItemsProvider, [](const auto&, const auto&) {});
        const QString shotId = QString::fromStdString(ClipTenant::itemQref("shot"));
        const QString clipId =
            QString::fromStdString(ClipTenant::artifactQref("shot", 1, "r1-0.png"));
        const auto clipTile = [&]() -> std::optional<MediaItem> {
            for (const MediaItem& shown : c.read(quovexMediaItemsProvider)) {
                if (shown.id() == clipId) {
                    return shown;
                }
            }
            return std::nullopt;
        };
        // The grid's own timer may have expanded the item already.
        const auto expandShot = [&] {
            const auto shotRow = [&] {
                const PagedItemsState state = c.read(pagedItemsProvider);
                return std::any_of(state.mediaItems().cbegin(), state.mediaItems().cend(),
                                   [&](const MediaItem& t) { return t.id() == shotId; });
            };
            QVERIFY(waitUntil([&] {
                return !c.read(pagedItemsProvider).isLoading() && (shotRow() || clipTile());
            }));
            if (!clipTile()) {
                quovex::test::awaitTask(c.read(pagedItemsProvider.notifier()).fetchDetails(shotId));
            }
            QVERIFY(waitUntil([&] { return clipTile().has_value(); }));
        };
        fixture.selectProject(QString(ClipTenant::kProject));
        MediaGrid grid(c);
        grid.resize(516, 600);
        grid.show();
        expandShot();
        if (QTest::currentTestFailed()) {
            return;
        }
        processPendingEvents();
        QVERIFY(clipTile()->deprecated());
        // Drops the calls made while listing and expanding, so only the restore's calls are
        // counted below.
        fixture.service.clearRecordings();

        DraggableClipContainer* shownTile = grid.tileState(clipId);
        QVERIFY(shownTile);
        QMenu* menu = shownTile->showContextMenu(grid.mapToGlobal(QPoint(20, 20)));
        QVERIFY(menu && entry(*menu, "restore"));
        // A lone tile gets the singular label, unlike the selection label in the mixed test.
        QCOMPARE(entry(*menu, "restore")->text(), QStringLiteral("Restore (un-deprecate)"));
        entry(*menu, "restore")->trigger();
        QVERIFY(waitUntil([&] { return floatingMessageText(&grid).has_value(); }));
        QCOMPARE(*floatingMessageText(&grid), message);
        QStringList calls;
        // Every call must un-deprecate, and the uris must come in the row's order.
        for (const auto& call : fixture.service.requests<quovex::SetDeprecatedRequest>()) {
            QVERIFY(!call.deprecated());
            calls << QString::fromStdString(call.qref().uri());
        }
        QCOMPARE(calls, restored);

        // The reload the restore starts shows the clip as any other.
        QVERIFY(waitUntil([&] { return !clipTile() || !clipTile()->deprecated(); }));
        // The reload may bring the shot back as an unexpanded item row, so it is expanded again
        // before checking the clip.
        expandShot();
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(waitUntil([&] { return !clipTile()->deprecated(); }));
    }

    // A single clip whose qref carries an artifact parameter and whose revisionQref does not. The
    // menu has four entries with a singular deprecate label, and deprecating sends one call, to
    // the revision reference, with deprecated true.
    void singleTileLabelsAndDeprecateReference() {
        MediaItem clip = MediaItem({
            .id = "qref://p/s/a.image?r=2&a=a.png",
            .name = "A",
            .artifactName = "a.png",
            .type = "png",
            .kind = "image",
            .revision = "v2",
            .thumbColor = Qt::gray,
            .qref = "qref://p/s/a.image?r=2&a=a.png",
            .location = "/media/a.png",
            .revisionQref = "qref://p/s/a.image?r=2",
        });
        showGrid({clip, clipItem("b")});
        QMenu* menu = openMenu(clip);
        const QList<Entry> shown = entries(*menu);
        QCOMPARE(shown.size(), 4);
        QCOMPARE(shown[0].label, QStringLiteral("Move to trash (deprecate)"));
        entry(*menu, "deprecate")->trigger();
        QVERIFY(waitUntil([&] { return floatingMessageText(grid_.get()).has_value(); }));
        QCOMPARE(*floatingMessageText(grid_.get()), QStringLiteral("Moved to trash (deprecated)"));
        const auto calls = fixture_->service.requests<quovex::SetDeprecatedRequest>();
        QCOMPARE(calls.size(), size_t(1));
        // The revision's reference goes first.
        QCOMPARE(calls[0].qref().uri(), std::string("qref://p/s/a.image?r=2"));
        QCOMPARE(calls[0].deprecated(), true);
    }

    // With the service answering UNAVAILABLE, the message carries the prefix and the status text.
    // The refresh trigger is not raised and both selected ids stay selected.
    void failureLeavesSelectionAndListingAlone() {
        fixture_->service.setStatus<quovex::SetDeprecatedRequest>(grpc::StatusCode::UNAVAILABLE,
                                                                  "service down");
        const QList<MediaItem> list = tiles(3);
        showGrid(list);
        browser().selectAllItems({list[0].id(), list[1].id()}, list[0]);
        const int trigger = refreshTrigger();
        entry(*openMenu(list[0]), "deprecate")->trigger();
        QVERIFY(waitUntil([&] { return floatingMessageText(grid_.get()).has_value(); }));
        QVERIFY2(floatingMessageText(grid_.get())->startsWith("Failed to deprecate: "),
                 qPrintable(*floatingMessageText(grid_.get())));
        QVERIFY(floatingMessageText(grid_.get())->contains("service down"));
        QCOMPARE(refreshTrigger(), trigger);
        QCOMPARE(container().read(browserProvider).selectedItemIds().size(), 2);
    }

    void withoutClientRestoreFails() {
        // Replaces the fixture made by init before any grid exists, so the grid is built over this
        // one.
        fixture_ = std::make_unique<quovex::test::GridFixture>(true, false);
        const MediaItem gone = deprecatedRevisionTile(QStringLiteral("gone"));
        showGrid({gone});
        entry(*openMenu(gone), "restore")->trigger();
        QVERIFY(waitUntil([&] { return floatingMessageText(grid_.get()).has_value(); }));
        QCOMPARE(*floatingMessageText(grid_.get()),
                 QStringLiteral("Failed to restore: Client unavailable"));
    }

    // Columns: menu entry value, whether the item has a location, expected clipboard text and
    // message. An item tile without a location copies an empty string yet still reports the copy.
    void copyEntries_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("withLocation");
        QTest::addColumn<QString>("copied");
        QTest::addColumn<QString>("message");
        QTest::newRow("qref") << "qref" << true << "qref://p/s/c.image"
                              << "Qref copied to clipboard";
        QTest::newRow("location") << "location" << true << "/media/c.png"
                                  << "Location copied to clipboard";
        QTest::newRow("no location") << "location" << false << ""
                                     << "Location copied to clipboard";
    }
    void copyEntries() {
        QFETCH(QString, value);
        QFETCH(bool, withLocation);
        QFETCH(QString, copied);
        QFETCH(QString, message);
        const MediaItem item =
            withLocation ? clipItem("c", "png", QStringLiteral("/media/c.png")) : itemTile("c");
        showGrid({item});
        // Seeds the clipboard so the empty-location row proves a write happened rather than an
        // untouched clipboard.
        QGuiApplication::clipboard()->setText("before");
        entry(*openMenu(item), value)->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
        QCOMPARE(floatingMessageText(grid_.get()), std::optional<QString>(message));
    }

    // The load-more sentinel opens no menu, and neither a plain nor a Ctrl tap selects it. It
    // still runs the one active timer, since the clip tile beside it starts none.
    void loadMoreTileHasNoMenuNoTapButATimer() {
        const MediaItem more =
            MediaItem::loadMoreSentinel("qref://p/s/x.image?more=8", "image", "qref://p/s/x.image");
        showGrid({clipItem("a"), more});
        QVERIFY(!tile(more).showContextMenu(QPoint(1, 1)));
        tile(more).tap(Qt::NoModifier);
        tile(more).tap(Qt::ControlModifier);
        QVERIFY(container().read(browserProvider).selectedItemIds().isEmpty());
        QCOMPARE(fixture_->clock.activeTimerCount(), 1);
    }

    // One timer per item tile; none for clip tiles, for bundles in either letter case, or while
    // playback mode is active.
    void whichTilesStartTheTimer_data() {
        QTest::addColumn<QList<MediaItem>>("shown");
        QTest::addColumn<bool>("playback");
        QTest::addColumn<int>("timers");
        QTest::newRow("items") << itemTiles(3) << false << 3;
        QTest::newRow("expanded clips") << tiles(3) << false << 0;
        QTest::newRow("bundles") << (itemTiles(2, "bundle") + itemTiles(1, "Bundle")) << false << 0;
        QTest::newRow("while playing") << itemTiles(3) << true << 0;
    }
    void whichTilesStartTheTimer() {
        QFETCH(QList<MediaItem>, shown);
        QFETCH(bool, playback);
        QFETCH(int, timers);
        // Set before the grid is built, since tiles decide about their timer when they are
        // created.
        container().read(playbackModeActiveProvider.notifier()).setState(playback);
        showGrid(shown);
        QCOMPARE(fixture_->clock.activeTimerCount(), timers);
    }

    // The paged listing of `count` items of one revision of two clips each,
    // over the fake service, on the fixture's clock.
    void startListing(quovex::test::ClipListing& listing, int count) {
        std::vector<quovex::test::ClipTenant::ItemSpec> items;
        for (int i = 0; i < count; ++i) {
            items.push_back({.name = "shot" + std::to_string(i),
                             .revisions = {quovex::test::ClipTenant::revision(1, 2)}});
        }
        // The clock override lets the tests fire the tiles' timers by advancing the fixture clock
        // instead of waiting.
        listing.start(std::move(items), false,
                      {canBrowseProvider.overrideWithValue(true),
                       quovex::platform::state::clockProvider.overrideWithValue(&fixture_->clock)});
    }

    // The grid over the listing, one row of four tiles in view.
    MediaGrid& showListing(quovex::test::ClipListing& listing) {
        listing.container->read(browserProvider.notifier()).setGridZoom(0.0);
        grid_ = std::make_unique<MediaGrid>(*listing.container);
        grid_->resize(516, 100);
        grid_->show();
        processPendingEvents();
        return *grid_;
    }

    // Six items give four live tiles with four timers. Nothing is asked at 249 ms; the fifth and
    // sixth items are never asked.
    void theTimerExpandsTheTileThroughTheListing() {
        quovex::test::ClipListing listing;
        startListing(listing, 6);
        MediaGrid& grid = showListing(listing);
        const QList<MediaItem> shown = listing.container->read(quovexMediaItemsProvider).toList();
        QCOMPARE(grid.liveTileCount(), 4);
        QCOMPARE(fixture_->clock.activeTimerCount(), 4);
        // One millisecond short of the 250 ms delay, so no timer may have fired yet.
        fixture_->clock.advance(249ms);
        processPendingEvents();
        QVERIFY(revisionsAskedFor(listing.fake).isEmpty());

        fixture_->clock.advance(1ms);
        // The four tiles in view ask, one after another; the two below the view do not.
        QVERIFY(waitUntil([&] { return listing.state().pendingDetails() == 0; }));
        QCOMPARE(revisionsAskedFor(listing.fake), ids(shown.mid(0, 4)));
        // Each item's tile gave way to the tiles of its two clips.
        QVERIFY(!grid.tileState(shown[0].id()));
        const QString clip =
            QString::fromStdString(quovex::test::ClipTenant::artifactQref("shot0", 1, "r1-0.png"));
        const QList<MediaItem> expanded =
            listing.container->read(quovexMediaItemsProvider).toList();
        // Each of the four expanded items swaps one tile for two clips: 6 items plus a net 4 gives
        // 10.
        QCOMPARE(expanded.size(), shown.size() + 4);
        QCOMPARE(expanded[0].id(), clip);
        QVERIFY(grid.tileState(clip));
        QCOMPARE(grid.tileState(clip)->item().revision(), QStringLiteral("v1"));
    }

    void twelvePendingDetails_data() {
        QTest::addColumn<bool>("twelfthAfterBuild");
        QTest::newRow("12 pending when the tiles are built") << false;
        QTest::newRow("12 pending when the timers fire") << true;
    }
    // Asks details for items 4 to 14 or 4 to 15 while the gate holds them, leaving 11 or 12
    // pending. At 12 pending no timer starts on a build, and timers already running fire without
    // asking. Once the gate opens and pending drops to 0, a build starts four timers, and their
    // asks come after the first 12.
    void twelvePendingDetails() {
        QFETCH(bool, twelfthAfterBuild);
        quovex::test::ClipListing listing;
        RevisionsGate gate;
        const auto opened = qScopeGuard([&] { gate.release(); });
        startListing(listing, 16);
        gate.hold(listing.fake);
        const QList<MediaItem> shown = listing.container->read(quovexMediaItemsProvider).toList();
        // Details asked for items below the view; the service holds its answers.
        QList<quovex::platform::SharedFuture<void>> asked;
        const auto ask = [&](int index) {
            asked.append(quovex::platform::SharedFuture<void>::fromTask(
                listing.notifier().fetchDetails(shown[index].id())));
            processPendingEvents();
        };
        // With twelfthAfterBuild the loop stops at 14, so 11 are pending when the grid is built
        // and its four timers start.
        for (int i = 4; i < (twelfthAfterBuild ? 15 : 16); ++i) {
            ask(i);
        }

        QCOMPARE(showListing(listing).liveTileCount(), 4);
        QCOMPARE(fixture_->clock.activeTimerCount(), twelfthAfterBuild ? 4 : 0);
        if (twelfthAfterBuild) {
            ask(15);
            // The rebuild at 12 pending leaves the running timers alone.
            QCOMPARE(fixture_->clock.activeTimerCount(), 4);
        }
        QCOMPARE(listing.state().pendingDetails(), 12);

        fixture_->clock.advance(250ms);
        processPendingEvents();
        // Nothing was asked for the tiles in view, and no timer started again.
        QCOMPARE(listing.state().pendingDetails(), 12);
        QCOMPARE(fixture_->clock.activeTimerCount(), 0);
        // A zoom change rebuilds the tiles, showing that a build at 12 pending starts no timers
        // either.
        listing.container->read(browserProvider.notifier()).setGridZoom(0.01);
        processPendingEvents();
        QCOMPARE(fixture_->clock.activeTimerCount(), 0);

        // Once fewer are pending, the next build starts the timers, and they ask.
        gate.release();
        QVERIFY(waitUntil([&] { return listing.state().pendingDetails() == 0; }));
        QCOMPARE(fixture_->clock.activeTimerCount(), 4);
        fixture_->clock.advance(250ms);
        // The first 12 requests are the held items 4 to 15; the last four are the tiles in view,
        // in view order.
        QVERIFY(waitUntil([&] { return revisionsAskedFor(listing.fake).size() == 16; }));
        QCOMPARE(revisionsAskedFor(listing.fake).mid(12), ids(shown.mid(0, 4)));
    }

    // The rows a chip hides are expanded in the background, as many at once
    // as the listing allows; the tiles in view still ask for their own, or
    // they would stay bare while the hidden rows take every place.
    void hiddenRowsPendingDoNotHoldUpTheTilesInView() {
        quovex::test::ClipListing listing;
        RevisionsGate gate;
        const auto opened = qScopeGuard([&] { gate.release(); });
        startListing(listing, 30);
        gate.hold(listing.fake);
        // "shot1" names shot1 and shot10 to shot19; the 19 others are hidden
        // until their clips are known, and 12 of them are asked for at once.
        listing.container->read(searchChipsProvider.notifier()).setState({QStringLiteral("shot1")});
        // The background expansion fills the 12-request limit before the grid exists.
        QVERIFY(waitUntil([&] { return listing.state().pendingDetails() == 12; }));
        MediaGrid& grid = showListing(listing);
        const QList<MediaItem> shown = listing.container->read(quovexMediaItemsProvider).toList();
        QCOMPARE(grid.liveTileCount(), 4);
        QCOMPARE(fixture_->clock.activeTimerCount(), 4);
        fixture_->clock.advance(250ms);
        // The rows in view are asked for one after another, ahead of the hidden ones.
        QVERIFY(waitUntil([&] { return revisionsAskedFor(listing.fake).contains(shown[0].id()); }));
        // The four rows in view are pending on top of the hidden ones, so the limit did not block
        // them.
        QCOMPARE(listing.notifier().pendingInView(), 4);
    }

    // A rebuild 200 ms in keeps the existing timers rather than restarting them. The remaining 50
    // ms fire both, where a restarted timer would still be running.
    void rebuildWithin250msKeepsTheTimer() {
        const QList<MediaItem> list = itemTiles(2);
        showGrid(list);
        QCOMPARE(fixture_->clock.activeTimerCount(), 2);
        fixture_->clock.advance(200ms);
        browser().selectItem(list[0]);  // rebuilds the grid and its tiles
        processPendingEvents();
        QCOMPARE(fixture_->clock.activeTimerCount(), 2);
        fixture_->clock.advance(50ms);
        QCOMPARE(fixture_->clock.activeTimerCount(), 0);
    }
};

QTEST_MAIN(DraggableClipContainerTest)
#include "test_draggable_clip_container.moc"
