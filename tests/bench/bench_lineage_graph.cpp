// The lineage graph at 100, 1,000 and 10,000 nodes (about three edges each):
// conversion (the baseline), layout, a pan frame at zoom 1.0, the whole
// 1,000-node graph in view and under a node drag; the widget's frame beside a
// minimal painter of the same picture; a zoom step with very long labels
// beside short ones; and the lineage build from 10,000 service edges.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/models/lineage_graph_conversion.h"
#include "app/providers/client_provider.h"
#include "app/providers/lineage_graph_provider.h"
#include "app/views/details/lineage_graph_widget.h"
#include "platform/state/state.h"
#include "quovex/quovex_client.h"
#include "tests/bench/stall_meter.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_asset_service.h"

using namespace quovex::app;
namespace state = quovex::platform::state;

namespace {

const QSize kFrame(1600, 1000);

// A tree from one project, each node hanging from one of the eight before
// it, with two more edges to nodes shortly before it: revisions refer to
// their neighbours, so edges stay short while the graph grows.
LineageGraphResult fixture(int count) {
    QRandomGenerator random(count);
    LineageGraphResult result;
    result.nodes.reserve(count);
    static const char* const types[] = {"space", "item", "revision", "artifact", "model", "image"};
    result.nodes.append({"n0", "project", "project", "qref://p", false, {{"Project", "p"}}});
    for (int i = 1; i < count; ++i) {
        result.nodes.append({QStringLiteral("n%1").arg(i),
                             QStringLiteral("node %1").arg(i),
                             QString::fromLatin1(types[i % 6]),
                             QStringLiteral("qref://p/n%1").arg(i),
                             i == count / 2,
                             {{"Index", QString::number(i)}}});
        const int parent = int(random.bounded(std::max(0, i - 8), i));
        result.edges.append(
            {QStringLiteral("n%1").arg(parent), QStringLiteral("n%1").arg(i), "BELONGS_TO"});
        for (int k = 0; k < 2; ++k) {
            result.edges.append({QStringLiteral("n%1").arg(random.bounded(std::max(0, i - 16), i)),
                                 QStringLiteral("n%1").arg(i),
                                 k == 0 ? "DEPENDS_ON" : "REFERENCED"});
        }
    }
    return result;
}

void BM_Convert(benchmark::State& bench) {
    const LineageGraphResult result = fixture(int(bench.range(0)));
    for (auto _ : bench) {
        benchmark::DoNotOptimize(convertToGraphData(result));
    }
}
BENCHMARK(BM_Convert)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_Layout(benchmark::State& bench) {
    const LineageGraphData data = convertToGraphData(fixture(int(bench.range(0))));
    for (auto _ : bench) {
        benchmark::DoNotOptimize(autoLayoutNodes(data));
    }
}
BENCHMARK(BM_Layout)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_PanFrame(benchmark::State& bench) {
    const LineageGraphData data = autoLayoutNodes(convertToGraphData(fixture(int(bench.range(0)))));
    GraphPainter painter;
    painter.prepare(data);
    QImage image(kFrame, QImage::Format_RGB32);
    GraphPainter::View view;
    view.selectedNodeId = data.nodes()[data.nodes().size() / 2].id();
    // Around the root's row, where every level has nodes.
    double step = 0;
    for (auto _ : bench) {
        view.offset = QPointF(std::sin(step) * 40, 200 + std::cos(step) * 40);
        step += 0.3;
        paintFrame(painter, data, view, kFrame, image);
    }
}
BENCHMARK(BM_PanFrame)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The scale at which every node is in the frame (below the view's 0.3 floor
// for 1,000 nodes: the worst case of a frame).
GraphPainter::View wholeGraph(const LineageGraphData& data) {
    QRectF bounds;
    for (const GraphNode& n : data.nodes()) {
        bounds |= QRectF(n.position(), QSizeF(kGraphNodeWidth, kGraphNodeHeight));
    }
    GraphPainter::View view;
    view.scale = std::min(kFrame.width() / bounds.width(), kFrame.height() / bounds.height());
    view.boxScale = view.scale;
    view.offset = -bounds.topLeft() * view.scale;
    return view;
}

void BM_WholeGraphFrame(benchmark::State& bench) {
    const LineageGraphData data = autoLayoutNodes(convertToGraphData(fixture(int(bench.range(0)))));
    GraphPainter painter;
    painter.prepare(data);
    QImage image(kFrame, QImage::Format_RGB32);
    GraphPainter::View view = wholeGraph(data);
    view.selectedNodeId = data.nodes()[10].id();
    bench.counters["scale"] = view.scale;
    for (auto _ : bench) {
        paintFrame(painter, data, view, kFrame, image);
    }
}
BENCHMARK(BM_WholeGraphFrame)->Arg(1000)->Unit(benchmark::kMillisecond);

// A node dragged through the real view: the move and the frame it causes.
void BM_NodeDragFrame(benchmark::State& bench) {
    const LineageGraphData data = convertToGraphData(fixture(int(bench.range(0))));
    LineageGraphWidget view(data, {});
    view.resize(kFrame);
    view.fitToView();
    QImage image(kFrame, QImage::Format_RGB32);
    const QString dragged = view.graphData().nodes()[1].id();
    QPointF at = view.nodeRect(dragged)->center();
    const auto send = [&view](QEvent::Type type, QPointF p, Qt::MouseButtons buttons) {
        QMouseEvent event(type, p, view.mapToGlobal(p), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    };
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    double dx = 12;
    for (auto _ : bench) {
        at += QPointF(dx, 3);
        if (at.x() > 1500 || at.x() < 100) {
            dx = -dx;
        }
        send(QEvent::MouseMove, at, Qt::LeftButton);
        view.render(&image);
    }
    send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    bench.counters["scale"] = view.scale();
}
BENCHMARK(BM_NodeDragFrame)->Arg(1000)->Unit(benchmark::kMillisecond);

// ---- the widget's frame beside a minimal painter, frame by frame ----

// Runs `paint` on one pool thread, as the widget draws its frames.
template <class F>
void onPoolThread(F paint) {
    QSemaphore done;
    if (QThreadPool::globalInstance()->tryStart([&] {
            paint();
            done.release();
        })) {
        done.acquire();
    } else {
        paint();
    }
}

// The least a frame can do: one rounded box and one text per node and one
// antialiased cubic per edge, at the widget's places, nothing culled.
void minimalFrame(const LineageGraphData& data, const GraphPainter::View& view, QImage& image) {
    QHash<QString, qsizetype> index;
    const QList<GraphNode>& nodes = data.nodes();
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        index.insert(nodes[i].id(), i);
    }
    const double s = view.scale;
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(0xFF1A1A1A));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    for (const GraphEdge& edge : data.edges()) {
        const GraphNode& source = nodes[index.value(edge.sourceId())];
        const GraphNode& target = nodes[index.value(edge.targetId())];
        const bool hierarchy = graphEdgeTypeFamily(edge.type()) == GraphEdgeFamily::hierarchy;
        const GraphNode& from = hierarchy ? source : target;
        const GraphNode& to = hierarchy ? target : source;
        const QPointF start = from.position() * s + view.offset + QPointF(152 * s, 35 * s);
        const QPointF end = to.position() * s + view.offset + QPointF(8 * s, 35 * s);
        const double d = std::abs(end.x() - start.x());
        QPainterPath path(start);
        path.cubicTo(start + QPointF(d / 2, 0), end - QPointF(d / 2, 0), end);
        QColor color = graphEdgeTypeColor(edge.type());
        color.setAlpha(153);
        p.setPen(QPen(color, 2));
        p.drawPath(path);
    }
    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, int(10 * s)));
    p.setFont(font);
    for (const GraphNode& node : nodes) {
        const QRectF box(node.position() * s + view.offset, QSizeF(160 * s, 52 * s));
        p.setPen(QColor(0xFF3A3A3A));
        p.setBrush(QColor(0xFF242424));
        p.drawRoundedRect(box, 4 * s, 4 * s);
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, node.label());
    }
}

// A revision whose item has 10,000 far revisions of one far item, each
// derived from it: 20,000 long curves through the view.
LineageGraphData hubGraph() {
    LineageGraphResult result;
    result.nodes.append({"project:p", "p", "project", "qref://p", false, {}});
    result.nodes.append({"item:hub", "hub", "item", "qref://p/hub.image", false, {}});
    result.nodes.append({"revision:hub", "v1", "revision", "qref://p/hub.image?r=1", true, {}});
    result.nodes.append({"project:q", "q", "project", "qref://q", false, {}});
    result.nodes.append({"item:far", "far", "item", "qref://q/far.image", false, {}});
    result.edges.append({"project:p", "item:hub", "BELONGS_TO"});
    result.edges.append({"item:hub", "revision:hub", "BELONGS_TO"});
    result.edges.append({"project:q", "item:far", "BELONGS_TO"});
    for (int i = 0; i < 10000; ++i) {
        const QString id = QStringLiteral("revision:far%1").arg(i);
        result.nodes.append({id,
                             QStringLiteral("far v%1").arg(i + 1),
                             "image",
                             QStringLiteral("qref://q/far.image?r=%1").arg(i + 1),
                             false,
                             {}});
        result.edges.append({"revision:hub", id, "DERIVED_FROM"});
        result.edges.append({"item:far", id, "BELONGS_TO"});
    }
    return autoLayoutNodes(convertToGraphData(result));
}

enum class Case { zoom03Centred, wholeInView, hundredAtOne, hubPan };

// Each round draws the widget's frame and then the minimal loop's of the same
// view on the same image; the counters are per frame.
void BM_FrameBesideMinimal(benchmark::State& bench) {
    const auto which = Case(bench.range(0));
    const LineageGraphData data = which == Case::hubPan
                                      ? hubGraph()
                                      : autoLayoutNodes(convertToGraphData(
                                            fixture(which == Case::hundredAtOne ? 100 : 1000)));
    GraphPainter painter;
    painter.prepare(data);
    QImage image(kFrame, QImage::Format_RGB32);
    GraphPainter::View view;
    if (which == Case::wholeInView) {
        view = wholeGraph(data);
    } else {
        view.scale = view.boxScale = which == Case::zoom03Centred ? 0.3 : 1.0;
        QRectF bounds;
        for (const GraphNode& n : data.nodes()) {
            bounds |= QRectF(n.position(), QSizeF(kGraphNodeWidth, kGraphNodeHeight));
        }
        const QPointF middle =
            which == Case::hubPan ? data.focusNode()->position() : bounds.center();
        view.offset = QPointF(kFrame.width(), kFrame.height()) / 2 - middle * view.scale;
    }
    const QPointF base = view.offset;
    double widgetTotal = 0, minimalTotal = 0, widgetMax = 0, minimalMax = 0;
    int frames = 0;
    double step = 0;
    QElapsedTimer clock;
    for (auto _ : bench) {
        view.offset = base + QPointF(std::sin(step) * 40, std::cos(step) * 40);
        step += 0.3;
        clock.start();
        paintFrame(painter, data, view, kFrame, image);
        const double widget = clock.nsecsElapsed() / 1e6;
        clock.start();
        onPoolThread([&] { minimalFrame(data, view, image); });
        const double minimal = clock.nsecsElapsed() / 1e6;
        widgetTotal += widget;
        minimalTotal += minimal;
        widgetMax = std::max(widgetMax, widget);
        minimalMax = std::max(minimalMax, minimal);
        ++frames;
    }
    bench.counters["widget_ms"] = widgetTotal / frames;
    bench.counters["minimal_ms"] = minimalTotal / frames;
    bench.counters["ratio"] = widgetTotal / minimalTotal;
    bench.counters["widget_max_ms"] = widgetMax;
    bench.counters["minimal_max_ms"] = minimalMax;
}
BENCHMARK(BM_FrameBesideMinimal)
    ->Arg(int(Case::zoom03Centred))
    ->Arg(int(Case::wholeInView))
    ->Arg(int(Case::hundredAtOne))
    ->Arg(int(Case::hubPan))
    ->ArgNames({"case"})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// A pan over the hub's 20,000 curves through the real view, the view at its
// frame size with the hub in the middle at zoom 1.0: each round moves the
// pan a step and draws the view's frame (from its edge layer, painted
// beforehand), then the same view drawn whole as at rest; the counters are
// per frame.
void BM_HubPanBesideRest(benchmark::State& bench) {
    LineageGraphWidget view(hubGraph(), {});
    view.resize(kFrame);
    view.centreOn(QStringLiteral("revision:hub"));
    QImage image(kFrame, QImage::Format_RGB32);
    const auto send = [&view](QEvent::Type type, QPointF p, Qt::MouseButtons buttons) {
        QMouseEvent event(type, p, view.mapToGlobal(p), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    };
    // The rest frame, and the layer it asks for, painted on a pool thread.
    view.render(&image);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // The press is on the background, right of every node.
    QPointF at(kFrame.width() - 60, kFrame.height() / 2.0);
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    GraphPainter rest;
    rest.prepare(view.graphData());
    double panTotal = 0, restTotal = 0, panMax = 0;
    int frames = 0;
    double step = 0;
    QElapsedTimer clock;
    for (auto _ : bench) {
        const QPointF next(kFrame.width() - 60 + std::sin(step) * 40,
                           kFrame.height() / 2.0 + std::cos(step) * 40);
        step += 0.3;
        clock.start();
        send(QEvent::MouseMove, next, Qt::LeftButton);
        view.render(&image);
        const double pan = clock.nsecsElapsed() / 1e6;
        at = next;
        GraphPainter::View still;
        still.offset = view.offset();
        clock.start();
        paintFrame(rest, view.graphData(), still, kFrame, image);
        const double whole = clock.nsecsElapsed() / 1e6;
        panTotal += pan;
        restTotal += whole;
        panMax = std::max(panMax, pan);
        ++frames;
    }
    send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    bench.counters["pan_ms"] = panTotal / frames;
    bench.counters["pan_max_ms"] = panMax;
    bench.counters["rest_ms"] = restTotal / frames;
    bench.counters["ratio"] = panTotal / restTotal;
}
BENCHMARK(BM_HubPanBesideRest)->Iterations(20)->Unit(benchmark::kMillisecond);

// A zoom step through its box animation (the scale at its end, the boxes on
// their way there) with 40 labels of 100 KB beside the same step with short
// labels, frame by frame.
void BM_ZoomStepLongLabels(benchmark::State& bench) {
    const auto graphWith = [](const QString& label) {
        LineageGraphResult result;
        result.nodes.append({"n0", label, "project", "qref://p", false, {}});
        for (int i = 1; i < 40; ++i) {
            result.nodes.append({QStringLiteral("n%1").arg(i), label, "revision", {}, false, {}});
            result.edges.append({"n0", QStringLiteral("n%1").arg(i), "BELONGS_TO"});
        }
        return autoLayoutNodes(convertToGraphData(result));
    };
    QString longLabel;
    while (longLabel.size() < 100 * 1024) {
        longLabel += QStringLiteral("a long label of a revision ");
    }
    const LineageGraphData longData = graphWith(longLabel);
    const LineageGraphData shortData = graphWith(QStringLiteral("a short label"));
    GraphPainter longPainter;
    longPainter.prepare(longData);
    GraphPainter shortPainter;
    shortPainter.prepare(shortData);
    QImage image(kFrame, QImage::Format_RGB32);
    double scale = 0.5;
    double longTotal = 0, shortTotal = 0;
    QElapsedTimer clock;
    const auto step = [&](const GraphPainter& painter, const LineageGraphData& data, double from,
                          double to) {
        GraphPainter::View view;
        view.scale = to;
        view.offset = QPointF(100, 200);
        for (int frame = 1; frame <= 6; ++frame) {
            view.boxScale = from + (to - from) * frame / 6;
            paintFrame(painter, data, view, kFrame, image);
        }
    };
    for (auto _ : bench) {
        const double next = scale * 1.2 > 2.0 ? 0.5 : scale * 1.2;
        clock.start();
        step(longPainter, longData, scale, next);
        longTotal += clock.nsecsElapsed() / 1e6;
        clock.start();
        step(shortPainter, shortData, scale, next);
        shortTotal += clock.nsecsElapsed() / 1e6;
        scale = next;
    }
    const double steps = double(bench.iterations());
    bench.counters["long_step_ms"] = longTotal / steps;
    bench.counters["short_step_ms"] = shortTotal / steps;
    bench.counters["ratio"] = longTotal / shortTotal;
}
BENCHMARK(BM_ZoomStepLongLabels)->Iterations(20)->Unit(benchmark::kMillisecond);

// The build of one revision's lineage from 10,000 service edges: to distinct
// far items (each adds its own hierarchy) or all to revisions of one item.
void BM_BuildFromServiceEdges(benchmark::State& bench) {
    const bool distinct = bench.range(0) == 1;
    quovex::test::FakeAssetService service;
    auto client =
        std::make_shared<quovex::sdk::QuovexClient>(service.host(), service.port(), false);
    const QString focus = "qref://p/a/hero.image?r=3";
    quovex::GetEdgesResponse edges;
    for (int i = 0; i < 10000; ++i) {
        quovex::Edge* e = edges.add_edges();
        e->mutable_source_qref()->set_uri(focus.toStdString());
        const std::string far = distinct ? "qref://q/s" + std::to_string(i % 50) + "/far" +
                                               std::to_string(i) + ".image?r=1"
                                         : "qref://q/s/far.image?r=" + std::to_string(i + 1);
        e->mutable_target_qref()->set_uri(far);
        e->set_edge_type("DERIVED_FROM");
    }
    service.setResponse<quovex::GetEdgesRequest>(edges);
    service.setResponse<quovex::GetArtifactsRequest>(quovex::GetArtifactsResponse());
    qsizetype built = 0;
    double longestBusy = 0;
    for (auto _ : bench) {
        // The UI thread's longest stretch of its own work during the build.
        quovex::bench::StallMeter meter;
        state::ProviderContainer container({quovexClientProvider.overrideWithValue(client)});
        const LineageGraphParams params{.revisionQref = focus,
                                        .itemQref = "qref://p/a/hero.image",
                                        .itemName = "hero",
                                        .kind = "image",
                                        .projectName = "p",
                                        .spacePath = "a",
                                        .revisionNumber = 3};
        const LineageGraphResult result = quovex::test::awaitTask(
            [](state::ProviderContainer& c,
               LineageGraphParams key) -> QCoro::Task<LineageGraphResult> {
                co_return co_await c.read(lineageGraphProvider(std::move(key)).future());
            }(container, params),
            std::chrono::seconds(120));
        // The result and the cache's copy go with the round; the last of
        // them hands the lists to the decoder thread, so the next round's
        // UI thread does not pay for their blocks.
        built = result.edges.size();
        longestBusy = std::max(longestBusy, meter.longestBusyMs());
    }
    bench.counters["edges"] = double(built);
    bench.counters["ui_longest_busy_ms"] = longestBusy;
}
BENCHMARK(BM_BuildFromServiceEdges)
    ->Arg(1)
    ->Arg(0)
    ->ArgNames({"distinctItems"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
