// The window's shortcuts and the header over large listings: a zoom key to
// the changed grid frame, Ctrl+A with its repaint, Ctrl+G and F5, the
// header's work per published chunk, and the availability check against a
// server that never answers. Frame ratios are to a 16.7 ms frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTcpServer>
#include <QVBoxLayout>

#include "app/providers/auth_providers.h"
#include "app/providers/browser_provider.h"
#include "app/providers/search_providers.h"
#include "app/views/common/image_availability.h"
#include "app/views/grid/media_views.h"
#include "app/views/header/header_bar.h"
#include "app/views/header/keyboard_shortcuts.h"
#include "platform/async/event_loop.h"
#include "tests/app/views/clip_fixtures.h"
#include "tests/support/await_task.h"
#include "tests/support/scripted_http_server.h"

using namespace quovex::app;
namespace state = quovex::platform::state;

namespace {

// One frame at 60 Hz, about 16.67 ms.
constexpr double FRAME_MS = 1000.0 / 60;

// Starts empty; the benchmarks set its state to publish tiles, which reach the media items
// provider through containerWith's override.
inline const auto tilesProvider = state::StateProvider<QList<MediaItem>>(
    [](state::Ref&) { return QList<MediaItem>(); }, "benchTilesProvider");

// Each tile gets a distinct qref from its index.
QList<MediaItem> listing(int count) {
    QList<MediaItem> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        items.append(
            quovex::test::clipItem(QStringLiteral("qref://p/s/i%1.image?r=1&a=a.png").arg(i)));
    }
    return items;
}

// A copy of a clip item whose only added field is revisionQref, ending in @1.
MediaItem revisionTile(int i) {
    const MediaItem base = quovex::test::clipItem(QStringLiteral("t%1").arg(i));
    return MediaItem({.id = base.id(),
                      .name = base.name(),
                      .artifactName = base.artifactName(),
                      .type = base.type(),
                      .kind = base.kind(),
                      .revision = base.revision(),
                      .author = base.author(),
                      .date = base.date(),
                      .thumbColor = base.thumbColor(),
                      .qref = base.qref(),
                      .revisionQref = QStringLiteral("qref://p/s/i%1.image@1").arg(i),
                      .metadata = base.metadata()});
}

std::unique_ptr<state::ProviderContainer> containerWith(const QList<MediaItem>& tiles) {
    // The override makes quovexMediaItemsProvider watch tilesProvider, so each setState on
    // tilesProvider reaches everything that watches the media items.
    auto container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        canBrowseProvider.overrideWithValue(true),
        firebaseEnabledProvider.overrideWithValue(false),
        quovexMediaItemsProvider.overrideWith(
            [](state::Ref& ref) { return ref.watch(tilesProvider); }),
    });
    container->read(tilesProvider.notifier()).setState(tiles);
    return container;
}

// The grid inside the shortcuts handler, shown in a window.
struct GridWindow {
    // Once added to the layout, the handler and, inside it, the grid are owned by the window; the
    // raw pointers are not deleted here.
    explicit GridWindow(state::ProviderContainer& container)
        : grid(new MediaGrid(container)), handler(new KeyboardShortcutsHandler(container, grid)) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(handler);
        window.resize(1280, 800);
        window.show();
        QApplication::setActiveWindow(&window);
        grid->setFocus();
        quovex::platform::processPendingEvents();
    }
    void press(int key, Qt::KeyboardModifiers modifiers, bool repeat = false) {
        // sendEvent delivers the key to the grid synchronously, bypassing the window system's
        // queue; repeat marks it as auto-repeat.
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), repeat);
        QApplication::sendEvent(grid, &event);
    }
    QWidget window;
    MediaGrid* grid;
    KeyboardShortcutsHandler* handler;
};

// Ctrl+= then Ctrl+- held at 30 Hz: from the key to the grid's new frame.
void BM_ZoomKeyToFrame(benchmark::State& bench) {
    auto container = containerWith(listing(int(bench.range(0))));
    GridWindow window(*container);
    double worst = 0;
    int presses = 0;
    for (auto _ : bench) {
        QElapsedTimer timer;
        timer.start();
        // Presses count from 0: 0 to 4 zoom in and 5 to 9 zoom out, so the zoom swings back and
        // forth over a cycle of ten.
        window.press(presses++ % 10 < 5 ? Qt::Key_Equal : Qt::Key_Minus, Qt::ControlModifier, true);
        quovex::platform::processPendingEvents();
        // A synchronous repaint puts the grid's new frame inside the timer.
        window.grid->viewport()->repaint();
        worst = std::max(worst, timer.nsecsElapsed() / 1e6);
    }
    // Expressed in frames: a 25 ms worst case reads as 1.5.
    bench.counters["worstFrames"] = worst / FRAME_MS;
}
BENCHMARK(BM_ZoomKeyToFrame)->Arg(10000)->Unit(benchmark::kMillisecond);

// Ctrl+A over the listing, with the grid's repaint.
void BM_SelectAllWithRepaint(benchmark::State& bench) {
    auto container = containerWith(listing(int(bench.range(0))));
    GridWindow window(*container);
    double worst = 0;
    for (auto _ : bench) {
        // Clearing the selection before the timer starts makes each Ctrl+A select the whole
        // listing again.
        container->read(browserProvider.notifier()).clearSelection();
        quovex::platform::processPendingEvents();
        QElapsedTimer timer;
        timer.start();
        window.press(Qt::Key_A, Qt::ControlModifier);
        quovex::platform::processPendingEvents();
        window.grid->viewport()->repaint();
        worst = std::max(worst, timer.nsecsElapsed() / 1e6);
    }
    bench.counters["worstFrames"] = worst / FRAME_MS;
    // Read after the last iteration, to show how many ids Ctrl+A left selected.
    bench.counters["selected"] = double(container->read(browserProvider).selectedItemIds().size());
}
BENCHMARK(BM_SelectAllWithRepaint)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Ctrl+G: the state switched and every watcher brought up to date.
void BM_ToggleViewKey(benchmark::State& bench) {
    auto container = containerWith(listing(int(bench.range(0))));
    GridWindow window(*container);
    for (auto _ : bench) {
        window.press(Qt::Key_G, Qt::ControlModifier);
        quovex::platform::processPendingEvents();
    }
}
BENCHMARK(BM_ToggleViewKey)->Arg(10000)->Unit(benchmark::kMicrosecond);

// F5 returns at once: the reload happens later, on the event loop.
void BM_RefreshKeyReturns(benchmark::State& bench) {
    auto container = containerWith(listing(10000));
    GridWindow window(*container);
    for (auto _ : bench) {
        // Only the key handling is timed; queued work piles up and is flushed once after the loop,
        // outside the timing.
        window.press(Qt::Key_F5, {});
    }
    quovex::platform::processPendingEvents();
}
BENCHMARK(BM_RefreshKeyReturns)->Unit(benchmark::kMicrosecond);

// The header while 100,000 tiles arrive in chunks of 200: its update after
// each chunk, with no selection and with three tiles selected.
void BM_HeaderPerChunk(benchmark::State& bench) {
    // 100000 tiles in chunks of 200 give 500 updates per iteration.
    constexpr int CHUNK = 200;
    const int total = 100000;
    const bool selected = bench.range(0) > 0;
    QList<MediaItem> all;
    all.reserve(total);
    for (int i = 0; i < total; ++i) {
        // Built once, outside the timed loop, so only the header's updates are measured.
        all.append(revisionTile(i));
    }
    double worst = 0;
    double sum = 0;
    int chunks = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        // Setup is untimed: a fresh container and header each iteration, so the header starts from
        // an empty listing.
        auto container = containerWith({});
        if (selected) {
            container->read(browserProvider.notifier())
                .selectAllItems({"t1", "t50000", "t99999"}, all[1]);
        }
        HeaderBar header(*container);
        header.resize(1224, 84);
        header.show();
        quovex::platform::processPendingEvents();
        bench.ResumeTiming();
        for (int end = CHUNK; end <= total; end += CHUNK) {
            // Each step publishes a longer prefix (200, 400, up to 100000 tiles); the timer starts
            // after setState, so it covers only the event processing that follows.
            container->read(tilesProvider.notifier()).setState(all.mid(0, end));
            QElapsedTimer timer;
            timer.start();
            quovex::platform::processPendingEvents();
            const double ms = timer.nsecsElapsed() / 1e6;
            worst = std::max(worst, ms);
            sum += ms;
            ++chunks;
        }
    }
    // The mean runs over every chunk of every iteration.
    bench.counters["meanChunkMs"] = sum / chunks;
    bench.counters["worstChunkMs"] = worst;
}
BENCHMARK(BM_HeaderPerChunk)->Arg(0)->Arg(3)->Iterations(1)->Unit(benchmark::kMillisecond);

// A server that takes the request and never answers: the check gives up
// after about its timeout, with one request.
void BM_CheckAgainstSilence(benchmark::State& bench) {
    quovex::test::ScriptedHttpServer server;
    server.listen();
    server.on("*", "/a.png", {.silent = true});
    const std::chrono::milliseconds timeout(int(bench.range(0)));
    for (auto _ : bench) {
        // awaitTask is given 30 s, far above the 300 ms timeout, so only a check that never gives
        // up would reach it.
        const bool available = quovex::test::awaitTask(
            checkImageAvailable(QUrl(server.url("/a.png")), timeout), std::chrono::seconds(30));
        benchmark::DoNotOptimize(available);
    }
    // Total requests divided by iterations; one request per check over three iterations reads as
    // 1.
    bench.counters["requestsPerCheck"] = double(server.requests().size()) / bench.iterations();
    bench.counters["timeoutMs"] = double(timeout.count());
}
BENCHMARK(BM_CheckAgainstSilence)->Arg(300)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication is built, so the windows render offscreen without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
