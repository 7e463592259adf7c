// "Read more" on a prompt of 5 MB in the detail panel: the UI thread's
// longest stretch between two ticks of a 1 ms heartbeat from the click until
// the whole prompt is in place, beside the same wait on an idle panel, in
// interleaved rounds.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

#include "app/providers/browser_provider.h"
#include "app/views/common/plain_text_views.h"
#include "app/views/details/detail_panel.h"
#include "platform/async/event_loop.h"
#include "tests/bench/stall_meter.h"
#include "tests/support/view_fixture.h"

using namespace quovex::app;
using quovex::platform::processPendingEvents;

namespace {

constexpr qsizetype kPromptChars = 5 << 20;

QString largePrompt() {
    QString prompt;
    prompt.reserve(kPromptChars + 64);
    for (int i = 0; prompt.size() < kPromptChars; ++i) {
        prompt += QStringLiteral("Lantern%1 harbour at dusk, ").arg(i % 97);
    }
    return prompt;
}

struct Round {
    double longestStallMs = 0;
    double longestBusyMs = 0;
    int stallsOver50ms = 0;
    double untilWholeMs = 0;
};

// Clicks "Read more" (or, for the idle round, nothing) and runs the event
// loop until the prompt's document holds the whole text.
Round readMore(bool click, const QString& prompt) {
    quovex::test::ViewFixture fixture;
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* panel = new DetailPanel(fixture.container());
    row->addWidget(panel);
    window.resize(520, 900);
    window.show();
    BrowserNotifier& browser = fixture.container().read(browserProvider.notifier());
    browser.selectItem(MediaItem({.id = QStringLiteral("qref://p/s/big.image?r=1"),
                                  .name = "big",
                                  .type = "png",
                                  .thumbColor = Qt::gray,
                                  .metadata = ItemMetadata({.prompt = prompt})}));
    processPendingEvents();
    window.repaint();
    auto* more = panel->findChild<QPushButton*>("readMore");
    auto* text = panel->findChild<WrappingText*>("prompt");
    Round round;
    QEventLoop loop;
    QElapsedTimer elapsed;
    std::optional<quovex::bench::StallMeter> meter;
    // The heartbeat beats a while before the click, so that a click that
    // holds the thread counts as one stretch.
    QTimer::singleShot(50, &loop, [&] { meter.emplace(); });
    QTimer::singleShot(100, &loop, [&] {
        elapsed.start();
        if (click) {
            more->click();
        }
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!elapsed.isValid()) {
            return;
        }
        const bool whole = text->document()->characterCount() > prompt.size();
        if (whole || (!click && elapsed.elapsed() > 2000)) {
            round.untilWholeMs = double(elapsed.nsecsElapsed()) / 1e6;
            loop.quit();
        }
    });
    poll.start(5);
    QTimer::singleShot(120'000, &loop, &QEventLoop::quit);
    loop.exec();
    round.longestStallMs = meter->longestMs();
    round.longestBusyMs = meter->longestBusyMs();
    round.stallsOver50ms = meter->stallsOver50Ms();
    return round;
}

void BM_ReadMoreOnFiveMegabytes(benchmark::State& bench) {
    const QString prompt = largePrompt();
    Round idle;
    Round opened;
    for (auto _ : bench) {
        idle = readMore(false, prompt);
        opened = readMore(true, prompt);
    }
    bench.counters["readMoreLongestStallMs"] = opened.longestStallMs;
    bench.counters["readMoreLongestBusyMs"] = opened.longestBusyMs;
    bench.counters["readMoreStallsOver50ms"] = opened.stallsOver50ms;
    bench.counters["readMoreUntilWholeMs"] = opened.untilWholeMs;
    bench.counters["idleLongestStallMs"] = idle.longestStallMs;
}
BENCHMARK(BM_ReadMoreOnFiveMegabytes)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
