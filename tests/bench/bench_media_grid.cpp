// The grid with large listings: the cost of a frame after a scroll to the
// middle, the per-tile objects alive, the memory per item, and the longest
// stall of the UI thread while scrolling through tiles with http thumbnails.
#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>

#include "app/providers/auth_providers.h"
#include "app/providers/search_providers.h"
#include "app/views/media_views.h"
#include "app/views/network_image.h"
#include "platform/async/event_loop.h"
#include "tests/app/views/clip_fixtures.h"
#include "tests/support/loopback_file_server.h"

using namespace quovex::app;
namespace state = quovex::platform::state;

namespace {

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

size_t heapInUse() {
    return mallinfo2().uordblks;
}

void BM_FrameAfterScrollToMiddle(benchmark::State& bench) {
    const int count = int(bench.range(0));
    const QList<MediaItem> items = listing(count, [](int) { return std::nullopt; });
    auto container = containerWith(items);
    MediaGrid grid(*container);
    grid.resize(1280, 800);
    grid.show();
    quovex::platform::processPendingEvents();
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum() / 2);
    quovex::platform::processPendingEvents();
    for (auto _ : bench) {
        grid.viewport()->repaint();
    }
    bench.counters["liveTiles"] = grid.liveTileCount();
    bench.counters["columns"] = grid.columnCount();
}
BENCHMARK(BM_FrameAfterScrollToMiddle)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_MemoryPerItem(benchmark::State& bench) {
    const int count = int(bench.range(0));
    for (auto _ : bench) {
        const size_t before = heapInUse();
        QList<MediaItem> items = listing(count, [](int) { return std::nullopt; });
        const size_t listed = heapInUse();
        auto container = containerWith(items);
        auto grid = std::make_unique<MediaGrid>(*container);
        grid->resize(1280, 800);
        grid->show();
        quovex::platform::processPendingEvents();
        const size_t shown = heapInUse();
        bench.counters["listBytesPerItem"] = double(listed - before) / count;
        bench.counters["gridBytesPerItem"] = double(shown - listed) / count;
    }
}
BENCHMARK(BM_MemoryPerItem)->Arg(1000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The longest stretch the UI thread spends between two waits for events.
class StallMeter : public QObject {
  public:
    StallMeter() {
        auto* dispatcher = QAbstractEventDispatcher::instance();
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { busy_.start(); });
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (busy_.isValid()) {
                longest_ = std::max(longest_, busy_.nsecsElapsed());
                busy_.invalidate();
            }
        });
    }
    double longestMs() const { return longest_ / 1e6; }

  private:
    QElapsedTimer busy_;
    qint64 longest_ = 0;
};

void BM_ScrollThroughHttpThumbnails(benchmark::State& bench) {
    QTemporaryDir dir;
    quovex::test::LoopbackFileServer server;
    server.listen();
    // A few distinct pictures behind 2,000 distinct addresses: every tile downloads.
    QStringList files;
    for (int k = 0; k < 8; ++k) {
        const QString path = dir.filePath(QStringLiteral("p%1.jpg").arg(k));
        quovex::test::writePicture(path, QColor::fromHsv(k * 45, 200, 200), {640, 480}, "JPG");
        files << path;
    }
    constexpr int kTiles = 2000;
    for (int i = 0; i < kTiles; ++i) {
        server.addFile(QStringLiteral("t%1.jpg").arg(i), files[i % files.size()], "image/jpeg");
    }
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
        bench.counters["requests"] = server.requestCount();
    }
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
