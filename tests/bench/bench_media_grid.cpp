// The grid with large listings: the cost of a frame after a scroll to the
// middle, the per-tile objects alive, the memory per item, a listing
// published in chunks, and the longest stall of the UI thread while
// scrolling through tiles with http thumbnails.
#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <malloc.h>
#include <time.h>

#include "app/providers/auth_providers.h"
#include "app/providers/search_providers.h"
#include "app/views/common/network_image.h"
#include "app/views/grid/media_views.h"
#include "platform/async/event_loop.h"
#include "tests/app/views/clip_fixtures.h"
#include "tests/bench/stall_meter.h"
#include "tests/support/loopback_file_server.h"

using namespace quovex::app;
namespace state = quovex::platform::state;

namespace {

using quovex::bench::StallMeter;
using quovex::bench::threadCpuMs;

QList<MediaItem> listing(int count, const std::function<std::optional<QString>(int)>& thumbnail) {
    QList<MediaItem> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        items.append(
            quovex::test::clipItem(QStringLiteral("qref://p/s/i%1.image?r=1&a=a.png").arg(i),
                                   QStringLiteral("png"), thumbnail(i)));
    }
    return items;
}

std::unique_ptr<state::ProviderContainer> containerWith(const QList<MediaItem>& items) {
    return std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        canBrowseProvider.overrideWithValue(true),
        quovexMediaItemsProvider.overrideWithValue(items),
    });
}

// Paint events of one widget.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

size_t heapInUse() {
    return mallinfo2().uordblks;
}

// CPU time the calling thread has used: the UI thread's own work, apart
// from the time other threads and processes kept it waiting.

void BM_FrameAfterScrollToMiddle(benchmark::State& bench) {
    const int count = int(bench.range(0));
    const QList<MediaItem> items = listing(count, [](int) { return std::nullopt; });
    auto container = containerWith(items);
    MediaGrid grid(*container);
    grid.resize(1280, 800);
    grid.show();
    quovex::platform::processPendingEvents();
    // The middle, at the same phase of a row for every listing size, and
    // two screens below it: every frame lays out and paints tiles new to it.
    const int stride = int(grid.tileEdge() + 8);
    const int middle = grid.verticalScrollBar()->maximum() / 2;
    const int positions[] = {middle - middle % stride,
                             middle - middle % stride + 2 * grid.viewport()->height()};
    int frame = 0;
    for (auto _ : bench) {
        grid.verticalScrollBar()->setValue(positions[frame++ % 2]);
        grid.viewport()->repaint();
    }
    bench.counters["liveTiles"] = grid.liveTileCount();
    bench.counters["columns"] = grid.columnCount();
}
BENCHMARK(BM_FrameAfterScrollToMiddle)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The tiles as a listing publishes them: what the grid is shown grows by
// one chunk at a time, the chunks after the first below the view.
inline const auto publishedTilesProvider = state::StateProvider<QList<MediaItem>>(
    [](state::Ref&) { return QList<MediaItem>(); }, "publishedTilesProvider");

void BM_ListingPublishedInChunks(benchmark::State& bench) {
    constexpr int kChunk = 200;
    const int count = int(bench.range(0));
    const QList<MediaItem> items = listing(count, [](int) { return std::nullopt; });
    std::vector<QList<MediaItem>> chunks;
    for (int end = kChunk; end < count + kChunk; end += kChunk) {
        chunks.push_back(items.mid(0, std::min(end, count)));
    }
    double paints = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        state::ProviderContainer container(std::vector<state::Override>{
            canBrowseProvider.overrideWithValue(true),
            quovexMediaItemsProvider.overrideWith(
                [](state::Ref& ref) { return ref.watch(publishedTilesProvider); }),
        });
        auto& published = container.read(publishedTilesProvider.notifier());
        MediaGrid grid(container);
        grid.resize(1280, 800);
        grid.show();
        published.setState(chunks.front());
        quovex::platform::processPendingEvents();
        PaintCounter counter(grid.viewport());
        bench.ResumeTiming();
        for (std::size_t k = 1; k < chunks.size(); ++k) {
            published.setState(chunks[k]);
            quovex::platform::processPendingEvents();
        }
        paints += counter.paints;
    }
    bench.counters["chunks"] = double(chunks.size() - 1);
    bench.counters["gridPaints"] = paints / double(bench.iterations());
}
BENCHMARK(BM_ListingPublishedInChunks)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_MemoryPerItem(benchmark::State& bench) {
    const int count = int(bench.range(0));
    for (auto _ : bench) {
        const size_t before = heapInUse();
        QList<MediaItem> items = listing(count, [](int) { return std::nullopt; });
        const size_t listed = heapInUse();
        auto container = containerWith(items);
        container->read(quovexMediaItemsProvider);
        const size_t provided = heapInUse();
        auto grid = std::make_unique<MediaGrid>(*container);
        const size_t built = heapInUse();
        grid->resize(1280, 800);
        grid->show();
        quovex::platform::processPendingEvents();
        const size_t shown = heapInUse();
        bench.counters["listBytesPerItem"] = double(listed - before) / count;
        bench.counters["containerBytesPerItem"] = double(provided - listed) / count;
        bench.counters["gridBytesPerItem"] = double(shown - provided) / count;
        bench.counters["builtBytesPerItem"] = double(built - provided) / count;
    }
}
BENCHMARK(BM_MemoryPerItem)->Arg(1000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same meter over an idle event loop, about as long as the scroll
// below: what the machine itself adds.
void BM_IdleEventLoop(benchmark::State& bench) {
    constexpr int kIdleMs = 14'000;
    for (auto _ : bench) {
        StallMeter meter;
        const double cpuBefore = threadCpuMs();
        QEventLoop loop;
        QTimer::singleShot(kIdleMs, &loop, &QEventLoop::quit);
        loop.exec();
        bench.counters["longestStallMs"] = meter.longestMs();
        bench.counters["stallsOver16ms"] = meter.stallsOver16Ms();
        bench.counters["longestBusyMs"] = meter.longestBusyMs();
        bench.counters["uiBusyPercent"] = 100 * (threadCpuMs() - cpuBefore) / kIdleMs;
    }
}
BENCHMARK(BM_IdleEventLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ScrollThroughHttpThumbnails(benchmark::State& bench) {
    QTemporaryDir dir;
    // The server runs on a thread of its own, so its work is not counted as the UI's.
    QThread serverThread;
    serverThread.start();
    QObject serverContext;
    serverContext.moveToThread(&serverThread);
    quovex::test::LoopbackFileServer* serving = nullptr;
    QStringList files;
    for (int k = 0; k < 8; ++k) {
        const QString path = dir.filePath(QStringLiteral("p%1.jpg").arg(k));
        quovex::test::writePicture(path, QColor::fromHsv(k * 45, 200, 200), {640, 480}, "JPG");
        files << path;
    }
    constexpr int kTiles = 2000;
    QMetaObject::invokeMethod(
        &serverContext,
        [&] {
            serving = new quovex::test::LoopbackFileServer();
            serving->listen();
            // A few distinct pictures behind 2,000 distinct addresses: every tile downloads.
            for (int i = 0; i < kTiles; ++i) {
                serving->addFile(QStringLiteral("t%1.jpg").arg(i), files[i % files.size()],
                                 "image/jpeg");
            }
        },
        Qt::BlockingQueuedConnection);
    quovex::test::LoopbackFileServer& server = *serving;
    for (auto _ : bench) {
        ImageLoader::instance().clearForTesting();
        const QList<MediaItem> items = listing(kTiles, [&](int i) {
            return server.urlFor(QStringLiteral("t%1.jpg").arg(i)).toString();
        });
        auto container = containerWith(items);
        MediaGrid grid(*container);
        grid.resize(1280, 800);
        grid.show();
        quovex::platform::processPendingEvents();
        StallMeter meter;
        const double cpuBefore = threadCpuMs();
        QElapsedTimer wall;
        wall.start();
        QScrollBar* bar = grid.verticalScrollBar();
        QEventLoop loop;
        QTimer step;
        // About a screen every quarter second, as a user flicking through.
        QObject::connect(&step, &QTimer::timeout, &loop, [&] {
            if (bar->value() >= bar->maximum()) {
                loop.quit();
                return;
            }
            bar->setValue(bar->value() + 60);
        });
        step.start(16);
        loop.exec();
        bench.counters["longestStallMs"] = meter.longestMs();
        bench.counters["stallsOver16ms"] = meter.stallsOver16Ms();
        bench.counters["longestBusyMs"] = meter.longestBusyMs();
        bench.counters["requests"] = server.requestCount();
        bench.counters["uiBusyPercent"] =
            100 * (threadCpuMs() - cpuBefore) / double(wall.elapsed());
    }
    QMetaObject::invokeMethod(
        &serverContext, [&] { delete serving; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
}
BENCHMARK(BM_ScrollThroughHttpThumbnails)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
