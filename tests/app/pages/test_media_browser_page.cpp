// The page's regions per mode and its two Alt + wheel zoom places.
#include <QtTest>

#include <QWheelEvent>

#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>

#include "app/pages/media_browser_page.h"
#include "app/providers/auth_providers.h"
#include "app/providers/browser_provider.h"
#include "app/providers/list_view_entries_provider.h"
#include "app/providers/list_view_selection_provider.h"
#include "app/providers/project_names_provider.h"
#include "app/providers/selection_providers.h"
#include "app/theme/quovex_theme.h"
#include "app/theme/text_scale.h"
#include "app/views/common/window_overlay.h"
#include "app/views/details/detail_panel.h"
#include "app/views/details/lineage_graph_overlay.h"
#include "app/views/details/lineage_graph_widget.h"
#include "app/views/grid/media_views.h"
#include "app/views/grid/zoom_gesture.h"
#include "app/views/header/header_bar.h"
#include "app/views/header/search_filter_bar.h"
#include "app/views/list/list_detail_panel.h"
#include "app/views/list/media_list.h"
#include "app/views/media/image_viewer.h"
#include "app/views/media/playlist_area.h"
#include "app/views/media/playlist_sidebar.h"
#include "platform/async/event_loop.h"
#include "tests/app/views/clip_fixtures.h"
#include "tests/app/views/list_fixture.h"
#include "tests/support/view_fixture.h"
#include "tests/support/view_screenshot.h"

using namespace quovex::app;
using quovex::platform::processPendingEvents;

namespace {

// Returns the page's only descendant of type View, or null when there is none or more than one. A
// check that a region exists therefore also proves it is not duplicated.
template <class View>
View* region(QWidget& page) {
    const QList<View*> found = page.findChildren<View*>();
    return found.size() == 1 ? found.first() : nullptr;
}

// Looks the bar up by object name; it returns null when the page currently has no such child.
QWidget* minimizedBar(QWidget& page) {
    return page.findChild<QWidget*>(QStringLiteral("MinimizedPlaylistBar"));
}

// Counts the wheel events a widget receives.
class WheelProbe : public QObject {
  public:
    // The filter is on this widget only, so wheel events passed up to its parents are not counted.
    explicit WheelProbe(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Wheel) {
            ++count;
        }
        // Returning false lets every event go on to the widget, so the probe only counts and never
        // changes what the page does.
        return false;
    }
};

// Gives each sent wheel event a distinct, increasing timestamp across the whole run.
quint64 nextTimestamp = 1;

// A wheel event of `dy` logical pixels (down positive) sent to `target`.
void wheel(QWidget* target, int dy, Qt::KeyboardModifiers modifiers) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    // Qt's positive y delta means up, so the pixel delta is -dy. The angle delta is the pixel
    // delta times 6/5 in integer arithmetic, so 100 px down gives -120, one notch.
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(0, -dy), QPoint(0, -dy * 6 / 5),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    event.setTimestamp(nextTimestamp++);
    // sendEvent delivers synchronously, so the event has been handled, and any state change made,
    // when this returns.
    QApplication::sendEvent(target, &event);
}

struct Page {
    // Members are built in declaration order, so the fixture's container exists before the page is
    // built from it. They are destroyed in reverse, so the page goes first.
    explicit Page(std::vector<quovex::platform::state::Override> overrides = {})
        : fixture(std::move(overrides)) {}
    quovex::test::ViewFixture fixture;
    MediaBrowserPage page{fixture.container()};
    BrowserNotifier& notifier() { return fixture.container().read(browserProvider.notifier()); }
    // Reads a snapshot of the browser state at call time; call it again after settle to see
    // changes.
    BrowserState state() { return fixture.container().read(browserProvider); }
    // Runs pending events so that state changes reach the widgets before the next check.
    void settle() { processPendingEvents(); }
};

// The widget's rectangle in the window's coordinates, whatever parents lie between them.
QRect placedIn(QWidget* window, QWidget* w) {
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// The header's drop-downs show their text left of their arrow, elided when
// need be: no pixel of the text colour where the arrow is drawn.
void checkTheDropdownsKeepTheirArrows(QWidget* header) {
    const QColor text = QuovexTheme::of(header).textPrimary;
    for (QComboBox* combo : header->findChildren<QComboBox*>()) {
        // Hidden combos are skipped, since a grab would still render them.
        if (!combo->isVisibleTo(header)) {
            continue;
        }
        const QImage image = combo->grab().toImage();
        const int ratio = int(image.devicePixelRatio());
        // Only the right-most 24 logical pixels are scanned, scaled by the device pixel ratio to
        // image pixels. At ratio 2, a 200 px combo is scanned from x 352, because (200 - 24) × 2 =
        // 352. Any pixel there exactly in the text colour fails the test, with the combo's text as
        // the message.
        for (int x = (combo->width() - 24) * ratio; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                QVERIFY2(image.pixelColor(x, y).rgb() != text.rgb(),
                         qPrintable(combo->currentText()));
            }
        }
    }
}

// The search field keeps its least width beside the pills, and each pill
// shown is whole inside their row.
void checkTheSearchRow(QWidget* page) {
    auto* bar = page->findChild<SearchFilterBar*>();
    auto* field = bar->findChild<QWidget*>(QStringLiteral("SearchInput"));
    auto* pills = bar->findChild<QScrollArea*>(QStringLiteral("filterPills"));
    // When the pills row is hidden, only the field's width is checked.
    if (!pills->isVisibleTo(bar)) {
        // Alone in a narrow column it takes the row.
        QCOMPARE(field->width(), bar->innerWidth());
        return;
    }
    // 120 px is the least width the field must keep when the pills share its row.
    QVERIFY2(field->width() >= 120, qPrintable(QString::number(field->width())));
    // Pills may be absent or hidden. Each one shown must lie wholly inside the scroll area's
    // viewport and be no narrower than its size hint, so none is cut or squeezed.
    for (const char* name : {"Clear", "Images", "Videos", "Today", "Week"}) {
        QWidget* pill = pills->findChild<QWidget*>(QString::fromLatin1(name));
        if (pill && pill->isVisibleTo(pills)) {
            QVERIFY2(pills->viewport()->rect().contains(
                         QRect(pill->mapTo(pills->viewport(), QPoint()), pill->size())),
                     name);
            QVERIFY(pill->width() >= pill->sizeHint().width());
        }
    }
}

// Every shown widget below `host` ends inside the window at the right.
void checkNothingCutAtTheRight(QWidget* window, QWidget* host) {
    for (QWidget* w : host->findChildren<QWidget*>()) {
        // Empty widgets and separate windows such as popups are skipped, since they do not take up
        // room inside this window.
        if (w->isVisibleTo(window) && !w->size().isEmpty() && !w->isWindow()) {
            QVERIFY2(placedIn(window, w).right() <= window->rect().right(),
                     qPrintable(w->objectName() + " " + w->metaObject()->className()));
        }
    }
}

// The height of the bright ink of `image` inside `area` (rows with a pixel
// brighter than `level`).
int inkHeight(const QImage& image, const QRect& area, int level) {
    int top = -1;
    int bottom = -1;
    // The area is clamped to the image. In each row the scan stops at the first pixel brighter
    // than level, and only the first and last such rows are kept. If rows 5 to 20 have ink, the
    // result is 16; with no ink at all it is 0.
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y) {
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right());
             ++x) {
            if (qGray(image.pixel(x, y)) > level) {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
        }
    }
    return top < 0 ? 0 : bottom - top + 1;
}

// project > item > focus revision > two artifacts.
LineageGraphData lineageOfAShot() {
    // Every edge is belongsTo. The chain runs from the project, which is also the root, to the
    // item and then to the focus revision, which fans out to two artifacts.
    const auto node = [](const QString& id, GraphNodeType type, bool focus = false) {
        return GraphNode({.id = id, .label = id, .type = type, .isFocus = focus});
    };
    const auto edge = [](const QString& from, const QString& to) {
        return GraphEdge({.sourceId = from, .targetId = to, .type = GraphEdgeType::belongsTo});
    };
    const GraphNode focus = node(QStringLiteral("v3 (Latest)"), GraphNodeType::revision, true);
    const QList<GraphNode> nodes{node(QStringLiteral("aurora-studio"), GraphNodeType::project),
                                 node(QStringLiteral("hero-shot"), GraphNodeType::item), focus,
                                 node(QStringLiteral("hero.png"), GraphNodeType::image),
                                 node(QStringLiteral("hero.json"), GraphNodeType::workflow)};
    return LineageGraphData(
        {.nodes = nodes,
         .edges = {edge(nodes[0].id(), nodes[1].id()), edge(nodes[1].id(), focus.id()),
                   edge(focus.id(), nodes[3].id()), edge(focus.id(), nodes[4].id())},
         .rootNode = nodes.first(),
         .focusNode = focus});
}

// Six items with long names, so the list's name column is under width pressure in the small
// window.
QList<ListViewEntry> longNamedRows() {
    QList<ListViewEntry> rows;
    for (int i = 0; i < 6; ++i) {
        rows.append(ItemEntry{
            quovex::test::listItem(QStringLiteral("establishing-shot-%1-final-grade").arg(i),
                                   {.author = QStringLiteral("ada")})});
    }
    return rows;
}

}  // namespace

class MediaBrowserPageTest : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        // No region is given a negative size on its way (the grid's message, the list).
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Negative sizes")));
        QuovexTheme::apply(QuovexTheme::darkTheme());
    }

    void theRegionsFollowTheModeAndThePlaylistArea_data() {
        QTest::addColumn<bool>("grid");
        QTest::addColumn<bool>("showPlaylistArea");
        QTest::newRow("grid with the playlist area") << true << true;
        QTest::newRow("grid without") << true << false;
        QTest::newRow("list without") << false << false;
        QTest::newRow("list with the playlist area") << false << true;
    }
    // Covers the four pairs of view mode and playlist area. The page is shown at a fixed size so
    // that positions can be compared.
    void theRegionsFollowTheModeAndThePlaylistArea() {
        QFETCH(bool, grid);
        QFETCH(bool, showPlaylistArea);
        Page p;
        p.page.resize(1200, 800);
        p.page.show();
        p.notifier().setGridView(grid);
        p.settle();
        // The area's starting state is not assumed; it is toggled only when it differs from the
        // row.
        if (p.state().showPlaylistArea() != showPlaylistArea) {
            p.notifier().toggleShowPlaylistArea();
            p.settle();
        }
        QWidget& page = p.page;
        QVERIFY(region<HeaderBar>(page));
        QVERIFY(region<SearchFilterBar>(page));
        QVERIFY(region<BreadcrumbBar>(page));
        // Grid mode has MediaGrid with DetailPanel, and list mode has MediaList with
        // ListDetailPanel. The minimized bar exists only in grid mode with the area hidden.
        QCOMPARE(region<MediaGrid>(page) != nullptr, grid);
        QCOMPARE(region<MediaList>(page) != nullptr, !grid);
        QCOMPARE(region<DetailPanel>(page) != nullptr, grid);
        QCOMPARE(region<ListDetailPanel>(page) != nullptr, !grid);
        QCOMPARE(region<PlaylistSidebar>(page) != nullptr, showPlaylistArea);
        QCOMPARE(region<PlaylistArea>(page) != nullptr, showPlaylistArea);
        QCOMPARE(minimizedBar(page) != nullptr, grid && !showPlaylistArea);

        // Top to bottom: header, the row, the bottom region; the row's column
        // holds the bars above the grid or list.
        QWidget* header = region<HeaderBar>(page);
        QWidget* search = region<SearchFilterBar>(page);
        QWidget* crumbs = region<BreadcrumbBar>(page);
        QWidget* view = grid ? static_cast<QWidget*>(region<MediaGrid>(page))
                             : static_cast<QWidget*>(region<MediaList>(page));
        // Both lambdas map a widget's origin into the page's coordinates, so widgets in different
        // layouts can be compared.
        const auto top = [&](QWidget* w) { return w->mapTo(&page, QPoint(0, 0)).y(); };
        const auto left = [&](QWidget* w) { return w->mapTo(&page, QPoint(0, 0)).x(); };
        QVERIFY(top(header) <= top(search));
        QVERIFY(top(search) <= top(crumbs));
        QVERIFY(top(crumbs) <= top(view));
        QWidget* detail = grid ? static_cast<QWidget*>(region<DetailPanel>(page))
                               : static_cast<QWidget*>(region<ListDetailPanel>(page));
        QVERIFY(left(view) <= left(detail));
        if (showPlaylistArea) {
            QVERIFY(left(region<PlaylistSidebar>(page)) <= left(view));
            QVERIFY(top(view) <= top(region<PlaylistArea>(page)));
        }
        // When present, the bar is 24 px tall, as wide as the page, and flush with its bottom
        // edge.
        if (QWidget* bar = minimizedBar(page)) {
            QCOMPARE(bar->height(), 24);
            QCOMPARE(bar->width(), page.width());
            QCOMPARE(top(bar) + bar->height(), page.height());
        }
    }

    void switchingTheModeStartsTheSwitchedRegionsAfresh() {
        Page p;
        // The QPointer becomes null once the grid is deleted. That proves leaving grid mode
        // destroys the grid rather than hiding it, and switching back builds a new grid and
        // playlist area.
        QPointer<MediaGrid> grid = region<MediaGrid>(p.page);
        QVERIFY(grid);
        p.notifier().setGridView(false);
        p.settle();
        QVERIFY(!grid);
        p.notifier().setGridView(true);
        p.settle();
        QVERIFY(region<MediaGrid>(p.page));
        QVERIFY(region<PlaylistArea>(p.page));
    }

    // Each Alt-wheel of 100 px moves a zoom by 0.1, clamped to 0 and 1. Over the grid, the search
    // bar or the list it changes the grid zoom, and over the playlist strip the playlist zoom.
    // Over the header, the sidebar or the detail panel nothing changes, and without Alt the wheel
    // only scrolls.
    void altWheelZooms_data() {
        QTest::addColumn<QString>("over");
        QTest::addColumn<bool>("alt");
        QTest::addColumn<double>("startZoom");
        QTest::addColumn<int>("dy");
        QTest::addColumn<double>("gridZoom");
        QTest::addColumn<double>("playlistZoom");
        QTest::newRow("100 px down over the grid") << "grid" << true << 0.5 << 100 << 0.4 << 0.5;
        QTest::newRow("100 px up over the grid") << "grid" << true << 0.5 << -100 << 0.6 << 0.5;
        QTest::newRow("down at 0 stays at 0") << "grid" << true << 0.0 << 100 << 0.0 << 0.5;
        QTest::newRow("up at 1 stays at 1") << "grid" << true << 1.0 << -100 << 1.0 << 0.5;
        QTest::newRow("over the search bar") << "search" << true << 0.5 << 100 << 0.4 << 0.5;
        QTest::newRow("over the list") << "list" << true << 0.5 << 100 << 0.4 << 0.5;
        QTest::newRow("without Alt only scrolls") << "grid" << false << 0.5 << 100 << 0.5 << 0.5;
        QTest::newRow("over the header nothing") << "header" << true << 0.5 << 100 << 0.5 << 0.5;
        QTest::newRow("over the sidebar nothing") << "sidebar" << true << 0.5 << 100 << 0.5 << 0.5;
        QTest::newRow("over the detail panel nothing")
            << "detail" << true << 0.5 << 100 << 0.5 << 0.5;
        QTest::newRow("over the playlist strip the playlist zoom")
            << "strip" << true << 0.5 << 100 << 0.5 << 0.4;
    }
    void altWheelZooms() {
        QFETCH(QString, over);
        QFETCH(bool, alt);
        QFETCH(double, startZoom);
        QFETCH(int, dy);
        QFETCH(double, gridZoom);
        QFETCH(double, playlistZoom);
        Page p;
        p.page.resize(1200, 800);
        // The list row needs list mode, and it toggles the playlist area before the zoom is set.
        if (over == "list") {
            p.notifier().setGridView(false);
            p.notifier().toggleShowPlaylistArea();
            p.settle();
        }
        p.notifier().setGridZoom(startZoom);
        p.settle();
        QWidget& page = p.page;
        const QHash<QString, QWidget*> targets{
            {"grid", region<MediaGrid>(page)},          {"list", region<MediaList>(page)},
            {"search", region<SearchFilterBar>(page)},  {"header", region<HeaderBar>(page)},
            {"sidebar", region<PlaylistSidebar>(page)}, {"detail", region<DetailPanel>(page)},
            {"strip", region<PlaylistArea>(page)},
        };
        // QHash::value gives null for a region absent in the current mode, which QVERIFY(target)
        // then catches.
        QWidget* target = targets.value(over);
        QVERIFY(target);
        WheelProbe probe(target);
        wheel(target, dy, alt ? Qt::AltModifier : Qt::NoModifier);
        // The probe proves the target got the event exactly once, so the zoom change comes from
        // one delivery.
        QCOMPARE(probe.count, 1);
        // qFuzzyCompare fails when a value is zero, so 1 is added to both sides. Comparing 1 + 0.0
        // with 1 + 0.0 passes where 0.0 with 0.0 would not.
        QVERIFY(qFuzzyCompare(1 + p.state().gridZoom(), 1 + gridZoom));
        QVERIFY(qFuzzyCompare(1 + p.state().playlistZoom(), 1 + playlistZoom));
    }

    void aWheelPassedUpToTheParentsCountsOnce() {
        Page p;
        // A plain child of the grid gets the wheel and does not handle it, so the event travels up
        // through the grid and the page. Each event must still lower the zoom by a single step:
        // 0.5 to 0.4, then 0.3.
        auto* inner = new QWidget(region<MediaGrid>(p.page));
        wheel(inner, 100, Qt::AltModifier);
        QVERIFY(qFuzzyCompare(p.state().gridZoom(), 0.4));
        wheel(inner, 100, Qt::AltModifier);
        QVERIFY(qFuzzyCompare(p.state().gridZoom(), 0.3));
    }

    void wheelNotchesAndHorizontalAltScrollsCountAsVertical() {
        const QPointF at(1, 1);
        // One notch down, with no pixel delta: the platform's lines of 20 px.
        QWheelEvent notch(at, at, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::AltModifier,
                          Qt::NoScrollPhase, false);
        QCOMPARE(ZoomGestureHandler::scrollDeltaY(notch), QApplication::wheelScrollLines() * 20.0);
        // Platforms that turn Alt + wheel into a horizontal scroll.
        QWheelEvent sideways(at, at, QPoint(-50, 0), QPoint(-60, 0), Qt::NoButton, Qt::AltModifier,
                             Qt::NoScrollPhase, false);
        // A delta that is only horizontal counts as vertical with its sign flipped, and the pixel
        // delta wins over the angle delta: x of -50 gives 50, not 60.
        QCOMPARE(ZoomGestureHandler::scrollDeltaY(sideways), 50.0);
    }

    void theMinimizedBarBringsThePlaylistAreaBack() {
        Page p;
        p.page.resize(1200, 800);
        p.page.show();
        // The toggle hides the area, so the bar appears and must show a pointing-hand cursor.
        p.notifier().toggleShowPlaylistArea();
        p.settle();
        QWidget* bar = minimizedBar(p.page);
        QVERIFY(bar);
        QCOMPARE(bar->cursor().shape(), Qt::PointingHandCursor);
        // The click lands at x 30, y 12, inside the 24 px tall bar. It must turn the area back on,
        // remove the bar, and bring back the sidebar and the strip.
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(30, 12));
        p.settle();
        QVERIFY(p.state().showPlaylistArea());
        QVERIFY(!minimizedBar(p.page));
        QVERIFY(region<PlaylistSidebar>(p.page));
        QVERIFY(region<PlaylistArea>(p.page));
    }

    // The window's least size with the sidebar and a selected tile's panel:
    // every region inside the window, the grid one whole column wide.
    void everyRegionFitsTheLeastWindow_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("zoom");
        // Eight rows: each theme, at text scales 1.0 and 1.2, at grid zooms 0.5 and 1.0.
        for (const bool dark : {true, false}) {
            for (const double scale : {1.0, 1.2}) {
                for (const double zoom : {0.5, 1.0}) {
                    QTest::addRow("%s, text %.1f, zoom %.1f", dark ? "dark" : "light", scale, zoom)
                        << dark << scale << zoom;
                }
            }
        }
    }
    void everyRegionFitsTheLeastWindow() {
        QFETCH(bool, dark);
        QFETCH(double, scale);
        QFETCH(double, zoom);
        QuovexTheme::apply(dark ? QuovexTheme::darkTheme() : QuovexTheme::lightTheme());
        setTextScale(scale);
        // The scope guard resets the text scale even when a failed check returns early, so later
        // tests start at scale 1.0.
        const auto restore = qScopeGuard([] { setTextScale(1.0); });
        Page p;
        // The window's own least size, as start-up sets it.
        p.page.setMinimumSize(800, 600);
        p.page.resize(800, 600);
        p.page.show();
        p.notifier().setGridZoom(zoom);
        // Selecting an item makes the detail panel appear beside the grid, which is the widest
        // layout this test must fit.
        p.notifier().selectItem(quovex::test::clipItem(QStringLiteral("a")));
        p.settle();
        QVERIFY(region<PlaylistSidebar>(p.page));
        QVERIFY(region<DetailPanel>(p.page));
        const QRect window = p.page.rect();
        QCOMPARE(window.size(), QSize(800, 600));
        const auto placed = [&](QWidget* w) {
            return QRect(w->mapTo(&p.page, QPoint(0, 0)), w->size());
        };
        for (QWidget* w : std::initializer_list<QWidget*>{
                 region<HeaderBar>(p.page), region<SearchFilterBar>(p.page),
                 region<BreadcrumbBar>(p.page), region<MediaGrid>(p.page),
                 region<DetailPanel>(p.page), region<PlaylistSidebar>(p.page),
                 region<PlaylistArea>(p.page)}) {
            // Each region's rectangle, mapped into the page, must lie inside the 800×600 window;
            // the class name says which one failed.
            QVERIFY2(window.contains(placed(w)), qPrintable(w->metaObject()->className()));
        }
        // The panel's preview and buttons, and the header's, are not cut at the right.
        for (QWidget* host : {static_cast<QWidget*>(region<DetailPanel>(p.page)),
                              static_cast<QWidget*>(region<HeaderBar>(p.page))}) {
            // Every visible, non-empty child of the panel and of the header must end at or before
            // the window's right edge.
            for (QWidget* w : host->findChildren<QWidget*>()) {
                if (w->isVisibleTo(&p.page) && !w->size().isEmpty()) {
                    QVERIFY2(placed(w).right() <= window.right(),
                             qPrintable(w->objectName() + " " + w->metaObject()->className()));
                }
            }
        }
        checkTheSearchRow(&p.page);
        checkTheDropdownsKeepTheirArrows(region<HeaderBar>(p.page));
        auto* grid = region<MediaGrid>(p.page);
        QVERIFY(grid->columnCount() >= 1);
        // The viewport must be at least one tile edge plus 16 px wide, so one whole column fits.
        QVERIFY2(grid->viewport()->width() >= grid->tileEdge() + 16,
                 qPrintable(QString::number(grid->viewport()->width())));
        // The screenshot name records theme, scale and zoom, so each row writes its own file.
        quovex::test::saveScreenshot(&p.page, QStringLiteral("page_800x600_%1_%2_%3")
                                                  .arg(dark ? "dark" : "light")
                                                  .arg(scale)
                                                  .arg(zoom));
    }

    // The least window in the other views, signed in with a project whose
    // name is long for its drop-down: the list beside its pane, the viewer
    // and the lineage overlay; nothing cut, nothing covered.
    void everyViewFitsTheLeastWindow_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<double>("scale");
        for (const char* view : {"list", "viewer", "lineage"}) {
            for (const bool dark : {true, false}) {
                for (const double scale : {1.0, 1.2}) {
                    QTest::addRow("%s, %s, text %.1f", view, dark ? "dark" : "light", scale)
                        << QString::fromLatin1(view) << dark << scale;
                }
            }
        }
    }
    void everyViewFitsTheLeastWindow() {
        QFETCH(QString, view);
        QFETCH(bool, dark);
        QFETCH(double, scale);
        QuovexTheme::apply(dark ? QuovexTheme::darkTheme() : QuovexTheme::lightTheme());
        setTextScale(scale);
        const auto restore = qScopeGuard([] { setTextScale(1.0); });
        // The overrides sign the user in, allow browsing, and supply two project names and the
        // long list rows through coroutines. The header then shows its project drop-down and the
        // list has content.
        Page p({isAuthenticatedProvider.overrideWithValue(true),
                canBrowseProvider.overrideWithValue(true),
                projectNamesProvider.overrideWith(
                    [](quovex::platform::state::Ref&) -> QCoro::Task<QStringList> {
                        co_return QStringList{QStringLiteral("aurora-studio"),
                                              QStringLiteral("nimbus-lab")};
                    }),
                listViewEntriesProvider.overrideWith(
                    [](quovex::platform::state::Ref&) -> QCoro::Task<QList<ListViewEntry>> {
                        co_return longNamedRows();
                    })});
        // A project is selected before the page is shown, so its drop-down shows the long name
        // from the start.
        p.fixture.container()
            .read(selectedProjectNameProvider.notifier())
            .setState(QStringLiteral("aurora-studio"));
        // The window's own least size, as start-up sets it.
        p.page.setMinimumSize(800, 600);
        p.page.resize(800, 600);
        p.page.show();
        p.settle();
        const QString name =
            QStringLiteral("%1_800x600_%2_%3").arg(view, dark ? "dark" : "light").arg(scale);
        QWidget* window = &p.page;
        QCOMPARE(window->size(), QSize(800, 600));
        checkTheDropdownsKeepTheirArrows(region<HeaderBar>(p.page));

        if (view == "list") {
            p.notifier().setGridView(false);
            p.settle();
            // longNamedRows is called again to get an entry equal to the first listed row;
            // selecting it opens the list's detail pane.
            const ItemEntry first = std::get<ItemEntry>(longNamedRows().first());
            p.fixture.container()
                .read(listViewSelectionNotifierProvider.notifier())
                .selectItem(first.entry);
            p.settle();
            auto* list = region<MediaList>(p.page);
            auto* pane = region<ListDetailPanel>(p.page);
            QVERIFY(list && pane);
            for (QWidget* w : std::initializer_list<QWidget*>{
                     region<HeaderBar>(p.page), region<SearchFilterBar>(p.page),
                     region<BreadcrumbBar>(p.page), list, pane}) {
                QVERIFY2(window->rect().contains(placedIn(window, w)),
                         qPrintable(w->metaObject()->className()));
            }
            // The name column keeps its readable width beside the pane.
            QVERIFY2(list->width() >= readableListWidth(),
                     qPrintable(QString::number(list->width())));
            checkNothingCutAtTheRight(window, pane);
            checkTheSearchRow(&p.page);
        } else if (view == "viewer") {
            // Capitals with marks stacked above them: letters taller than the
            // font's line.
            const MediaItem item(
                {.id = QStringLiteral("a"),
                 .name = QString::fromUtf8("\u00C5\u0302\u0303ngstr\u00F6m \u00C9dition hero"),
                 .artifactName = QStringLiteral("hero.png"),
                 .type = QStringLiteral("png"),
                 .kind = QStringLiteral("image"),
                 .revision = QStringLiteral("v3"),
                 .qref = QStringLiteral("qref://p/s/hero.image")});
            // Opens the image viewer over the grid on this single item; the viewer must cover the
            // whole page.
            openTilesViewer(p.fixture.container(), region<MediaGrid>(p.page), item, {item});
            p.settle();
            auto* viewer = p.page.findChild<ImageViewerOverlay*>();
            QVERIFY(viewer);
            QCOMPARE(viewer->size(), p.page.size());
            // The name's letters whole: as tall as the same text drawn freely.
            auto* bar = viewer->findChild<QWidget*>(QStringLiteral("viewerTopBar"));
            QVERIFY(bar);
            // The name is drawn freely on black: the baseline sits two line heights down in an
            // image three lines tall, so stacked marks have a full line of room above. Ink
            // brighter than gray level 200 is measured in both images.
            const QFont font = scaledFont(16, QFont::DemiBold);
            const QFontMetrics metrics(font);
            QImage free(metrics.horizontalAdvance(item.name()) + 20, metrics.height() * 3,
                        QImage::Format_RGB32);
            free.fill(Qt::black);
            {
                QPainter painter(&free);
                painter.setFont(font);
                painter.setPen(Qt::white);
                painter.drawText(10, metrics.height() * 2, item.name());
            }
            const QImage shown = bar->grab().toImage();
            // The bar is measured in its left half, down to 14 px plus one line height. Equal ink
            // heights mean no mark above the capitals was clipped.
            const int nameLine = 14 + metrics.height();
            QCOMPARE(inkHeight(shown, QRect(0, 0, shown.width() / 2, nameLine), 200),
                     inkHeight(free, free.rect(), 200));
            quovex::test::saveScreenshot(viewer, QStringLiteral("viewer_") + name);
            viewer->close();
        } else {
            // Opens the lineage overlay on the five-node chain, with the revision as its focus.
            LineageGraphOverlay::show(&p.page, lineageOfAShot(), QStringLiteral("Lineage: hero"));
            p.settle();
            auto* overlay = p.page.findChild<LineageGraphOverlay*>();
            QVERIFY(overlay && overlay->propertyPanel());
            LineageGraphWidget* graph = overlay->graphView();
            // nodeRect gives an optional, and it is dereferenced because the focus node must have
            // been placed.
            const QRectF focus = *graph->nodeRect(QStringLiteral("v3 (Latest)"));
            // The focus node must lie inside the graph view, clear of the legend and of every tool
            // button.
            QVERIFY(QRectF(graph->rect()).contains(focus));
            QVERIFY(!focus.intersects(graph->legendRect()));
            for (QToolButton* button : graph->findChildren<QToolButton*>()) {
                QVERIFY(!focus.intersects(button->geometry()));
            }
            const QRect panel = placedIn(overlay, overlay->propertyPanel());
            // The graph must end left of the property panel, and the panel's children must not
            // pass the window's right edge.
            QVERIFY(placedIn(overlay, graph).right() < panel.left());
            checkNothingCutAtTheRight(window, overlay->propertyPanel());
        }
        quovex::test::saveScreenshot(&p.page, QStringLiteral("page_") + name);
        // Dismisses whichever overlay is on top, so the page is torn down with no layer left over
        // it.
        if (WindowOverlay* layer = WindowOverlay::topOver(&p.page)) {
            layer->dismiss();
            p.settle();
        }
    }

    void looksRightInBothThemes_data() { quovex::test::addThemeRows(); }
    void looksRightInBothThemes() {
        // applyRowTheme applies the theme of the current row and says whether it is dark, which
        // picks the screenshot names.
        const bool dark = quovex::test::applyRowTheme();
        Page p;
        p.page.resize(1000, 640);
        p.page.show();
        p.notifier().toggleShowPlaylistArea();
        p.settle();
        const QImage image = p.page.grab().toImage();
        const QuovexColors& colors = QuovexTheme::of(&p.page);
        // A corner of the grid region: the grid's own message sits in its middle.
        const QPoint corner = region<MediaGrid>(p.page)->mapTo(&p.page, QPoint(4, 4));
        QCOMPARE(image.pixelColor(corner).rgb(), colors.backgroundAlt.rgb());
        QWidget* bar = minimizedBar(p.page);
        const QImage barImage = bar->grab().toImage();
        // Mid-height, at y 12, the bar shows the header background; its top row, y 0, is a line in
        // the separator colour.
        QCOMPARE(barImage.pixelColor(3, 12).rgb(), colors.headerBackground.rgb());
        QCOMPARE(barImage.pixelColor(3, 0).rgb(), colors.separator.rgb());
        quovex::test::saveScreenshot(&p.page, dark ? "page_dark" : "page_light");
        quovex::test::saveScreenshot(bar, dark ? "minimized_bar_dark" : "minimized_bar_light");
    }
};

// QTEST_MAIN creates the QApplication that these widget tests need.
QTEST_MAIN(MediaBrowserPageTest)
#include "test_media_browser_page.moc"
