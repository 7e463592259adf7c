// The grid view: tile size and columns, what it shows when, the arrow keys,
// taps, the per-tile objects and loading near the end.
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/providers/auth_providers.h"
#include "app/providers/browser_provider.h"
#include "app/providers/paged_items_provider.h"
#include "app/providers/projects_provider.h"
#include "app/providers/refresh_trigger_provider.h"
#include "app/providers/selection_providers.h"
#include "app/theme/quovex_theme.h"
#include "app/views/grid/draggable_clip_container.h"
#include "app/views/grid/media_views.h"
#include "tests/app/views/clip_fixtures.h"
#include "tests/app/views/grid_fixture.h"
#include "tests/support/await_task.h"
#include "tests/support/clip_listing.h"
#include "tests/support/loopback_file_server.h"
#include "tests/support/view_screenshot.h"

using namespace quovex::app;
using quovex::platform::processPendingEvents;
using quovex::test::clipItem;
using quovex::test::waitUntil;
using Content = MediaGrid::Content;

namespace {

// Builds `count` clip items with ids "t0" to "t(count-1)", so a tile's index in the list is the
// number in its id and tests can find positions by id.
QList<MediaItem> tiles(int count) {
    QList<MediaItem> list;
    for (int i = 0; i < count; ++i) {
        list.append(clipItem(QStringLiteral("t%1").arg(i)));
    }
    return list;
}

// The paint events a widget receives and the area they cover.
class PaintWatch : public QObject {
  public:
    // Installs itself as an event filter on the watched widget, so it sees every paint event the
    // widget gets from here on.
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;
    QRegion painted;

  protected:
    // Counts each paint event and adds its region to `painted`, so a test can compare the area
    // repainted with the tiles it expects. Returning false passes the event on, so the widget
    // still paints as usual.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

// Collects the text of visible, non-empty labels in `findChildren` order. Labels set in the
// "Material Icons" font are left out so icon glyphs never show up among the texts a test compares.
QStringList shownTexts(const QWidget& widget) {
    QStringList texts;
    for (const QLabel* label : widget.findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty() &&
            label->font().family() != "Material Icons") {
            texts << label->text();
        }
    }
    return texts;
}

}  // namespace

class MediaGridTest : public QObject {
    Q_OBJECT

    std::unique_ptr<quovex::test::GridFixture> fixture_;
    std::unique_ptr<MediaGrid> grid_;

    // The notifier is used to change browser state (zoom, selection, context); `browserState()`
    // reads a snapshot of that state.
    BrowserNotifier& browser() { return fixture_->container->read(browserProvider.notifier()); }
    BrowserState browserState() { return fixture_->container->read(browserProvider); }

    // A grid whose width available to the tiles is `width`.
    MediaGrid& makeGrid(int width, double zoom = 0.5, int height = 600) {
        // The zoom is set before the grid is built, so the grid lays out its first tiles at this
        // zoom. The extra 16 px of width go outside the tile area, leaving `width` for the tiles.
        // Processing pending events lets layout and the first paint finish before the test reads
        // geometry.
        browser().setGridZoom(zoom);
        grid_ = std::make_unique<MediaGrid>(*fixture_->container);
        grid_->resize(width + 16, height);
        grid_->show();
        processPendingEvents();
        return *grid_;
    }

    // Returns the position of the selected item in `list`, matched by id. Returns -1 when nothing
    // is selected or when the selected item is not in `list`; the `selected &&` in the loop
    // condition stops the scan at once when nothing is selected.
    int selectedIndex(const QList<MediaItem>& list) {
        const std::optional<MediaItem> selected = browserState().selectedItem();
        for (int i = 0; selected && i < list.size(); ++i) {
            if (list[i].id() == selected->id()) {
                return i;
            }
        }
        return -1;
    }

    // Waits until every current item that has a tile object shows an image thumbnail. Items
    // scrolled out of view have no tile object and are skipped. The result is false if `waitUntil`
    // gives up first.
    bool picturesShown(const MediaGrid& grid) {
        return waitUntil([&] {
            for (const MediaItem& item : fixture_->container->read(quovexMediaItemsProvider)) {
                const DraggableClipContainer* tile = grid.tileState(item.id());
                if (tile && tile->thumbnailState().kind != ClipThumbnailState::Kind::image) {
                    return false;
                }
            }
            return true;
        });
    }

  private slots:
    void init() {
        // No widget of the grid is given a negative size (its message's labels).
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Negative sizes")));
        fixture_ = std::make_unique<quovex::test::GridFixture>();
    }
    void cleanup() {
        // The grid is built on the fixture's container, so it is destroyed first and never
        // outlives that container.
        grid_.reset();
        fixture_.reset();
    }

    // Tile edge grows linearly with zoom: 100 px at 0, 240 at 1, 170 at 0.5. The number of columns
    // is the largest c with c·edge + (c−1)·8 ≤ width, and at least one. For width 500 at zoom 0,
    // four columns take 424 px and five take 532, so the grid shows four; 532 fits five exactly.
    // At width 50, not even one tile fits, but the grid still shows one column.
    void tileSizeAndColumns_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("edge");
        QTest::addColumn<int>("columns");
        QTest::newRow("500 at zoom 0") << 500 << 0.0 << 100.0 << 4;
        QTest::newRow("50 is one column") << 50 << 0.0 << 100.0 << 1;
        QTest::newRow("zoom 1") << 1000 << 1.0 << 240.0 << 4;
        QTest::newRow("zoom 0.5") << 1000 << 0.5 << 170.0 << 5;
        QTest::newRow("exact fit") << 532 << 0.0 << 100.0 << 5;
    }
    void tileSizeAndColumns() {
        QFETCH(int, width);
        QFETCH(double, zoom);
        QFETCH(double, edge);
        QFETCH(int, columns);
        // Few enough tiles for no scroll bar to take width.
        fixture_->showTiles(tiles(8));
        MediaGrid& grid = makeGrid(width, zoom);
        QCOMPARE(grid.content(), Content::tiles);
        QCOMPARE(grid.tileEdge(), edge);
        QCOMPARE(grid.columnCount(), columns);
        // Tile i sits at column i mod c and row i div c, 8 px apart.
        const QRectF first = grid.tileRect(0);
        const QRectF seventh = grid.tileRect(7);
        QCOMPARE(first.size(), QSizeF(edge, edge));
        // With four columns, tile 7 sits in column 3 of row 1, so it starts 3·108 = 324 px right
        // of tile 0 and one row of 108 px lower.
        QCOMPARE(seventh.left() - first.left(), (7 % columns) * (edge + 8));
        QCOMPARE(seventh.top() - first.top(), (7 / columns) * (edge + 8));
        QCOMPARE(grid.tileIndexAt(seventh.center().toPoint()), 7);
        // A point 4 px beyond tile 0's bottom-right corner lies in the 8 px gap, which belongs to
        // no tile.
        QCOMPARE(grid.tileIndexAt((first.bottomRight() + QPointF(4, 4)).toPoint()), -1);
    }

    void placeholders_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("count");
        // At zoom 0.5 (edge 170) the column counts follow the same rule as tiles: 300 px gives 1
        // column, 1000 gives 5 and 2000 gives 11.
        QTest::newRow("300") << 300 << 1 << 5;
        QTest::newRow("1000") << 1000 << 5 << 10;
        QTest::newRow("2000") << 2000 << 11 << 12;
    }
    void placeholders() {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(int, count);
        // A project root whose listing is still loading.
        fixture_ = std::make_unique<quovex::test::GridFixture>(false);
        // Delaying the projects reply by two seconds keeps the listing pending long enough for the
        // grid to show placeholders.
        fixture_->service.setDelay<quovex::GetProjectsRequest>(std::chrono::seconds(2));
        MediaGrid& grid = makeGrid(width, 0.5);
        fixture_->container->read(selectedProjectNameProvider.notifier())
            .setState(QStringLiteral("p"));
        QVERIFY(quovex::test::waitUntil([&] { return grid.content() == Content::placeholders; }));
        QCOMPARE(grid.keyboardColumnCount(), columns);
        QCOMPARE(grid.placeholderCount(), count);
        // Placeholders fill only the view, so there is nothing to scroll.
        QCOMPARE(grid.verticalScrollBar()->maximum(), 0);
        // Placeholder k is drawn in hue k, saturation 0.08, value 0.22.
        const QImage shot = grid.viewport()->grab().toImage();
        // Pixel (12, 12) lies inside placeholder 0, which is drawn in hue 0.
        const QColor first = shot.pixelColor(12, 12);
        QCOMPARE(first.rgb(), QColor::fromHsvF(0, 0.08, 0.22).rgb());
    }

    void whatTheViewShows_data() {
        QTest::addColumn<bool>("canBrowse");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QStringList>("space");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("content");
        QTest::addColumn<QStringList>("texts");
        // Rows run from not being allowed to browse, through an empty space, a space with tiles
        // and no project, to a project with no items. The expected texts are those of the grid's
        // message labels; a grid showing tiles shows none.
        QTest::newRow("signed out")
            << false << "p" << QStringList() << 3 << int(Content::signIn)
            << QStringList{
                   "Sign in to browse your assets",
                   "Connect your Quovex account to view and manage\nyour projects, spaces, "
                   "and media items.",
                   "Sign in via the profile icon, or set a Tenant ID\nin Settings to browse "
                   "public projects anonymously."};
        QTest::newRow("empty space")
            << true << "p" << QStringList{"shots"} << 0 << int(Content::emptySpace)
            << QStringList{"No items in this space", "Items created in ComfyUI will appear here"};
        QTest::newRow("tiles") << true << "p" << QStringList{"shots"} << 3 << int(Content::tiles)
                               << QStringList();
        QTest::newRow("no project")
            << true << QString() << QStringList() << 0 << int(Content::projectHint)
            << QStringList{"Select a project to browse items"};
        QTest::newRow("empty project")
            << true << "p" << QStringList() << 0 << int(Content::projectHint)
            << QStringList{"No items in project"};
    }
    void whatTheViewShows() {
        QFETCH(bool, canBrowse);
        QFETCH(QString, project);
        QFETCH(QStringList, space);
        QFETCH(int, count);
        QFETCH(int, content);
        QFETCH(QStringList, texts);
        auto& container = *fixture_->container;
        // Overriding whether browsing is allowed puts the grid into its signed-out state when
        // false.
        container.read(quovex::test::mayBrowseProvider.notifier()).setState(canBrowse);
        if (!project.isEmpty()) {
            container.read(selectedProjectNameProvider.notifier()).setState(project);
        }
        container.read(selectedSpacePathProvider.notifier()).setState(space);
        fixture_->showTiles(tiles(count));
        MediaGrid& grid = makeGrid(600);
        QCOMPARE(int(grid.content()), content);
        QCOMPARE(shownTexts(grid), texts);
        // The data tag names the screenshot, with spaces turned to underscores: "signed out" gives
        // "grid_signed_out".
        const QString name =
            QStringLiteral("grid_%1").arg(QTest::currentDataTag()).replace(' ', '_');
        for (const bool dark : {true, false}) {
            QuovexTheme::apply(dark ? QuovexTheme::darkTheme() : QuovexTheme::lightTheme());
            processPendingEvents();
            quovex::test::saveScreenshot(&grid, name + (dark ? "_dark" : "_light"));
        }
        // The theme is applied through a static call, so the dark theme is set back for the tests
        // that follow.
        QuovexTheme::apply(QuovexTheme::darkTheme());
    }

    // A project list or a listing that could not be read is no empty one:
    // the grid says why and offers to try again.
    void aFailedProjectListIsShownWithARetry() {
        auto& container = *fixture_->container;
        container.read(projectsLoadFailureProvider.notifier())
            .setState(QStringLiteral("gRPC Error (code: 14, message: <b>down</b>)"));
        MediaGrid& grid = makeGrid(600);
        QCOMPARE(grid.content(), Content::failure);
        QCOMPARE(shownTexts(grid), QStringList({"Could not load the projects",
                                                "gRPC Error (code: 14, message: <b>down</b>)"}));
        for (const QLabel* label : grid.findChildren<QLabel*>()) {
            // Every label uses plain text, so markup in an error message is never rendered.
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        auto* retry = grid.findChild<QPushButton*>("failureRetryButton");
        QVERIFY(retry && retry->isVisible());
        const int before = container.read(quovexRefreshTriggerProvider);
        QTest::mouseClick(retry, Qt::LeftButton);
        // One click on retry bumps the refresh trigger by exactly one.
        QCOMPARE(container.read(quovexRefreshTriggerProvider), before + 1);
        quovex::test::saveScreenshot(&grid, "grid_projects_failed");

        // Once the failure clears, the grid falls back to the project hint, since no project is
        // selected, and the retry button hides.
        container.read(projectsLoadFailureProvider.notifier()).setState(std::nullopt);
        processPendingEvents();
        QCOMPARE(grid.content(), Content::projectHint);
        QVERIFY(!retry->isVisible());
    }

    void anUndecodableListingIsShownAsAFailureUntilARetryReadsIt() {
        quovex::test::ClipListing listing;
        listing.start({{.name = "shot", .revisions = {}}}, false,
                      {canBrowseProvider.overrideWithValue(true)});
        // Scripts raw bytes as the item search reply, so loading the first page ends in a failure
        // rather than an empty listing.
        listing.fake.setRawResponse<quovex::ItemSearchRequest>(std::string("\xff\xff\xff", 3));
        quovex::test::awaitTask(listing.notifier().loadFirstPage());
        grid_ = std::make_unique<MediaGrid>(*listing.container);
        grid_->resize(616, 600);
        grid_->show();
        processPendingEvents();
        QCOMPARE(grid_->content(), Content::failure);
        QVERIFY(shownTexts(*grid_).contains("Could not load the items"));

        // The tenant now serves a proper listing, so the retry's reload succeeds and the grid
        // switches to tiles.
        listing.tenant.serve({{.name = "shot", .revisions = {}}});
        QTest::mouseClick(grid_->findChild<QPushButton*>("failureRetryButton"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return grid_->content() == Content::tiles; }));
        // `listing` is local and the grid reads its container, so the grid is destroyed before
        // `listing` goes out of scope.
        grid_.reset();
    }

    // An expansion that failed marks its tile: the mark's tooltip says what
    // could not be read and why, and a click on it asks again. The item's
    // revisions first, then the artifacts of one revision.
    void aFailedExpansionMarksTheTileAndAClickOnTheMarkRetries() {
        quovex::test::ClipTenant::RevisionSpec two = quovex::test::ClipTenant::revision(2, 2);
        two.failArtifacts = true;
        const std::vector<quovex::test::ClipTenant::ItemSpec> items{
            {.name = "shot", .revisions = {quovex::test::ClipTenant::revision(3, 1), two}}};
        quovex::test::ClipListing listing;
        listing.start(items, false, {canBrowseProvider.overrideWithValue(true)});
        // The revisions request fails, so fetching the item's details marks tile 0.
        listing.fake.setStatus<quovex::GetRevisionsRequest>(grpc::StatusCode::INTERNAL,
                                                            "revisions lost");
        grid_ = std::make_unique<MediaGrid>(*listing.container);
        grid_->resize(616, 400);
        grid_->show();
        processPendingEvents();
        const QString item = QString::fromStdString(quovex::test::ClipTenant::itemQref("shot"));
        quovex::test::awaitTask(listing.notifier().fetchDetails(item));
        processPendingEvents();
        std::optional<QRectF> mark = grid_->failureMarkRect(0);
        QVERIFY(mark);
        QString tip = grid_->failureTipAt(mark->center().toPoint());
        QVERIFY2(tip.startsWith("Could not load the revisions: ") && tip.contains("revisions lost"),
                 qPrintable(tip));
        // A point 30 px below the tile's centre is off the mark, and only the mark has a tooltip.
        QCOMPARE(grid_->failureTipAt(grid_->tileRect(0).center().toPoint() + QPoint(0, 30)),
                 QString());
        for (const bool dark : {true, false}) {
            QuovexTheme::apply(dark ? QuovexTheme::darkTheme() : QuovexTheme::lightTheme());
            processPendingEvents();
            quovex::test::saveScreenshot(grid_.get(),
                                         dark ? "grid_tile_failed_dark" : "grid_tile_failed_light");
        }
        QuovexTheme::apply(QuovexTheme::darkTheme());

        // Answering again, but one revision's artifacts still fail: its
        // revision tile carries the mark.
        listing.fake.clearScripts();
        // The scripted revisions failure is cleared, but `two` still fails its artifacts. After
        // the retry, the revisions load and revision tile 1 carries the mark instead of tile 0.
        listing.tenant.serve(items);
        QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, mark->center().toPoint());
        QVERIFY(waitUntil([&] { return grid_->failureMarkRect(1).has_value(); }));
        QVERIFY(!grid_->failureMarkRect(0));
        // A click on the mark retries without selecting the tile.
        QVERIFY(!listing.container->read(browserProvider).selectedItem());
        mark = grid_->failureMarkRect(1);
        tip = grid_->failureTipAt(mark->center().toPoint());
        QVERIFY2(tip.startsWith("Could not load the artifacts of v2: ") &&
                     tip.contains("artifact store down"),
                 qPrintable(tip));
        quovex::test::saveScreenshot(grid_.get(), "grid_revision_tile_failed");

        two.failArtifacts = false;
        listing.tenant.serve(
            {{.name = "shot", .revisions = {quovex::test::ClipTenant::revision(3, 1), two}}});
        QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, mark->center().toPoint());
        // With artifacts served as well, the retry fills in the expansion until the listing holds
        // three items and no tile is marked.
        QVERIFY(waitUntil([&] { return listing.state().mediaItems().size() == 3; }));
        processPendingEvents();
        for (int i = 0; i < 3; ++i) {
            QVERIFY(!grid_->failureMarkRect(i));
        }
        grid_.reset();
    }

    void arrowKeys_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("handled");
        // n = 10, c = 4.
        QTest::newRow("nothing: Right") << -1 << int(Qt::Key_Right) << 0 << true;
        QTest::newRow("nothing: Down") << -1 << int(Qt::Key_Down) << 0 << true;
        QTest::newRow("nothing: Up") << -1 << int(Qt::Key_Up) << 0 << true;
        QTest::newRow("nothing: Left") << -1 << int(Qt::Key_Left) << -1 << false;
        QTest::newRow("Down from 7 to the last") << 7 << int(Qt::Key_Down) << 9 << true;
        QTest::newRow("Down from 9") << 9 << int(Qt::Key_Down) << 9 << false;
        QTest::newRow("Down from 2") << 2 << int(Qt::Key_Down) << 6 << true;
        QTest::newRow("Up from 2") << 2 << int(Qt::Key_Up) << 2 << false;
        QTest::newRow("Up from 6") << 6 << int(Qt::Key_Up) << 2 << true;
        QTest::newRow("Left from 0") << 0 << int(Qt::Key_Left) << 0 << false;
        QTest::newRow("Left from 5") << 5 << int(Qt::Key_Left) << 4 << true;
        QTest::newRow("Right from 9") << 9 << int(Qt::Key_Right) << 9 << false;
        QTest::newRow("Right from 3 wraps") << 3 << int(Qt::Key_Right) << 4 << true;
        QTest::newRow("other key") << 3 << int(Qt::Key_A) << 3 << false;
        QTest::newRow("Space without selection") << -1 << int(Qt::Key_Space) << -1 << false;
    }
    void arrowKeys() {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        QFETCH(bool, handled);
        const QList<MediaItem> list = tiles(10);
        fixture_->showTiles(list);
        MediaGrid& grid = makeGrid(500, 0.0);
        QCOMPARE(grid.keyboardColumnCount(), 4);
        if (from >= 0) {
            browser().selectItem(list[from]);
        }
        processPendingEvents();
        // Space carries " " as its text, so the grid gets a real space key event rather than an
        // empty key.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? " " : "");
        QApplication::sendEvent(&grid, &press);
        QCOMPARE(press.isAccepted(), handled);
        QCOMPARE(selectedIndex(list), to);
        if (handled) {
            // A handled move replaces the selection with the single tile moved to.
            QCOMPARE(browserState().selectedItemIds(), QSet<QString>{list[to].id()});
        }
    }

    void heldArrowMovesOneStep() {
        const QList<MediaItem> list = tiles(10);
        fixture_->showTiles(list);
        MediaGrid& grid = makeGrid(500, 0.0);
        browser().selectItem(list[1]);
        // An auto-repeated press is left unaccepted and moves nothing, so holding an arrow moves
        // just one step.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(&grid, &repeat);
        QVERIFY(!repeat.isAccepted());
        QCOMPARE(selectedIndex(list), 1);
    }

    void selectionOutsideTheListCountsAsNone() {
        const QList<MediaItem> list = tiles(10);
        fixture_->showTiles(list);
        MediaGrid& grid = makeGrid(500, 0.0);
        // A selected item missing from the list counts as none. Right then selects tile 0, while
        // Left is not handled and leaves the selection as it was.
        browser().selectItem(clipItem(QStringLiteral("elsewhere")));
        QTest::keyClick(&grid, Qt::Key_Right);
        QCOMPARE(selectedIndex(list), 0);
        browser().selectItem(clipItem(QStringLiteral("elsewhere")));
        QTest::keyClick(&grid, Qt::Key_Left);
        QCOMPARE(browserState().selectedItem()->id(), QStringLiteral("elsewhere"));
    }

    void tapSelectsFocusesAndControlToggles() {
        const QList<MediaItem> list = tiles(10);
        fixture_->showTiles(list);
        MediaGrid& grid = makeGrid(500, 0.0);
        // The active context is set elsewhere first, so the check below shows that a tap brings it
        // back to the grid.
        browser().setActiveContext(BrowserContext::playlist);
        grid.clearFocus();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.tileRect(5).center().toPoint());
        QCOMPARE(selectedIndex(list), 5);
        QCOMPARE(browserState().activeContext(), BrowserContext::grid);
        QVERIFY(grid.hasFocus());

        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier,
                          grid.tileRect(2).center().toPoint());
        // Control-click adds tile 2 to the selection, and a second Control-click on it takes it
        // out again.
        QCOMPARE(browserState().selectedItemIds(), (QSet<QString>{list[5].id(), list[2].id()}));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier,
                          grid.tileRect(2).center().toPoint());
        QCOMPARE(browserState().selectedItemIds(), QSet<QString>{list[5].id()});
        // Meta is an ordinary click.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::MetaModifier,
                          grid.tileRect(3).center().toPoint());
        QCOMPARE(browserState().selectedItemIds(), QSet<QString>{list[3].id()});

        // A tap between tiles focuses the grid and selects nothing new.
        browser().setActiveContext(BrowserContext::playlist);
        // The point lies in the gap after tile 0, so no tile is hit.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                          (grid.tileRect(0).bottomRight() + QPointF(4, 4)).toPoint());
        QCOMPARE(browserState().activeContext(), BrowserContext::grid);
        QCOMPARE(selectedIndex(list), 3);
    }

    void tileObjectsFollowTheView() {
        const QList<MediaItem> list = tiles(10'000);
        fixture_->showTiles(list);
        MediaGrid& grid = makeGrid(1000, 0.5, 600);
        const int live = grid.liveTileCount();
        // Five columns, four rows in view (the fourth in part).
        QCOMPARE(live, 5 * 4);
        QVERIFY(grid.tileState(list[0].id()));
        grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum() / 2);
        processPendingEvents();
        QVERIFY(!grid.tileState(list[0].id()));
        // At other scroll offsets, 600 px can touch parts of five rows, hence the bound of 25.
        QVERIFY(grid.liveTileCount() <= 5 * 5);
        const int shownIndex = grid.tileIndexAt(QPoint(100, 100));
        QVERIFY(grid.tileState(list[shownIndex].id()));
        // An item that goes takes its tile object with it.
        QList<MediaItem> fewer = list;
        fewer.removeAt(shownIndex);
        const QString goneId = list[shownIndex].id();
        fixture_->showTiles(fewer);
        // Removing an item from the listing destroys its tile object.
        QVERIFY(!grid.tileState(goneId));
    }

    // A chunk of the listing published below the view repaints nothing and
    // only lengthens the scroll range; a tile in view that comes, goes or
    // gets a new record (same id) is painted, and what the window shows is
    // a fresh paint's.
    void publishedChunksRepaintWhatChangedInView_data() {
        QTest::addColumn<int>("shownBefore");
        QTest::addColumn<QString>("change");
        // The tiles painted: from the first to before the last.
        QTest::addColumn<int>("paintedFrom");
        QTest::addColumn<int>("paintedTo");
        // Five columns, four rows in view, the fourth in part.
        QTest::newRow("chunk below the view") << 200 << "append" << 0 << 0;
        QTest::newRow("chunk filling the view") << 18 << "append" << 18 << 20;
        QTest::newRow("changed record in view") << 200 << "change 7" << 7 << 8;
        QTest::newRow("changed record below the view") << 200 << "change 150" << 0 << 0;
        QTest::newRow("item in view goes") << 200 << "remove 12" << 12 << 20;
    }
    void publishedChunksRepaintWhatChangedInView() {
        QFETCH(int, shownBefore);
        QFETCH(QString, change);
        QFETCH(int, paintedFrom);
        QFETCH(int, paintedTo);
        const QList<MediaItem> list = tiles(400);
        fixture_->showTiles(list.mid(0, shownBefore));
        MediaGrid& grid = makeGrid(1000, 0.5, 600);
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        processPendingEvents();
        const int rangeBefore = grid.verticalScrollBar()->maximum();
        QList<MediaItem> next = list.mid(0, shownBefore);
        // The number after the space names the tile changed or removed; for "append" it reads as 0
        // and goes unused.
        const int index = change.section(' ', 1).toInt();
        if (change == "append") {
            next = list;
        } else if (change.startsWith("change")) {
            // The new record keeps the same id but is built with a different type, so the tile
            // must take up a new record without being replaced.
            next[index] = clipItem(list[index].id(), QStringLiteral("mp4"));
        } else {
            next.removeAt(index);
        }
        const DraggableClipContainer* kept = grid.tileState(list[7].id());
        PaintWatch watch(grid.viewport());
        fixture_->showTiles(next);
        processPendingEvents();

        QRegion expected;
        for (int tile = paintedFrom; tile < paintedTo; ++tile) {
            expected += grid.tileRect(tile).toAlignedRect();
        }
        // Only the visible part of the partly shown fourth row can be painted.
        expected &= grid.viewport()->rect();
        QCOMPARE(watch.painted, expected);
        // All changes from one publish come in one paint event, or none when nothing in view
        // changed.
        QCOMPARE(watch.paints, expected.isEmpty() ? 0 : 1);
        if (change == "append") {
            QVERIFY(grid.verticalScrollBar()->maximum() > rangeBefore);
        }
        // The tile object follows its id; a new record is built into it.
        QCOMPARE(grid.tileState(list[7].id()), kept);
        // The tile object stays the same for id t7 and now holds the newly published record.
        QVERIFY(!kept || kept->item().isSharedWith(next[7]));
        const QImage onScreen =
            grid.screen()->grabWindow(grid.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage fresh = grid.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The window's pixels must equal a fresh grab, so no stale area is left where a repaint
        // was skipped.
        QVERIFY(onScreen == fresh);
    }

    void selectedTileIsDrawnWithTheAccentBorder() {
        const QList<MediaItem> list = tiles(4);
        fixture_->showTiles(list);
        MediaGrid& grid = makeGrid(500, 0.0);
        // Tile 1 is selected. One pixel inside its left edge must have the accent colour, while
        // tile 2 at the same spot must not.
        browser().selectItem(list[1]);
        processPendingEvents();
        const QImage shot = grid.viewport()->grab().toImage();
        const QRectF selected = grid.tileRect(1);
        const QRectF other = grid.tileRect(2);
        const QColor accent = QColor::fromRgba(0xFF6B4EFF);
        QCOMPARE(
            shot.pixelColor(QPointF(selected.left() + 1, selected.center().y()).toPoint()).rgb(),
            accent.rgb());
        QVERIFY(shot.pixelColor(QPointF(other.left() + 1, other.center().y()).toPoint()).rgb() !=
                accent.rgb());
    }

    // Scrolling moves the pixels already on screen and paints only what came
    // into view; what the window shows must equal a fresh paint of the grid.
    void scrolledPicturesMatchAFreshPaint() {
        QTemporaryDir dir;
        // Pictures are served over a local HTTP server, so the grid fetches thumbnails as it would
        // remote files.
        quovex::test::LoopbackFileServer server;
        QVERIFY(server.listen());
        QList<MediaItem> list;
        for (int i = 0; i < 40; ++i) {
            const QString name = QStringLiteral("p%1.png").arg(i);
            // Wide pictures with a bright middle band: covering crops their sides.
            QImage picture(320, 120, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(i * 9, 200, 120));
            picture.fill(Qt::black);
            // Columns 40 to 279 form the bright band: 240 of 320 px in width. With the sides
            // cropped, the band alone covers a tile's picture area.
            for (int x = 40; x < 280; ++x) {
                for (int y = 0; y < 120; ++y) {
                    picture.setPixelColor(x, y, QColor::fromHsv(i * 9, 200, 230));
                }
            }
            QVERIFY(picture.save(dir.filePath(name)));
            server.addFile(name, dir.filePath(name), "image/png");
            list.append(clipItem(QStringLiteral("t%1").arg(i), QStringLiteral("png"),
                                 server.urlFor(name).toString()));
        }
        fixture_->showTiles(list);
        MediaGrid& grid = makeGrid(500, 0.0, 300);
        QVERIFY(picturesShown(grid));
        // The middle band fills the whole picture area of a tile.
        const QRectF area = layoutClipTile(list[0], grid.tileRect(0), {}, QuovexTheme::of(&grid))
                                .thumbnailArea.adjusted(2, 2, -2, -2);
        const QImage first = grid.viewport()->grab().toImage();
        for (const QPointF corner : {area.topLeft(), area.bottomRight(), area.center()}) {
            // Tile 0 has hue 0, so every sample must be the band colour at hue 0.
            QCOMPARE(first.pixel(corner.toPoint()), QColor::fromHsv(0, 200, 230).rgb());
        }
        for (const bool dark : {true, false}) {
            QuovexTheme::apply(dark ? QuovexTheme::darkTheme() : QuovexTheme::lightTheme());
            processPendingEvents();
            quovex::test::saveScreenshot(
                &grid, QStringLiteral("grid_pictures_") + (dark ? "dark" : "light"));
        }
        QuovexTheme::apply(QuovexTheme::darkTheme());
        // The steps are of mixed sizes and include one upward, so both small shifts of pixels and
        // larger jumps are checked against a fresh paint.
        for (const int step : {37, 150, -61, 300}) {
            grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->value() + step);
            processPendingEvents();
            QVERIFY(picturesShown(grid));
            processPendingEvents();
            const QImage onScreen = grid.screen()
                                        ->grabWindow(grid.winId())
                                        .toImage()
                                        .convertToFormat(QImage::Format_RGB32);
            const QImage fresh = grid.grab().toImage().convertToFormat(QImage::Format_RGB32);
            QCOMPARE(onScreen.size(), fresh.size());
            QVERIFY2(onScreen == fresh, qPrintable(QStringLiteral("after a step of %1").arg(step)));
        }
    }

    void loadsNearTheEndOnlyWhenNotLoadingAndMoreRemain() {
        // The listing in its initial state: not loading, more may come.
        fixture_->showTiles(tiles(500));
        MediaGrid& grid = makeGrid(500, 0.0);
        int loads = 0;
        // Counts only the moves into loading, so a load that stays in progress across several
        // state changes counts once.
        auto sub = fixture_->container->listen(
            pagedItemsProvider, [&](const auto& previous, const PagedItemsState& next) {
                if (next.isLoading() && !(previous && previous->isLoading())) {
                    ++loads;
                }
            });
        QScrollBar* bar = grid.verticalScrollBar();
        bar->setValue(bar->maximum() - 400);
        processPendingEvents();
        // 400 px from the end does not trigger a load, but 200 px from the end does; the threshold
        // lies between the two.
        QCOMPARE(loads, 0);
        bar->setValue(bar->maximum() - 200);
        processPendingEvents();
        QCOMPARE(loads, 1);
        // That load ended with nothing more to come: the end asks for nothing now.
        QVERIFY(quovex::test::waitUntil(
            [&] { return !fixture_->container->read(pagedItemsProvider).isLoading(); }));
        QVERIFY(!fixture_->container->read(pagedItemsProvider).hasMore());
        // Scrolling to the top and back to the end after the last page asks for no further load.
        bar->setValue(0);
        bar->setValue(bar->maximum());
        processPendingEvents();
        QCOMPARE(loads, 1);
    }
};

QTEST_MAIN(MediaGridTest)
#include "test_media_grid.moc"
