/*
 * Qt Test cases for LineageGraphOverlay, which shows a lineage graph with a property panel in a
 * layer over a window. Each case opens it through open(). open() starts the show coroutine without
 * awaiting it, pumps pending events and takes the overlay from the top WindowOverlay. The shared
 * Opened record is set when that coroutine finishes, which the cases see only after the overlay
 * has closed. init builds a fresh KeyProbe window that counts the Escape keys reaching it. cleanup
 * destroys that window and requires that no WindowOverlay is left alive, so every case must end
 * with its overlay gone.
 */
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

#include "app/pages/media_browser_page.h"
#include "app/providers/auth_providers.h"
#include "app/providers/browser_provider.h"
#include "app/providers/search_providers.h"
#include "app/theme/quovex_theme.h"
#include "app/views/common/plain_text_views.h"
#include "app/views/common/window_overlay.h"
#include "app/views/details/lineage_graph_overlay.h"
#include "app/views/details/lineage_graph_widget.h"
#include "platform/async/event_loop.h"
#include "tests/app/views/clip_fixtures.h"
#include "tests/support/view_fixture.h"
#include "tests/support/view_screenshot.h"

using namespace quovex::app;
using quovex::platform::processPendingEvents;

namespace {

// Builds a node whose label is "Label " followed by the id, which is the text the connection rows
// show (e.g. "Label item"); qref and metadata are empty unless given.
GraphNode node(const QString& id, GraphNodeType type = GraphNodeType::item,
               std::optional<QString> qref = std::nullopt, GraphMetadata metadata = {}) {
    return GraphNode(
        {.id = id, .label = "Label " + id, .type = type, .qref = qref, .metadata = metadata});
}

// Builds an edge between two ids; neither id has to name a node, which the "ghost" reference
// relies on.
GraphEdge edge(const QString& from, const QString& to,
               GraphEdgeType type = GraphEdgeType::belongsTo) {
    return GraphEdge({.sourceId = from, .targetId = to, .type = type});
}

// project > item > focus revision > artifact, and a reference to a node
// that does not exist.
LineageGraphData fetchedGraph(bool withFocus = true) {
    // The focus node carries a qref and two metadata entries, so the panel has a qref field and
    // metadata to show when it opens on this node.
    const GraphNode focus = GraphNode({.id = "rev",
                                       .label = "v3 (Latest)",
                                       .type = GraphNodeType::revision,
                                       .qref = "qref://p/s/hero.image?r=3",
                                       .metadata = {{"Revision", "3"}, {"Kind", "image"}},
                                       .isFocus = true});
    QList<GraphNode> nodes{node("project", GraphNodeType::project), node("item"), focus,
                           node("art", GraphNodeType::image)};
    // The last edge points at "ghost", which no node has, so the overlay has to invent a node for
    // it. With withFocus false the graph has no focus node and the overlay opens without a panel.
    return LineageGraphData(
        {.nodes = nodes,
         .edges = {edge("project", "item"), edge("item", "rev"), edge("rev", "art"),
                   edge("rev", "ghost", GraphEdgeType::referenced)},
         .rootNode = nodes.first(),
         .focusNode = withFocus ? std::optional(focus) : std::nullopt});
}

// Counts the keys that reach a widget.
class KeyProbe : public QWidget {
  public:
    // Counts only Escape presses; other keys reach the widget and are dropped without a trace.
    int escapes = 0;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        escapes += event->key() == Qt::Key_Escape ? 1 : 0;
    }
};

// State shared between a case and the detached openOver coroutine; it is held by shared_ptr so it
// stays valid as long as either side still refers to it.
struct Opened {
    // Left null when no top layer exists or its content is not a LineageGraphOverlay.
    LineageGraphOverlay* overlay = nullptr;
    // Set only after the show call resumes, which the cases observe as the overlay having closed.
    bool done = false;
};

// Data and title are taken by value so they live in the coroutine frame after open() has returned.
QCoro::Task<void> openOver(QWidget* window, LineageGraphData data, QString title,
                           std::shared_ptr<Opened> out) {
    co_await LineageGraphOverlay::show(window, std::move(data), std::move(title));
    out->done = true;
}

std::shared_ptr<Opened> open(QWidget* window, LineageGraphData data = fetchedGraph(),
                             QString title = "Lineage: hero") {
    auto opened = std::make_shared<Opened>();
    // The returned task is discarded; the coroutine runs up to its first suspension and then
    // depends on the event loop to resume.
    openOver(window, std::move(data), std::move(title), opened);
    // Lets the overlay build itself and attach its layer before topOver is asked for it.
    processPendingEvents();
    if (WindowOverlay* layer = WindowOverlay::topOver(window)) {
        // qobject_cast gives null if the top layer holds some other widget, so cases check overlay
        // before using it where that matters.
        opened->overlay = qobject_cast<LineageGraphOverlay*>(layer->content());
    }
    return opened;
}

// Finds a tool button by object name anywhere under the widget; it returns null when no such
// button exists.
QToolButton* button(QWidget* in, const char* name) {
    return in->findChild<QToolButton*>(QString::fromLatin1(name));
}

// Collects the texts of labels that would be visible if the given widget were shown, so labels
// hidden inside the panel are ignored.
QStringList labelsIn(QWidget* widget) {
    QStringList texts;
    for (QLabel* label : widget->findChildren<QLabel*>()) {
        // isVisibleTo rather than isVisible, so the result does not depend on whether the window
        // is shown on screen.
        if (label->isVisibleTo(widget)) {
            texts.append(label->text());
        }
    }
    return texts;
}

// Click the row of the connection list that shows `label`.
bool clickRow(QWidget* panel, const QString& label) {
    // The panel's connection list is found by its object name "connections".
    auto* list = panel->findChild<QListView*>(QStringLiteral("connections"));
    if (!list) {
        return false;
    }
    // Rows are scanned in order and the first one whose display text matches is clicked, so a
    // label shared by two rows always picks the earlier row.
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        if (index.data().toString() == label) {
            // Clicks the centre of the row's visual rect on the viewport, where QListView receives
            // its mouse events.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualRect(index).center());
            return true;
        }
    }
    return false;
}

}  // namespace

// Each slot runs between init and cleanup on a new 1400 by 900 KeyProbe window.
class LineageGraphOverlayTest : public QObject {
    Q_OBJECT

  private:
    // Owned here so that cleanup can destroy the window, and with it any overlay still open over
    // it, before the live-overlay count is checked.
    std::unique_ptr<KeyProbe> window;

  private slots:
    void init() {
        QuovexTheme::apply(QuovexTheme::darkTheme());
        window = std::make_unique<KeyProbe>();
        window->resize(1400, 900);
        // Shown and focused so that key clicks sent to the window are delivered as they would be
        // to a real page.
        window->show();
        window->setFocus();
    }
    void cleanup() {
        // Destroying the window first, then processing the deferred deletions, lets every overlay
        // tear down before liveCount is read.
        window.reset();
        processPendingEvents();
        // A case that leaves an overlay open, or an overlay that outlives its window, fails here.
        QCOMPARE(WindowOverlay::liveCount(), 0);
    }

    // Pairs a window width with the property panel width the overlay is expected to give at that
    // width.
    void panelWidth_data() {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("panelWidth");
        // 1000 gives 280 and 2400 gives 400; at 1600 the expected 336 is 21 percent of the window.
        QTest::newRow("1000") << 1000 << 280;
        QTest::newRow("1600") << 1600 << 336;
        QTest::newRow("2400") << 2400 << 400;
    }
    void panelWidth() {
        QFETCH(int, windowWidth);
        QFETCH(int, panelWidth);
        // Resized before opening, so the overlay lays out once at this width.
        window->resize(windowWidth, 900);
        const auto o = open(window.get());
        QVERIFY(o->overlay && o->overlay->propertyPanel());
        // For 1000 by 900 the box is expected at x 125 and width 750. Integer division makes 900 /
        // 8 equal 112, so y is 112 and the height is 676, which is why 112 appears as a literal.
        QCOMPARE(o->overlay->propertyPanel()->width(), panelWidth);
        // The box is three quarters of the window, centred.
        QCOMPARE(
            o->overlay->box()->geometry(),
            QRect(windowWidth / 8, 900 / 8, windowWidth - 2 * (windowWidth / 8), 900 - 2 * 112));
    }

    void opensOnTheFocusNodeOrWithoutPanel() {
        auto o = open(window.get());
        // The overlay selects the graph's focus node on opening, here "rev".
        QCOMPARE(o->overlay->selectedNode()->id(), QStringLiteral("rev"));
        QWidget* panel = o->overlay->propertyPanel();
        // isVisibleTo the overlay, so the check holds even before the window is painted.
        QVERIFY(panel->isVisibleTo(o->overlay));
        // Incoming from the item, outgoing to the artifact, both "belongs to".
        auto* list = panel->findChild<QListView*>(QStringLiteral("connections"));
        QStringList rows;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            rows.append(list->model()->index(row, 0).data().toString());
        }
        // An empty row separates the Incoming and Outgoing sections. The referenced edge to
        // "ghost" names no node, so its row reads "Unknown".
        QCOMPARE(rows,
                 (QStringList{"Incoming", "Label item", "", "Outgoing", "Label art", "Unknown"}));
        // Closing the first overlay and pumping events lets the next open() find a fresh top layer
        // rather than the old one.
        o->overlay->findChild<QToolButton*>("overlayClose")->click();
        processPendingEvents();

        // Without a focus node nothing is selected and no panel is created at all; propertyPanel()
        // is null rather than hidden.
        o = open(window.get(), fetchedGraph(false));
        QVERIFY(!o->overlay->selectedNode());
        QVERIFY(!o->overlay->propertyPanel());
        // The view selects nothing on opening either.
        QVERIFY(!o->overlay->graphView()->selectedNodeId());
    }

    // A focus revision six levels deep would open under the property
    // panel at (0, 0); it opens in the middle of the view left of it, clear
    // of the buttons at the right and the legend at the bottom.
    void theFocusNodeOpensInTheMiddle() {
        // Builds a chain project, 1, 2, 3, 4, 5, rev, so the focus revision is six levels below
        // the root.
        QList<GraphNode> nodes{node("project", GraphNodeType::project)};
        QList<GraphEdge> edges;
        for (int i = 1; i < 6; ++i) {
            nodes.append(node(QString::number(i)));
            edges.append(edge(nodes[i - 1].id(), nodes[i].id()));
        }
        const GraphNode focus = GraphNode(
            {.id = "rev", .label = "v1", .type = GraphNodeType::revision, .isFocus = true});
        nodes.append(focus);
        edges.append(edge("5", "rev"));
        // The focus node is also in the node list, so the overlay selects it and the panel
        // appears.
        const auto o = open(
            window.get(),
            LineageGraphData(
                {.nodes = nodes, .edges = edges, .rootNode = nodes.first(), .focusNode = focus}));
        // A further event pass lets the view apply the centring once its final size is known.
        processPendingEvents();
        LineageGraphWidget* view = o->overlay->graphView();
        QVERIFY(o->overlay->propertyPanel());
        const QRect panel(o->overlay->propertyPanel()->mapTo(o->overlay, QPoint()),
                          o->overlay->propertyPanel()->size());
        const QRect viewArea(view->mapTo(o->overlay, QPoint()), view->size());
        // The graph view ends left of the panel, so centring on the view's own area keeps the node
        // clear of the panel.
        QVERIFY(viewArea.right() < panel.left());
        // nodeRect returns an optional; the dereference assumes "rev" is in the view.
        const QRectF shown = *view->nodeRect("rev");
        // In the middle of what the legend and the buttons leave free.
        const QRectF buttons = QRectF(view->findChild<QToolButton*>()->geometry())
                                   .united(view->findChildren<QToolButton*>().last()->geometry());
        // The free width runs from x 0 to 12 px left of the first tool button; the node's centre
        // must sit within 1 px of its midpoint.
        QVERIFY(std::abs(shown.center().x() - (buttons.left() - 12) / 2.0) <= 1);
        // The same rule applies vertically, using the space above the legend less 12 px.
        QVERIFY(std::abs(shown.center().y() - (view->legendRect().top() - 12) / 2.0) <= 1);
        // Centring moves the view without zooming it.
        QCOMPARE(view->scale(), 1.0);
        // Moving the view ends the centring.
        view->zoomOut();
        // After a user zoom the offset is recorded; the resize below must not move the view again.
        const QPointF moved = view->offset();
        window->resize(1300, 800);
        processPendingEvents();
        QCOMPARE(view->offset(), moved);
    }

    void titleAndPlainText() {
        // The title holds HTML-like markup, which must come through as literal characters.
        const auto o = open(window.get(), fetchedGraph(), "Lineage: <b>bold</b>");
        auto* title = o->overlay->findChild<QWidget*>("overlayTitle");
        // The title widget is an ElidedLabel, so the generic "text" property reads empty; its own
        // text() keeps the markup verbatim.
        QCOMPARE(title->property("text").toString(), QString());
        QCOMPARE(static_cast<ElidedLabel*>(title)->text(), QStringLiteral("Lineage: <b>bold</b>"));
    }

    void closeButtonAndToggle() {
        auto o = open(window.get());
        // The toggle's tooltip names the action it will take, so "Hide Properties" means the panel
        // is currently enabled.
        QToolButton* toggle = button(o->overlay, "propertiesToggle");
        QCOMPARE(toggle->toolTip(), QStringLiteral("Hide Properties"));
        // The panel's own close button clears the selection and removes the panel, but leaves the
        // toggle enabled.
        button(o->overlay->propertyPanel(), "panelClose")->click();
        QVERIFY(!o->overlay->propertyPanel());
        QVERIFY(!o->overlay->selectedNode());
        QCOMPARE(toggle->toolTip(), QStringLiteral("Hide Properties"));

        // Switching the toggle off changes its tooltip to the opposite action.
        toggle->click();
        QCOMPARE(toggle->toolTip(), QStringLiteral("Show Properties"));
        // Taps change the selection silently while the toggle is off.
        LineageGraphWidget* graph = o->overlay->graphView();
        // While the toggle is off, a tap still selects "item" but creates no panel.
        QTest::mouseClick(graph, Qt::LeftButton, {}, graph->nodeRect("item")->center().toPoint());
        QCOMPARE(o->overlay->selectedNode()->id(), QStringLiteral("item"));
        QVERIFY(!o->overlay->propertyPanel());
        toggle->click();
        // Switching the toggle back on shows the panel for whatever node is selected then.
        QVERIFY(o->overlay->propertyPanel());
        QCOMPARE(o->overlay->selectedNode()->id(), QStringLiteral("item"));
        // None of the panel or toggle actions above closes the overlay; only overlayClose ends the
        // show coroutine.
        QVERIFY(!o->done);
        button(o->overlay, "overlayClose")->click();
        processPendingEvents();
        QVERIFY(o->done);
    }

    void unknownRowShowsAnItemWithoutMetadata() {
        auto o = open(window.get());
        LineageGraphWidget* graph = o->overlay->graphView();
        // A tap on the revision both selects it in the graph and drives the overlay's selection.
        QTest::mouseClick(graph, Qt::LeftButton, {}, graph->nodeRect("rev")->center().toPoint());
        QCOMPARE(graph->selectedNodeId(), std::optional<QString>("rev"));
        QVERIFY(labelsIn(o->overlay->propertyPanel()).contains("Revision") == false);
        // The "Unknown" row stands for "ghost", the target of the referenced edge.
        QVERIFY(clickRow(o->overlay->propertyPanel(), "Unknown"));
        processPendingEvents();
        // The overlay synthesises a node for the absent id. It has type item, label "Unknown" and
        // no metadata, so the panel shows "No metadata".
        QCOMPARE(o->overlay->selectedNode()->id(), QStringLiteral("ghost"));
        QVERIFY(o->overlay->selectedNode()->type() == GraphNodeType::item);
        QCOMPARE(o->overlay->selectedNode()->label(), QStringLiteral("Unknown"));
        const QStringList texts = labelsIn(o->overlay->propertyPanel());
        QVERIFY2(texts.contains("No metadata"), qPrintable(texts.join('|')));
        // Its own connections: the reference from the revision.
        QVERIFY(clickRow(o->overlay->propertyPanel(), "v3 (Latest)"));
        QCOMPARE(o->overlay->selectedNode()->id(), QStringLiteral("rev"));
        // The graph's own highlight stays where the tap put it.
        QCOMPARE(graph->selectedNodeId(), std::optional<QString>("rev"));
    }

    void nodeWithoutEdges() {
        // A single focus node and no edges at all.
        const GraphNode alone = node("alone");
        const auto o = open(window.get(), LineageGraphData({.nodes = {alone}, .focusNode = alone}));
        // With no edges the connection list is replaced by a "No connections" label.
        QVERIFY(labelsIn(o->overlay->propertyPanel()).contains("No connections"));
    }

    void escapeWhereverTheFocusIs() {
        auto o = open(window.get());
        // The focus node's qref is shown in a QTextEdit named "panelQref", which can take keyboard
        // focus.
        auto* qref = o->overlay->propertyPanel()->findChild<QTextEdit*>("panelQref");
        QVERIFY(qref);
        QCOMPARE(qref->toPlainText(), QStringLiteral("qref://p/s/hero.image?r=3"));
        // Focus goes into a text editor so the check shows Escape is handled even when a child
        // that consumes keys holds focus.
        qref->setFocus();
        QVERIFY(qref->hasFocus() || QApplication::focusWidget() == qref);
        QTest::keyClick(qref, Qt::Key_Escape);
        processPendingEvents();
        QVERIFY(o->done);
        // The Escape that closed the overlay is not passed on to the page underneath.
        QCOMPARE(window->escapes, 0);
        // Closed: Escape reaches the page again.
        QTest::keyClick(window.get(), Qt::Key_Escape);
        // Once closed, the same key goes to the window and is counted.
        QCOMPARE(window->escapes, 1);
    }

    void noKeyReachesThePageWhileOpen() {
        const auto o = open(window.get());
        // Key clicks sent straight to the window while the overlay is open: the A is not seen, and
        // the Escape closes the overlay instead of reaching the counter.
        QTest::keyClick(window.get(), Qt::Key_A);
        QTest::keyClick(window.get(), Qt::Key_Escape);
        processPendingEvents();
        QCOMPARE(window->escapes, 0);
        QVERIFY(o->done);
    }

    void barrierClosesBoxDoesNot() {
        auto o = open(window.get());
        // Box-local (200, 24) lies inside the box, so this click must not dismiss.
        QTest::mouseClick(o->overlay->box(), Qt::LeftButton, {}, QPoint(200, 24));
        processPendingEvents();
        QVERIFY(!o->done);
        // With a 1400 wide window the box starts at (175, 112), so overlay point (20, 20) is on
        // the barrier outside it, and a click there closes.
        QTest::mouseClick(o->overlay, Qt::LeftButton, {}, QPoint(20, 20));
        processPendingEvents();
        QVERIFY(o->done);
    }

    void hubOfTenThousand() {
        QList<GraphNode> nodes{node("hub")};
        QList<GraphEdge> edges;
        // A hub with 10,000 outgoing edges and 10,000 leaf nodes, focused on the hub.
        for (int i = 0; i < 10000; ++i) {
            nodes.append(node(QString::number(i)));
            edges.append(edge("hub", QString::number(i)));
        }
        const LineageGraphData data({.nodes = nodes, .edges = edges, .focusNode = nodes.first()});
        const auto o = open(window.get(), data);
        auto* list = o->overlay->propertyPanel()->findChild<QListView*>("connections");
        // One "Outgoing" heading plus one row per edge gives 10001; the hub has no incoming edges,
        // so there is no Incoming section.
        QCOMPARE(list->model()->rowCount(), 10001);
        // Grabbing renders the whole overlay once, which shows painting a graph this size
        // completes.
        QVERIFY(!o->overlay->grab().isNull());
    }

    void screenshots_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("withPanel");
        // Two themes, two sizes, and with or without panel: eight rows, each named like
        // "dark-1400x900-panel".
        for (const bool dark : {true, false}) {
            for (const QSize size : {QSize(1400, 900), QSize(800, 600)}) {
                for (const bool panel : {true, false}) {
                    const QString name = QStringLiteral("%1-%2x%3-%4")
                                             .arg(dark ? "dark" : "light")
                                             .arg(size.width())
                                             .arg(size.height())
                                             .arg(panel ? "panel" : "bare");
                    // qPrintable's buffer lives only for this statement, which is long enough for
                    // newRow to use it.
                    QTest::newRow(qPrintable(name)) << dark << size << panel;
                }
            }
        }
    }
    void screenshots() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        QFETCH(bool, withPanel);
        // The theme is applied before the page is built so the page and overlay are created with
        // this row's colours.
        QuovexTheme::apply(dark ? QuovexTheme::darkTheme() : QuovexTheme::lightTheme());
        // Twelve tiles give the browser page real content behind the overlay.
        QList<MediaItem> tiles;
        for (int i = 0; i < 12; ++i) {
            tiles.append(quovex::test::clipItem(QStringLiteral("tile%1").arg(i)));
        }
        // The provider overrides let the page browse and show the fixed tiles without any real
        // backend.
        quovex::test::ViewFixture fixture({canBrowseProvider.overrideWithValue(true),
                                           quovexMediaItemsProvider.overrideWithValue(tiles)});
        MediaBrowserPage page(fixture.container());
        // Selecting the second tile gives the page a selected state, so the screenshot shows the
        // overlay over a busy page.
        fixture.container().read(browserProvider.notifier()).selectItem(tiles[1]);
        page.resize(size);
        page.show();
        processPendingEvents();
        // Without a panel the graph has no focus node, which covers the "bare" rows.
        const auto o = open(&page, fetchedGraph(withPanel));
        QVERIFY(o->overlay);
        processPendingEvents();
        // The file name carries the data tag, so each of the eight rows writes its own picture.
        quovex::test::saveScreenshot(&page,
                                     QStringLiteral("lineage-overlay-") + QTest::currentDataTag());
        // Put back the dark theme that init applies, so a light row does not change the next case.
        QuovexTheme::apply(QuovexTheme::darkTheme());
        // The overlay sits over the page, not the KeyProbe window, so it is dismissed here;
        // otherwise cleanup's live count would not be zero.
        WindowOverlay::of(o->overlay)->dismiss();
        processPendingEvents();
    }
};

QTEST_MAIN(LineageGraphOverlayTest)
#include "test_lineage_graph_overlay.moc"
