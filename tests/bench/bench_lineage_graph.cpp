// The lineage graph at 100, 1,000 and 10,000 nodes (about three edges each):
// conversion (the baseline), layout, a pan frame at zoom 1.0, the whole
// 1,000-node graph in view and under a node drag; and the lineage build
// from 10,000 service edges.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QThreadPool>

#include <memory>

#include "app/models/lineage_graph_conversion.h"
#include "app/providers/client_provider.h"
#include "app/providers/lineage_graph_provider.h"
#include "app/views/lineage_graph_widget.h"
#include "platform/state/state.h"
#include "quovex/quovex_client.h"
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
    for (auto _ : bench) {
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
        built = result.edges.size();
    }
    bench.counters["edges"] = double(built);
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
