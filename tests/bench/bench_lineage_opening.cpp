// Opening a lineage of 100,000 service edges from the detail panel, through
// the real providers over the fake service, beside one of 10 edges, round by
// round: the UI thread's longest stretch from the click to the overlay's
// first frame (1 ms heartbeat), the same while the overlay closes, and the
// resident memory before the first opening, after each close and once the
// cache entry is dropped.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/providers/auth_providers.h"
#include "app/providers/browser_provider.h"
#include "app/providers/client_provider.h"
#include "app/providers/lineage_graph_provider.h"
#include "app/views/common/window_overlay.h"
#include "app/views/details/detail_panel.h"
#include "app/views/details/lineage_graph_overlay.h"
#include "app/views/details/lineage_graph_widget.h"
#include "platform/async/event_loop.h"
#include "quovex/quovex_client.h"
#include "sdk/src/unary_call.h"
#include "tests/bench/stall_meter.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_asset_service.h"
#include "tests/support/view_fixture.h"

using namespace quovex::app;
using quovex::platform::processPendingEvents;
namespace state = quovex::platform::state;

namespace {

// The handler compares request URIs with this string exactly, so only this revision can get the
// large answer.
const QString kLarge = "qref://p/a/hero.image?r=3";
const QString kSmall = "qref://p/a/small.image?r=1";
constexpr int kLargeEdges = 100000;

quovex::GetEdgesResponse edgesFrom(const QString& focus, int count) {
    quovex::GetEdgesResponse edges;
    for (int i = 0; i < count; ++i) {
        quovex::Edge* e = edges.add_edges();
        e->mutable_source_qref()->set_uri(focus.toStdString());
        e->mutable_target_qref()->set_uri("qref://q/s" + std::to_string(i % 50) + "/far" +
                                          std::to_string(i) + ".image?r=1");
        e->set_edge_type("DERIVED_FROM");
    }
    return edges;
}

// The id doubles as the qref, and the name is the text after the last slash, e.g.
// "hero.image?r=3".
MediaItem tile(const QString& id) {
    return MediaItem({.id = id,
                      .name = id.section('/', -1),
                      .type = "png",
                      .kind = "image",
                      .revision = "v1",
                      .date = DateTime::now(),
                      .thumbColor = Qt::darkGray,
                      .qref = id});
}

// VmRSS is given in kB, so "VmRSS:  204800 kB" gives 200 MiB; 0 comes back when no such line is
// read.
double rssMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

// Until the pools are idle (what is freed in the background is freed).
void drain() {
    // Three passes, so that events or deletions queued by work ending in one pass are handled in
    // the next before memory is read.
    for (int i = 0; i < 3; ++i) {
        processPendingEvents();
        // Runs the deletions that deleteLater scheduled, so those objects are gone before the
        // pools are awaited.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThreadPool::globalInstance()->waitForDone();
        quovex::sdk::detail::largeAnswerDecoder()->waitForDone();
    }
    processPendingEvents();
}

// Counts the paints of graph views.
class Frames : public QObject {
  public:
    int painted = 0;

  protected:
    // Installed on the application, so it sees every object's events but counts only
    // LineageGraphWidget paints; returning false lets each paint go on to the widget.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && qobject_cast<LineageGraphWidget*>(watched)) {
            ++painted;
        }
        return false;
    }
};

// One fake service, a client to it, and a fixture with sign-in forced true and that client
// injected; the detail panel sits at the window's right edge.
struct Window {
    quovex::test::FakeAssetService service;
    std::shared_ptr<quovex::sdk::QuovexClient> client =
        std::make_shared<quovex::sdk::QuovexClient>(service.host(), service.port(), false);
    quovex::test::ViewFixture fixture{{
        isAuthenticatedProvider.overrideWith([](state::Ref&) { return true; }),
        quovexClientProvider.overrideWithValue(client),
    }};
    QWidget window;
    DetailPanel* panel = new DetailPanel(fixture.container());
    // Once set, the service answers the large revision as the small one.
    std::shared_ptr<std::atomic_bool> shrunk = std::make_shared<std::atomic_bool>(false);

    Window() {
        const quovex::GetEdgesResponse large = edgesFrom(kLarge, kLargeEdges);
        const quovex::GetEdgesResponse small = edgesFrom(kSmall, 10);
        // Both answers are built once and captured by value. Only an exact kLarge request gets
        // 100,000 edges while `shrunk` is false; any other qref, kSmall included, gets the 10-edge
        // answer.
        service.setHandler<quovex::GetEdgesRequest>(
            [large, small, shrunk = shrunk](const quovex::GetEdgesRequest& request,
                                            quovex::GetEdgesResponse* out) {
                *out = request.qref().uri() == kLarge.toStdString() && !*shrunk ? large : small;
                return grpc::Status::OK;
            });
        // Artifacts always answer empty.
        service.setResponse<quovex::GetArtifactsRequest>(quovex::GetArtifactsResponse());
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        // The stretch takes the free width, pushing the panel to the right.
        row->addStretch(1);
        row->addWidget(panel);
        quovex::test::awaitTask(browser().flush());
        window.resize(1600, 1000);
        window.show();
        processPendingEvents();
    }
    // The panel goes first, then drain lets background frees finish before the fixture, client and
    // service members are destroyed.
    ~Window() {
        delete panel;
        drain();
    }
    BrowserNotifier& browser() { return fixture.container().read(browserProvider.notifier()); }

    // Times are in ms from a StallMeter; `over50` counts stalls longer than 50 ms while opening.
    struct Opening {
        double longestMs = 0;
        double busyMs = 0;
        int over50 = 0;
        double closeLongestMs = 0;
        // Seconds from the first frame to the one with the edges; -1 when
        // they did not come in the time given.
        double edgesAfterS = 0;
        // The longest stretch meanwhile.
        double waitLongestMs = 0;
    };

    // Selects the tile, then measures three phases: click to the first graph paint, optionally
    // until a second paint, then closing plus one settled second. A zero `edgesWithin` skips the
    // middle phase.
    Opening open(const QString& id, std::chrono::milliseconds edgesWithin = {}) {
        browser().selectItem(tile(id));
        processPendingEvents();
        // Layout requests are flushed so the panel has built its lineage card before it is looked
        // up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        processPendingEvents();
        auto* card = panel->findChild<QAbstractButton*>(QStringLiteral("lineageCard"));
        Frames frames;
        // Installed only after selecting, so paints caused by the selection are not counted.
        qApp->installEventFilter(&frames);
        Opening result;
        {
            quovex::bench::StallMeter meter;
            card->click();
            // No time limit here: the loop waits at most 5 ms per pass until one graph paint has
            // happened.
            while (frames.painted == 0) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            }
            result.longestMs = meter.longestMs();
            result.busyMs = meter.longestBusyMs();
            result.over50 = meter.stallsOver50Ms();
        }
        // The edges of a large graph follow in a frame of their own.
        if (edgesWithin.count() > 0) {
            quovex::bench::StallMeter meter;
            QElapsedTimer waited;
            waited.start();
            // For the large case, 120 s is allowed for the second paint.
            while (frames.painted < 2 && waited.elapsed() < edgesWithin.count()) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            }
            // 2350 ms elapsed gives 2.35 s; fewer than two paints gives -1.
            result.edgesAfterS = frames.painted >= 2 ? waited.elapsed() / 1e3 : -1;
            result.waitLongestMs = meter.longestMs();
            // QUOVEX_BENCH_SHOT=file.png keeps a picture of the window then.
            if (const QString shot = qEnvironmentVariable("QUOVEX_BENCH_SHOT"); !shot.isEmpty()) {
                window.grab().save(shot);
            }
        }
        // Removed before closing, so paints during the close are not counted.
        qApp->removeEventFilter(&frames);
        auto* overlay = window.findChild<LineageGraphOverlay*>();
        {
            quovex::bench::StallMeter meter;
            WindowOverlay::of(overlay)->dismiss();
            QElapsedTimer settle;
            settle.start();
            // The full second runs even if the overlay is gone sooner, so work queued after
            // dismiss counts toward `closeLongestMs`.
            while (settle.elapsed() < 1000) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            }
            result.closeLongestMs = meter.longestMs();
        }
        // Drained here so the caller's resident reading sees what the close released.
        drain();
        return result;
    }

    // The cache entry replaced, as a new client would have it built again:
    // the large revision's lineage is asked for again and answered small.
    void dropCache() {
        *shrunk = true;
        // `shrunk` is set before the invalidation, so the refetch that follows gets the 10-edge
        // answer for the large key.
        const LineageGraphParams params{.revisionQref = kLarge};
        fixture.container().invalidate(lineageGraphProvider(params));
        quovex::test::awaitTask(
            [](state::ProviderContainer& c, LineageGraphParams key) -> QCoro::Task<void> {
                co_await c.read(lineageGraphProvider(std::move(key)).future());
            }(fixture.container(), params));
        drain();
    }
};

// The first field of /proc/loadavg; 0 when the file cannot be opened or parsed.
double loadAverage() {
    double load = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) {
            load = 0;
        }
        std::fclose(f);
    }
    return load;
}

// One Window serves every round, so the provider cache carries over between rounds.
void BM_OpenLargeLineage(benchmark::State& bench) {
    Window w;
    drain();
    // Read after a drain and before any opening.
    const double before = rssMiB();
    double afterClose = 0;
    std::vector<Window::Opening> large;
    std::vector<Window::Opening> small;
    for (auto _ : bench) {
        // The large revision is given up to 120 s for its edges; the small one skips that phase.
        large.push_back(w.open(kLarge, std::chrono::seconds(120)));
        // Taken after the large close and before the small opening; each round overwrites it, so
        // the counter holds the last round's value.
        afterClose = rssMiB();
        small.push_back(w.open(kSmall));
        std::printf(
            "  round %zu: large open %.0f ms (busy %.0f, %d over 50), edges after %.1f s (longest "
            "stretch %.0f ms), close %.0f ms | small open %.0f ms close %.0f ms | rss %.0f MiB | "
            "load %.1f\n",
            large.size(), large.back().longestMs, large.back().busyMs, large.back().over50,
            large.back().edgesAfterS, large.back().waitLongestMs, large.back().closeLongestMs,
            small.back().longestMs, small.back().closeLongestMs, afterClose, loadAverage());
    }
    // Runs after all rounds, so `dropped` shows memory once the large entry is replaced.
    w.dropCache();
    const double dropped = rssMiB();
    // The maximum of one member over all openings, starting from 0, so an empty list gives 0.
    const auto most = [](const std::vector<Window::Opening>& o, double Window::Opening::*f) {
        double m = 0;
        for (const auto& x : o) {
            m = std::max(m, x.*f);
        }
        return m;
    };
    bench.counters["large_open_longest_ms"] = most(large, &Window::Opening::longestMs);
    bench.counters["large_close_longest_ms"] = most(large, &Window::Opening::closeLongestMs);
    bench.counters["small_open_longest_ms"] = most(small, &Window::Opening::longestMs);
    bench.counters["rss_before_mib"] = before;
    std::printf("  rss before %.0f MiB, after the last close %.0f MiB, cache dropped %.0f MiB\n",
                before, afterClose, dropped);
    bench.counters["rss_after_close_mib"] = afterClose;
    bench.counters["rss_after_drop_mib"] = dropped;
    bench.counters["load"] = loadAverage();
}
// Four fixed rounds, each one large and one small opening.
BENCHMARK(BM_OpenLargeLineage)->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Offscreen unless asked for a display (xcb under Xvfb: the real window).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // An existing platform setting is kept; otherwise the offscreen platform is used.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Created before the benchmarks run, since every widget they build needs it.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
