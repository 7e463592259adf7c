// A chip over 100,000 items of the fake asset service on loopback that hides
// all but 111 of them: the hidden rows are expanded into their clips one
// after another. Per round, under a 1 ms heartbeat: the UI thread's CPU and
// longest stretch while the first 1,000 hidden rows are asked for, and how
// long the expansion of 12 rows in view takes meanwhile.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <memory>

#include "app/providers/media_filtering.h"
#include "app/providers/search_providers.h"
#include "tests/bench/stall_meter.h"
#include "tests/support/await_task.h"
#include "tests/support/clip_listing.h"

using namespace quovex::app;
using quovex::test::awaitTask;
using quovex::test::ClipTenant;

namespace {

constexpr int kItems = 100'000;
constexpr int kHiddenAsked = 1'000;
constexpr int kInView = 12;

std::vector<ClipTenant::ItemSpec> items() {
    std::vector<ClipTenant::ItemSpec> list;
    list.reserve(kItems);
    for (int i = 0; i < kItems; ++i) {
        list.push_back(
            {.name = "pose-" + std::to_string(i), .revisions = {ClipTenant::revision(1, 1)}});
    }
    return list;
}

void BM_ChipHidingMostOfALargeListing(benchmark::State& state) {
    quovex::test::ClipListing rig;
    rig.start(items());
    auto asked = std::make_shared<std::atomic<int>>(0);
    const auto inner = rig.tenant.artifactsHandler();
    rig.fake.setHandler<quovex::GetArtifactsRequest>(
        [asked, inner](const quovex::GetArtifactsRequest& request,
                       quovex::GetArtifactsResponse* response) {
            ++*asked;
            return inner(request, response);
        });
    auto& chips = rig.container->read(searchChipsProvider.notifier());
    const auto shown =
        rig.container->listen(quovexMediaItemsProvider, [](const auto&, const auto&) {});
    double cpuMs = 0;
    double longestMs = 0;
    double busyMs = 0;
    double inViewMs = 0;
    int expanded = 0;
    for (auto _ : state) {
        chips.setState({});
        awaitTask(rig.notifier().loadFirstPage(), std::chrono::seconds(120));
        // Items the chip shows: pose-999, pose-9990 to pose-9999 and pose-99900.
        QStringList inView{QString::fromStdString(ClipTenant::itemQref("pose-999")),
                           QString::fromStdString(ClipTenant::itemQref("pose-99900"))};
        for (int i = 0; i < 10; ++i) {
            inView.append(
                QString::fromStdString(ClipTenant::itemQref("pose-999" + std::to_string(i))));
        }
        asked->store(0);
        QElapsedTimer wall;
        wall.start();
        quovex::bench::StallMeter meter;
        const double cpu0 = quovex::bench::threadCpuMs();
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (asked->load() >= kHiddenAsked) {
                loop.quit();
            }
        });
        qint64 inViewNs = -1;
        QTimer::singleShot(20, &loop, [&] {
            chips.setState({QStringLiteral("pose-999")});
            // Rows in view ask for their clips soon after the chip is set.
            QTimer::singleShot(200, &loop, [&] {
                QElapsedTimer since;
                since.start();
                auto remaining = std::make_shared<int>(kInView);
                for (const QString& id : inView) {
                    quovex::platform::SharedFuture<void>::fromTask(rig.notifier().fetchDetails(id))
                        .then([&, remaining, since] {
                            if (--*remaining == 0) {
                                inViewNs = since.nsecsElapsed();
                            }
                        });
                }
            });
            poll.start();
        });
        loop.exec();
        const double cpu = quovex::bench::threadCpuMs() - cpu0;
        state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
        cpuMs += cpu;
        longestMs = std::max(longestMs, meter.longestMs());
        busyMs = std::max(busyMs, meter.longestBusyMs());
        inViewMs += inViewNs < 0 ? -1 : double(inViewNs) / 1e6;
        // Of the rows in view, those whose clips took their place.
        expanded = 0;
        const PagedItemsState listed = rig.state();
        for (const QuovexArtifactData& row : listed.items()) {
            expanded += row.revision() && inView.contains(row.item().qref().uri()) ? 1 : 0;
        }
    }
    const double rounds = double(state.iterations());
    state.counters["uiCpuMs"] = cpuMs / rounds;
    state.counters["longestStallMs"] = longestMs;
    state.counters["longestBusyMs"] = busyMs;
    state.counters["inViewMs"] = inViewMs / rounds;
    state.counters["inViewExpanded"] = expanded;
}
BENCHMARK(BM_ChipHidingMostOfALargeListing)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
