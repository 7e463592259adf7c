/*
 * Qt Test cases for the lineage graph's free functions and for LineageGraphWidget. The free
 * functions are elidedNodeLabel, autoLayoutNodes, and GraphPainter with paintFrame. Helpers build
 * graphs, send synthetic mouse, wheel and pinch events straight to the widget with sendEvent, and
 * read pixels from grabbed images. Layout cases compare exact positions computed by
 * autoLayoutNodes, view cases check scale and offset after zoom, fit, wheel and pinch, and
 * painting cases sample known pixel colours of the dark theme applied in initTestCase. The
 * large-graph case compares the widget's layered edge drawing against paintFrame run in place with
 * the same data and offset.
 */
#include <QApplication>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QThreadPool>
#include <QtTest>

#include "app/theme/quovex_theme.h"
#include "app/theme/text_scale.h"
#include "app/views/details/lineage_graph_widget.h"
#include "tests/support/view_screenshot.h"

using namespace quovex::app;

namespace {

// The label is the upper-cased id. A default position counts as unplaced in the layout cases,
// while a preset one is kept.
GraphNode node(const QString& id, QPointF position = {}, GraphNodeType type = GraphNodeType::item) {
    return GraphNode({.id = id, .label = id.toUpper(), .type = type, .position = position});
}

GraphEdge edge(const QString& from, const QString& to,
               GraphEdgeType type = GraphEdgeType::belongsTo) {
    return GraphEdge({.sourceId = from, .targetId = to, .type = type});
}

// Without a root the layout cases expect the first node to act as root.
LineageGraphData graph(QList<GraphNode> nodes, QList<GraphEdge> edges = {},
                       std::optional<GraphNode> root = std::nullopt) {
    return LineageGraphData(
        {.nodes = std::move(nodes), .edges = std::move(edges), .rootNode = std::move(root)});
}

// Returns the stored position of the node with this id from laid-out or live graph data.
QPointF positionOf(const LineageGraphData& data, const QString& id) {
    for (const GraphNode& n : data.nodes()) {
        if (n.id() == id) {
            return n.position();
        }
    }
    // (-1, -1) matches none of the expected positions, so an absent id fails the comparison.
    return {-1, -1};
}

void sendMouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    // The event's button is always the left one; `buttons` is the held state, so a release passes
    // NoButton and a move passes LeftButton for a drag.
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void sendWheel(QWidget* widget, QPointF at, QPoint angle) {
    // Only the angle delta is set; the pixel delta is empty, so the view has to act on angle steps
    // of 120 per notch.
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

void sendPinch(QWidget* widget, Qt::NativeGestureType type, QPointF at, double value) {
    // A two-finger native gesture whose local, scene and screen points are all the focal point;
    // for ZoomNativeGesture, `value` is the zoom step.
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at,
                              widget->mapToGlobal(at), value, QPointF());
    QApplication::sendEvent(widget, &event);
}

// The red channel of the pixel at `at` of the picture (logical pixels).
int redAt(const QImage& image, QPointF at) {
    // toPoint rounds, so points given at half pixels pick a definite pixel.
    return qRed(image.pixel(at.toPoint()));
}

}  // namespace

// initTestCase applies the dark theme once; cases that switch theme set it back before they end.
class LineageGraphWidgetTest : public QObject {
    Q_OBJECT

  private slots:
    // However long a label is, its box shows what eliding the whole label
    // would show.
    void labelsElideAsTheWholeText_data() {
        QTest::addColumn<QString>("label");
        QString words;
        // Repeats a phrase until the text reaches 100 KB, far past what a 120 px box can show.
        while (words.size() < 100 * 1024) {
            words += QStringLiteral("a long label of a revision ");
        }
        // A character outside the Basic Multilingual Plane, two UTF-16 units long.
        const QString fox = QString::fromUcs4(U"\U0001F98A");
        QTest::newRow("100 KB of words") << words;
        QTest::newRow("100 KB without a space") << QString(100 * 1024, 'w');
        // 239 narrow characters put the two-unit emoji where a cut could fall between its halves.
        QTest::newRow("emoji across the cut") << QString(239, 'i') + fox + QString(500, 'i');
        QTest::newRow("line breaks") << QStringLiteral("first\nsecond\r\nthird ") + words;
        QTest::newRow("short") << QStringLiteral("hero v3");
        // Full stops are narrow, so many more characters fit the box than with letters.
        QTest::newRow("narrow glyphs") << QString(100 * 1024, '.');
    }
    void labelsElideAsTheWholeText() {
        QFETCH(QString, label);
        // Checks the label at font scales from 0.3 to 3, with font size and box width both scaled:
        // at 1.44 the font is 14.4 and the width 172.8.
        for (const double scale : {0.3, 0.5, 1.0, 1.44, 3.0}) {
            QString line = label;
            // The reference treats line breaks as spaces, so "first\nsecond" must elide as "first
            // second".
            line.replace('\n', ' ').replace('\r', ' ');
            const QString whole =
                QFontMetricsF(scaledFont(10 * scale)).elidedText(line, Qt::ElideRight, 120 * scale);
            // elidedNodeLabel must match eliding the whole line with the same font and width,
            // however it shortens the work internally.
            QCOMPARE(elidedNodeLabel(label, scale), whole);
        }
    }

    void initTestCase() { QuovexTheme::apply(QuovexTheme::darkTheme()); }

    // ---- layout ----

    void layout_data() {
        QTest::addColumn<LineageGraphData>("data");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QList<QPointF>>("positions");

        // A lone root is placed at (100, 300). Columns are 200 apart starting at x 100, and a
        // column is centred on y 300 with rows 120 apart.
        QTest::newRow("one node") << graph({node("r")}) << QStringList{"r"}
                                  << QList<QPointF>{{100, 300}};
        // Children follow edge order, not node order: a, b, c take 180, 300 and 420 although the
        // node list is r, c, a, b.
        QTest::newRow("three children in edge order")
            << graph({node("r"), node("c"), node("a"), node("b")},
                     {edge("r", "a"), edge("r", "b"), edge("r", "c")})
            << QStringList{"a", "b", "c", "r"}
            << QList<QPointF>{{300, 180}, {300, 300}, {300, 420}, {100, 300}};
        // x and y are unreachable from root r; the root keeps the first slot of column one and the
        // others follow in list order.
        QTest::newRow("unreached nodes join the root's column")
            << graph({node("x"), node("r"), node("y")}, {}, node("r")) << QStringList{"r", "x", "y"}
            << QList<QPointF>{{100, 180}, {100, 300}, {100, 420}};
        // Breadth-first from r reaches a and c at depth 1 through r's edges, so c stays in column
        // two at 360 even though b to c would put it deeper; b is at depth 2.
        QTest::newRow("first discovery wins")
            << graph({node("r"), node("a"), node("b"), node("c")},
                     {edge("r", "a"), edge("a", "b"), edge("b", "c"), edge("r", "c")})
            << QStringList{"a", "c", "b"} << QList<QPointF>{{300, 240}, {300, 360}, {500, 300}};
        // a keeps (500, 500) but still holds the first of two slots in its column, so b takes the
        // second slot, 360, not 300.
        QTest::newRow("a preset node keeps its place in its group")
            << graph({node("r"), node("a", {500, 500}), node("b")},
                     {edge("r", "a"), edge("r", "b")})
            << QStringList{"a", "b"} << QList<QPointF>{{500, 500}, {300, 360}};
        // b's edge back to a does not move a or loop forever; each node is placed once.
        QTest::newRow("a cycle ends")
            << graph({node("a"), node("b")}, {edge("a", "b"), edge("b", "a")})
            << QStringList{"a", "b"} << QList<QPointF>{{100, 300}, {300, 300}};
        // With no root, a leads; b is unreachable from a and joins a's column, giving 240 and 360.
        QTest::newRow("no root: the first node")
            << graph({node("a"), node("b")}, {edge("b", "a")}) << QStringList{"a", "b"}
            << QList<QPointF>{{100, 240}, {100, 360}};
        // The edge from "ghost" is ignored, so b is unreached and shares a's column.
        QTest::newRow("an edge naming no node is no child")
            << graph({node("a"), node("b")}, {edge("ghost", "b"), edge("a", "ghost")})
            << QStringList{"a", "b"} << QList<QPointF>{{100, 240}, {100, 360}};
        // a's children are ghost and b; ghost holds the first of two slots, so b sits at 360
        // instead of the 300 of a lone child.
        QTest::newRow("an id that is no node's still counts in its group")
            << graph({node("a"), node("b")}, {edge("a", "ghost"), edge("a", "b")})
            << QStringList{"a", "b"} << QList<QPointF>{{100, 300}, {300, 360}};
    }
    void layout() {
        QFETCH(LineageGraphData, data);
        QFETCH(QStringList, ids);
        QFETCH(QList<QPointF>, positions);
        // autoLayoutNodes returns new data and leaves the argument as it was.
        const LineageGraphData placed = autoLayoutNodes(data);
        for (qsizetype i = 0; i < ids.size(); ++i) {
            QCOMPARE(positionOf(placed, ids[i]), positions[i]);
        }
        // The caller's record stays unplaced.
        QCOMPARE(data.nodes().size(), placed.nodes().size());
    }

    void layoutOfNothing() {
        // No nodes, yet an edge between unknown ids; layout must cope and return no nodes.
        const LineageGraphData empty = graph({}, {edge("a", "b")});
        QVERIFY(autoLayoutNodes(empty).nodes().isEmpty());
        // An empty callback is passed as the tap handler; no case here expects it to be called.
        LineageGraphWidget view(empty, {});
        view.resize(400, 300);
        view.fitToView();
        // Fitting nothing leaves the scale at 1.
        QCOMPARE(view.scale(), 1.0);
        QVERIFY(!view.grab().isNull());
    }

    // ---- view ----

    void zoomButtons() {
        LineageGraphWidget view(graph({node("a")}), {});
        // Each zoomIn multiplies by 1.2; after seven steps 1.2^7 is about 3.58, so the scale stops
        // at the 3.0 cap.
        for (int i = 0; i < 10; ++i) {
            view.zoomIn();
        }
        QCOMPARE(view.scale(), 3.0);
        QCOMPARE(view.zoomLabel(), QStringLiteral("300%"));
        view.resetView();
        // Five zoomOut steps from a reset give 1 / 1.2^5, about 0.4019, which the label rounds to
        // "40%".
        for (int i = 0; i < 5; ++i) {
            view.zoomOut();
        }
        QVERIFY(qAbs(view.scale() - 0.4019) < 0.001);
        QCOMPARE(view.zoomLabel(), QStringLiteral("40%"));
        // Two more steps give about 0.335 and then 0.279, which is held at the 0.3 floor.
        view.zoomOut();
        view.zoomOut();
        QCOMPARE(view.scale(), 0.3);
        // The offset stays at (0, 0) through these button zooms.
        QCOMPARE(view.offset(), QPointF(0, 0));
    }

    void wheelKeepsThePointUnderThePointer_data() {
        QTest::addColumn<int>("angle");
        QTest::addColumn<double>("scale");
        // One 120 notch scales by 0.9 when turning down and by 1.1 when turning up.
        QTest::newRow("down zooms out") << -120 << 0.9;
        QTest::newRow("up zooms in") << 120 << 1.1;
        // A half notch of -60 sent twice adds up to one full step of 0.9 rather than two partial
        // ones.
        QTest::newRow("two trackpad halves make one step") << -60 << 0.9;
    }
    void wheelKeepsThePointUnderThePointer() {
        QFETCH(int, angle);
        QFETCH(double, scale);
        LineageGraphWidget view(graph({node("a")}), {});
        view.resize(800, 600);
        const QPointF p(320, 210);
        // The scene point under the pointer, from screen = scene * scale + offset.
        const QPointF before = (p - view.offset()) / view.scale();
        // Sends 120 / |angle| events, so 60 gives two; a full notch sends one.
        const int steps = std::abs(angle) == 120 ? 1 : 120 / std::abs(angle);
        for (int i = 0; i < steps; ++i) {
            sendWheel(&view, p, QPoint(0, angle));
        }
        // The 1e-9 tolerance shows the half notches add up to exactly one step.
        QVERIFY(qAbs(view.scale() - scale) < 1e-9);
        const QPointF after = (p - view.offset()) / view.scale();
        // The view moves its offset so that the same scene point stays under (320, 210) after
        // zooming.
        QVERIFY(qAbs(after.x() - before.x()) < 1e-9 && qAbs(after.y() - before.y()) < 1e-9);
    }

    void sidewaysWheelChangesNothing() {
        LineageGraphWidget view(graph({node("a")}), {});
        view.resize(800, 600);
        // Horizontal wheel turns in either direction leave both scale and offset alone.
        sendWheel(&view, {100, 100}, QPoint(120, 0));
        sendWheel(&view, {100, 100}, QPoint(-240, 0));
        QCOMPARE(view.scale(), 1.0);
        QCOMPARE(view.offset(), QPointF(0, 0));
    }

    void fitOneNode() {
        LineageGraphWidget view(graph({node("a")}), {});
        view.resize(1000, 600);
        view.fitToView();
        // min(1000 / 360, 600 / 252) is 2.38, held at 2.
        QCOMPARE(view.scale(), 2.0);
        const QRectF box = *view.nodeRect("a");
        // At scale 2 the node's box is centred in the 1000 by 600 widget.
        QCOMPARE(box.center(), QPointF(500, 300));
    }

    void fitBeforeLayoutUses800By600() {
        // The view is never resized, so fitToView works from an 800 by 600 area.
        LineageGraphWidget view(graph({node("a"), node("b", {700, 300})}), {});
        view.fitToView();
        // Width 760 + 200 over 800.
        QVERIFY(qAbs(view.scale() - 800.0 / 960) < 1e-9);
    }

    void pinchStepsMultiplyOnce() {
        LineageGraphWidget view(graph({node("a")}), {});
        view.resize(800, 600);
        const QPointF f(400, 300);
        // Begin and End bracket the gesture; the zoom steps in between do the scaling.
        sendPinch(&view, Qt::BeginNativeGesture, f, 0);
        for (int i = 0; i < 10; ++i) {
            // Each step of 0.01 multiplies the scale by 1.01, giving 1.01^10, about 1.1046, not
            // 1.1.
            sendPinch(&view, Qt::ZoomNativeGesture, f, 0.01);
        }
        sendPinch(&view, Qt::EndNativeGesture, f, 0);
        // The message shows the scale reached when the check fails.
        QVERIFY2(qAbs(view.scale() - std::pow(1.01, 10)) < 1e-9,
                 qPrintable(QString::number(view.scale())));
        // About the focal point.
        QVERIFY(qAbs(view.offset().x() - (400 - 400 * view.scale())) < 1e-9);
    }

    // ---- painting ----

    void selectedEdgesAreOpaqueWithLabels() {
        // Two horizontal edges whose lines sit on whole pixel rows.
        LineageGraphWidget view(graph({node("a", {100, 100.5}), node("b", {600, 100.5}),
                                       node("c", {100, 400.5}), node("d", {600, 400.5})},
                                      {edge("a", "b"), edge("c", "d")}),
                                {});
        // Node a's box covers widget point (180, 125), so the click selects a, and only the a to b
        // edge is selected.
        view.resize(900, 700);
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(180, 125));
        QCOMPARE(view.selectedNodeId(), std::optional<QString>("a"));
        const QImage image = view.grab().toImage();
        quovex::test::saveScreenshot(&view, "lineage-graph-selected");
        // belongsTo is 0x888888; faint means alpha 153 over the 0x1A1A1A background.
        QVERIFY(qAbs(redAt(image, {500, 135}) - 0x88) <= 2);
        // The faint unselected edge: 0x88 is 136, so 136 * 0.6 + 26 * 0.4 = 92 for alpha 153 over
        // background red 26.
        QVERIFY(qAbs(redAt(image, {500, 435}) - 92) <= 3);
        // The label pill (0x242424) sits 12 px above the selected edge's middle only.
        const auto pillNear = [&image](double y) {
            // Searches x 380 to 479 and seven rows around y for an exact pill pixel.
            for (int x = 380; x < 480; ++x) {
                for (int dy = -3; dy <= 3; ++dy) {
                    if (image.pixel(x, int(y) + dy) == 0xFF242424) {
                        return true;
                    }
                }
            }
            return false;
        };
        // Edge rows sit at 135.5; the pill shows 12 px above the selected edge only.
        QVERIFY(pillNear(135.5 - 12));
        QVERIFY(!pillNear(435.5 - 12));
    }

    void dependencyRunsIntoTheSourcesLeftPin() {
        // A dependency from a to b leaves b's right pin and ends at a's left
        // pin, so it shows left of a; a belonging edge never does.
        for (const GraphEdgeType type : {GraphEdgeType::dependsOn, GraphEdgeType::belongsTo}) {
            // Node a at x 300 and b to its lower right, so nothing of a plain edge falls left of x
            // 295.
            LineageGraphWidget view(
                graph({node("a", {300, 100.5}), node("b", {600, 300.5})}, {edge("a", "b", type)}),
                {});
            view.resize(1000, 600);
            const QImage image = view.grab().toImage();
            int coloured = 0;
            // Counts reddish pixels in the strip left of node a.
            for (int x = 0; x < 295; ++x) {
                for (int y = 0; y < 400; ++y) {
                    const QRgb p = image.pixel(x, y);
                    coloured += qRed(p) > qGreen(p) + 40 ? 1 : 0;  // dependsOn is red
                }
            }
            // A dependency curve enters a's left pin and leaves more than 20 red pixels in the
            // strip; a belonging edge leaves none.
            if (type == GraphEdgeType::dependsOn) {
                QVERIFY(coloured > 20);
            } else {
                QCOMPARE(coloured, 0);
            }
        }
    }

    void missingEndsAndSelfEdges_data() {
        QTest::addColumn<QList<GraphEdge>>("edges");
        QTest::addColumn<bool>("drawn");
        // An edge whose source names no node is drawn from the first node, a, so it shows as a
        // faint edge to b.
        QTest::newRow("a missing source is the first node")
            << QList<GraphEdge>{edge("ghost", "b")} << true;
        QTest::newRow("both ends missing") << QList<GraphEdge>{edge("ghost", "phantom")} << false;
        // An edge from a node to itself is not drawn.
        QTest::newRow("a self-edge") << QList<GraphEdge>{edge("b", "b")} << false;
        // The target names no node and the source is the first node, so there is nothing to draw.
        QTest::newRow("a missing target on the first node")
            << QList<GraphEdge>{edge("a", "ghost")} << false;
    }
    void missingEndsAndSelfEdges() {
        QFETCH(QList<GraphEdge>, edges);
        QFETCH(bool, drawn);
        LineageGraphWidget view(graph({node("a", {100, 100.5}), node("b", {600, 100.5})}, edges),
                                {});
        view.resize(900, 400);
        const QImage image = view.grab().toImage();
        // Faint 0x888888 over the background reads about 92.
        const int red = redAt(image, {500, 135});
        // A drawn faint edge reads about 92 as in the selection case; an empty spot reads the
        // background's 26, so below 50 means nothing is drawn.
        QVERIFY2(drawn ? qAbs(red - 92) <= 3 : red < 50, qPrintable(QString::number(red)));
    }

    // ---- pointer ----

    void tapSelectsAndCallsOnce() {
        QStringList taps;
        LineageGraphWidget view(graph({node("a", {100, 100})}),
                                [&taps](const GraphNode& n) { taps.append(n.id()); });
        view.resize(600, 400);
        const QPointF at(180, 130);
        // Press, a 2 px move and release on the node still count as a tap, not a drag.
        sendMouse(&view, QEvent::MouseButtonPress, at, Qt::LeftButton);
        sendMouse(&view, QEvent::MouseMove, at + QPointF(2, 0), Qt::LeftButton);
        sendMouse(&view, QEvent::MouseButtonRelease, at + QPointF(2, 0), Qt::NoButton);
        // The callback runs once, with the tapped node, and the node is selected.
        QCOMPARE(taps, QStringList{"a"});
        QCOMPARE(view.selectedNodeId(), std::optional<QString>("a"));
    }

    void dragMovesByDeltaOverScale() {
        QStringList taps;
        LineageGraphWidget view(graph({node("a", {100, 100})}),
                                [&taps](const GraphNode& n) { taps.append(n.id()); });
        view.resize(800, 600);
        // Scale 1.2, so pointer movement is divided by 1.2 to move the node in scene units.
        view.zoomIn();  // 1.2
        const QPointF at = view.nodeRect("a")->center();
        sendMouse(&view, QEvent::MouseButtonPress, at, Qt::LeftButton);
        sendMouse(&view, QEvent::MouseMove, at + QPointF(30, 0), Qt::LeftButton);
        sendMouse(&view, QEvent::MouseMove, at + QPointF(60, 24), Qt::LeftButton);
        // A pinch while the node is dragged changes nothing.
        sendPinch(&view, Qt::ZoomNativeGesture, at, 0.5);
        // The pinch above, sent while the node was being dragged, left the scale unchanged.
        sendMouse(&view, QEvent::MouseButtonRelease, at + QPointF(60, 24), Qt::NoButton);
        QCOMPARE(view.scale(), 1.2);
        const QPointF moved = positionOf(view.graphData(), "a");
        // The pointer moved (60, 24); divided by 1.2 that is (50, 20), so the node moves from
        // (100, 100) to (150, 120).
        QVERIFY(qAbs(moved.x() - 150) < 1e-9 && qAbs(moved.y() - 120) < 1e-9);
        // A drag is not a tap: no callback runs and no node gets selected.
        QVERIFY(taps.isEmpty());
        QVERIFY(!view.selectedNodeId());
    }

    void backgroundDragPans() {
        LineageGraphWidget view(graph({node("a", {100, 100})}), {});
        view.resize(800, 600);
        // (500, 400) is on the background, away from node a, so the press starts a pan.
        sendMouse(&view, QEvent::MouseButtonPress, {500, 400}, Qt::LeftButton);
        sendMouse(&view, QEvent::MouseMove, {520, 390}, Qt::LeftButton);
        sendMouse(&view, QEvent::MouseMove, {540, 380}, Qt::LeftButton);
        sendMouse(&view, QEvent::MouseButtonRelease, {540, 380}, Qt::NoButton);
        // The offset follows the full pointer movement, (40, -20), without dividing by scale.
        QCOMPARE(view.offset(), QPointF(40, -20));
        // Panning moves the view only; node positions stay as they were.
        QCOMPARE(positionOf(view.graphData(), "a"), QPointF(100, 100));
    }

    void laterNodeTakesTheClick() {
        QStringList taps;
        LineageGraphWidget view(graph({node("under", {100, 100}), node("over", {150, 110})}),
                                [&taps](const GraphNode& n) { taps.append(n.id()); });
        view.resize(600, 400);
        // (200, 130) falls inside both boxes; the node later in the list takes the click.
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(200, 130));
        QCOMPARE(taps, QStringList{"over"});
        // (120, 105) lies only inside "under", so it gets the second tap.
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(120, 105));
        QCOMPARE(taps, (QStringList{"over", "under"}));
    }

    // ---- a large graph ----

    // A hub with enough far revisions that the view draws its edges from a
    // layer painted on a pool thread: the picture composes to within
    // rounding of the edges drawn in place, a pan moves it, and once the pan
    // ends where it began the picture at rest is the one before.
    void edgesOfALargeGraphComeFromALayer_data() {
        QTest::addColumn<bool>("repeated");
        QTest::newRow("far revisions") << false;
        // One edge many times over: the layer leaves out the copies that
        // change nothing, and only those.
        QTest::newRow("one edge repeated") << true;
    }
    void edgesOfALargeGraphComeFromALayer() {
        QFETCH(bool, repeated);
        // Two fixed nodes; "far" is the target of every copy in the repeated row.
        QList<GraphNode> nodes{node("hub", {}, GraphNodeType::revision),
                               node("far", {}, GraphNodeType::item)};
        QList<GraphEdge> edges;
        // The loop stops once the edge count reaches kPanLayerFromEdges. In the first row each
        // step adds two edges, so the count can overshoot by one.
        for (int i = 0; edges.size() < kPanLayerFromEdges; ++i) {
            // The repeated row adds the same hub to far edge each time, so its layer must keep one
            // copy and drop the rest.
            if (repeated) {
                edges.append(edge("hub", "far", GraphEdgeType::derivedFrom));
                continue;
            }
            const QString id = QStringLiteral("r%1").arg(i);
            // The first row adds a new image node each step, with a derivedFrom edge from the hub
            // and a belonging edge from far.
            nodes.append(node(id, {}, GraphNodeType::image));
            edges.append(edge("hub", id, GraphEdgeType::derivedFrom));
            edges.append(edge("far", id));
        }
        // The hub is passed as root, so the layout starts from it.
        LineageGraphWidget view(graph(nodes, edges, nodes.first()), {});
        view.resize(900, 600);
        // The view is centred on the hub before any picture is taken.
        view.centreOn("hub");
        // A separate painter prepared with the view's data draws everything in place, as the
        // reference picture.
        GraphPainter inPlace;
        inPlace.prepare(view.graphData());
        const auto drawnInPlace = [&] {
            QImage image(view.size(), QImage::Format_RGB32);
            // The reference uses only the view's current offset, so it follows every pan.
            paintFrame(inPlace, view.graphData(), {.offset = view.offset()}, view.size(), image);
            return image;
        };
        // Left of the zoom buttons, which the painter does not draw.
        const auto pixelsApart = [](const QImage& a, const QImage& b) {
            // Counts pixels whose red, green and blue differences add up to more than 6, which
            // allows for rounding.
            int apart = 0;
            for (int y = 0; y < a.height(); ++y) {
                // Only x below 840 is compared, which leaves out the widget's zoom buttons.
                for (int x = 0; x < 840; ++x) {
                    const QRgb p = a.pixel(x, y);
                    const QRgb q = b.pixel(x, y);
                    const int d = qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) +
                                  qAbs(qBlue(p) - qBlue(q));
                    apart += d > 6 ? 1 : 0;
                }
            }
            return apart;
        };
        // One curve covers a few hundred pixels.
        const int few = repeated ? 20 : 900 * 600 / 1000;

        // The first frame has the nodes; the edges follow with their layer,
        // handed over queued.
        const QImage first = view.grab().toImage();
        // The first frame still lacks the edges, so it differs from the reference in more than 100
        // pixels. few is 20 for one repeated edge and 900 * 600 / 1000 = 540 otherwise.
        QVERIFY(pixelsApart(first, drawnInPlace()) > 100);
        // Waits for the pool thread to finish the layer; processEvents then delivers the queued
        // handover to the widget.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        const QImage before = view.grab().toImage();
        // With the layer in place the picture matches the in-place reference within few pixels.
        QVERIFY2(pixelsApart(before, drawnInPlace()) < few,
                 qPrintable(QString::number(pixelsApart(before, drawnInPlace()))));

        // On the background, right of every node.
        const QPointF at(860, 300);
        // (860, 300) is background right of every node, so the press starts a pan.
        sendMouse(&view, QEvent::MouseButtonPress, at, Qt::LeftButton);
        // Moving the pointer by (-37, 23) pans the view, and the picture must change by more than
        // few pixels.
        sendMouse(&view, QEvent::MouseMove, at + QPointF(-37, 23), Qt::LeftButton);
        const QImage panned = view.grab().toImage();
        QVERIFY(pixelsApart(panned, before) > few);
        // While panning, the composed picture still matches the in-place drawing at the new
        // offset.
        QVERIFY2(pixelsApart(panned, drawnInPlace()) < few,
                 qPrintable(QString::number(pixelsApart(panned, drawnInPlace()))));

        // Returning the pointer to where it started brings the offset back before the release.
        sendMouse(&view, QEvent::MouseMove, at, Qt::LeftButton);
        sendMouse(&view, QEvent::MouseButtonRelease, at, Qt::NoButton);
        // After the pan ends back at its start, the picture at rest equals the one taken before it
        // exactly.
        QCOMPARE(view.grab().toImage(), before);
    }

    // Adds one row per theme; applyRowTheme applies that row's theme and reports whether it is
    // dark.
    void screenshots_data() { quovex::test::addThemeRows(); }
    void screenshots() {
        const bool dark = quovex::test::applyRowTheme();
        // One node of each of six types, so the screenshot shows every node style.
        QList<GraphNode> nodes{
            node("p", {}, GraphNodeType::project), node("s", {}, GraphNodeType::space),
            node("i", {}, GraphNodeType::item),    node("r", {}, GraphNodeType::revision),
            node("m", {}, GraphNodeType::model),   node("img", {}, GraphNodeType::image)};
        // A chain of belonging edges plus one dependsOn and one contains edge from the revision.
        LineageGraphWidget view(graph(nodes, {edge("p", "s"), edge("s", "i"), edge("i", "r"),
                                              edge("r", "m", GraphEdgeType::dependsOn),
                                              edge("r", "img", GraphEdgeType::contains)}),
                                {});
        view.resize(1000, 600);
        view.show();
        // Tapping the revision selects it, so its edges are drawn highlighted in the picture.
        QTest::mouseClick(&view, Qt::LeftButton, {}, view.nodeRect("r")->center().toPoint());
        quovex::test::saveScreenshot(&view,
                                     QStringLiteral("lineage-graph-") + (dark ? "dark" : "light"));
        // Puts back the dark theme from initTestCase for any case that runs after this one.
        QuovexTheme::apply(QuovexTheme::darkTheme());
    }
};

QTEST_MAIN(LineageGraphWidgetTest)
#include "test_lineage_graph_widget.moc"
