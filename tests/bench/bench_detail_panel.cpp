// A walk over 200 tiles (2 KB prompts, pictures already decoded) as the
// arrow keys make it, with the detail panel and with an empty stand-in of
// its width in one run: the longest step and the mean step; and the stall
// of expanding a 1 MB prompt.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/providers/auth_providers.h"
#include "app/providers/browser_provider.h"
#include "app/providers/search_providers.h"
#include "app/views/common/network_image.h"
#include "app/views/details/detail_panel.h"
#include "app/views/grid/media_views.h"
#include "platform/async/event_loop.h"
#include "tests/app/views/clip_fixtures.h"
#include "tests/support/await_task.h"
#include "tests/support/view_fixture.h"

using namespace quovex::app;
using quovex::platform::processPendingEvents;
namespace state = quovex::platform::state;

namespace {

// Count of tiles in the walk; each gets its own 512×512 picture on disk, and since the count stays
// below 360 every tile's hue i % 360 is distinct.
constexpr int kTiles = 200;

// Builds the walk's items in `dir`, which must outlive them because thumbnailPath and location
// point at its files. The prompt grows by whole phrases until it reaches 2048 characters, so it
// can end up to one phrase longer. Every item shares that prompt, while id, name and seed follow
// the index.
QList<MediaItem> tiles(const QTemporaryDir& dir) {
    QString prompt;
    while (prompt.size() < 2048) {
        prompt += QStringLiteral("a quiet winter forest at dawn, soft light, film grain, ");
    }
    QList<MediaItem> list;
    for (int i = 0; i < kTiles; ++i) {
        const QString path = dir.filePath(QStringLiteral("p%1.png").arg(i));
        quovex::test::writePicture(path, QColor::fromHsv(i % 360, 160, 200), {512, 512});
        list.append(MediaItem({.id = QStringLiteral("qref://p/s/i%1.image?r=1&a=a.png").arg(i),
                               .name = QStringLiteral("tile %1").arg(i),
                               .type = "png",
                               .kind = "image",
                               .revision = "v1",
                               .date = DateTime::now(),
                               .thumbColor = Qt::darkGray,
                               .thumbnailPath = path,
                               .location = path,
                               .metadata = ItemMetadata({.prompt = prompt,
                                                         .model = "sdxl",
                                                         .loras = QStringList{"grain"},
                                                         .seed = i,
                                                         .steps = 30,
                                                         .cfg = 7.5,
                                                         .sampler = "euler"})}));
    }
    return list;
}

// The two figures of one walk, in milliseconds.
struct Walk {
    double longestMs = 0;
    double meanMs = 0;
};

// Each step selects the next tile and lets the window update and repaint.
Walk walk(QWidget& window, BrowserNotifier& browser, const QList<MediaItem>& items) {
    Walk result;
    double total = 0;
    for (const MediaItem& item : items) {
        // Each step's time covers the selection, the events it queues and a synchronous repaint,
        // so work deferred to the event loop counts toward the step that caused it.
        QElapsedTimer step;
        step.start();
        browser.selectItem(item);
        processPendingEvents();
        window.repaint();
        const double ms = double(step.nsecsElapsed()) / 1e6;
        result.longestMs = std::max(result.longestMs, ms);
        total += ms;
    }
    // tiles() always yields kTiles items, so the divisor is never zero here.
    result.meanMs = total / double(items.size());
    return result;
}

void BM_ArrowWalk(benchmark::State& bench) {
    QTemporaryDir dir;
    const QList<MediaItem> items = tiles(dir);
    for (auto _ : bench) {
        std::map<bool, Walk> walks;
        for (const bool withPanel : {false, true}) {
            // Each variant gets its own fixture and window, so nothing the first run loaded
            // carries into the second.
            quovex::test::ViewFixture fixture({canBrowseProvider.overrideWithValue(true),
                                               isAuthenticatedProvider.overrideWithValue(true),
                                               quovexMediaItemsProvider.overrideWithValue(items)});
            QWidget window;
            auto* row = new QHBoxLayout(&window);
            row->addWidget(new MediaGrid(fixture.container()), 1);
            if (withPanel) {
                row->addWidget(new DetailPanel(fixture.container()));
            } else {
                auto* stand = new QWidget;
                stand->setFixedWidth(506);
                row->addWidget(stand);
            }
            window.resize(1400, 900);
            window.show();
            processPendingEvents();
            BrowserNotifier& browser = fixture.container().read(browserProvider.notifier());
            // A first walk decodes the pictures; the second one is measured.
            walk(window, browser, items);
            // The predicate never holds, so this waits out the whole 1.5 s before the measured
            // walk begins.
            quovex::test::waitUntil([] { return false; }, std::chrono::milliseconds(1500));
            walks[withPanel] = walk(window, browser, items);
        }
        bench.counters["panelLongestMs"] = walks[true].longestMs;
        bench.counters["panelMeanMs"] = walks[true].meanMs;
        bench.counters["placeholderLongestMs"] = walks[false].longestMs;
        bench.counters["placeholderMeanMs"] = walks[false].meanMs;
        // Above 1 when the panel makes the mean step slower: a 6 ms mean with the panel over 4 ms
        // without gives 1.5.
        bench.counters["meanRatio"] = walks[true].meanMs / walks[false].meanMs;
    }
}
// One iteration is enough because it already walks each variant twice, 800 steps in all.
BENCHMARK(BM_ArrowWalk)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ExpandMegabytePrompt(benchmark::State& bench) {
    quovex::test::ViewFixture fixture;
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* panel = new DetailPanel(fixture.container());
    row->addWidget(panel);
    window.resize(520, 900);
    window.show();
    QString prompt;
    // Reserving the final size spares regrowth while the prompt is built up to at least 1 << 20 =
    // 1,048,576 characters, outside any timing.
    prompt.reserve(1 << 20);
    while (prompt.size() < (1 << 20)) {
        prompt += QStringLiteral("lorem ipsum dolor sit amet ");
    }
    BrowserNotifier& browser = fixture.container().read(browserProvider.notifier());
    int i = 0;
    for (auto _ : bench) {
        // Everything up to ResumeTiming is setup: the selection is cleared, then items are
        // selected whose ids carry the counter i, so no iteration reuses an earlier id.
        bench.PauseTiming();
        browser.clearSelection();
        processPendingEvents();
        browser.selectItem(
            quovex::test::clipItem(QStringLiteral("qref://p/s/big%1.image?r=1").arg(++i)));
        browser.selectItem(MediaItem({.id = QStringLiteral("qref://p/s/m%1.image?r=1").arg(i),
                                      .name = "big",
                                      .type = "png",
                                      .thumbColor = Qt::gray,
                                      .metadata = ItemMetadata({.prompt = prompt})}));
        processPendingEvents();
        window.repaint();
        // Found by object name; the code relies on the panel having created a button named
        // readMore for the large prompt by this point.
        QPushButton* more = panel->findChild<QPushButton*>("readMore");
        // Only the click and the work it triggers, up to a synchronous repaint, are timed.
        bench.ResumeTiming();
        more->click();
        processPendingEvents();
        window.repaint();
    }
}
BENCHMARK(BM_ExpandMegabytePrompt)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication exists, since the platform plugin is chosen when it is constructed;
    // the offscreen one needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
