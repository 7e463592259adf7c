// The UI thread while a large space loads: the longest stretch between two
// ticks of a 1 ms heartbeat from choosing the project to the last published
// chunk, for 10,000 and 100,000 items served by the fake asset service on
// loopback, beside an idle event loop of the same length; and while such a
// space is left.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include "app/providers/client_provider.h"
#include "app/providers/paged_items_provider.h"
#include "app/providers/projects_provider.h"
#include "app/providers/selection_providers.h"
#include "app/providers/store_providers.h"
#include "platform/prefs/in_memory_secure_store.h"
#include "platform/prefs/preference_store.h"
#include "tests/bench/bench_listing_window.h"
#include "tests/bench/bench_sdk_sample_listing.h"
#include "tests/bench/stall_meter.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_asset_service.h"

using namespace quovex;
using namespace quovex::platform::state;

namespace {

void serveListing(test::FakeAssetService& service, int count) {
    quovex::GetProjectsResponse projects;
    projects.add_projects()->set_name("demo");
    service.setResponse<quovex::GetProjectsRequest>(projects);
    service.setResponse<quovex::ItemSearchRequest>(bench::sampleListing(count, "demo"));
}

void countStalls(benchmark::State& bench, const bench::StallMeter& meter) {
    bench.counters["longestStallMs"] = meter.longestMs();
    bench.counters["longestBusyMs"] = meter.longestBusyMs();
    bench.counters["stallsOver50ms"] = meter.stallsOver50Ms();
}

void BM_UiThreadWhileASpaceLoads(benchmark::State& bench) {
    const int count = int(bench.range(0));
    test::FakeAssetService service;
    serveListing(service, count);
    for (auto _ : bench) {
        QTemporaryDir dir;
        test::BenchListing listing(service, dir.filePath("p.json"));
        QElapsedTimer elapsed;
        elapsed.start();
        bench::StallMeter meter;
        listing.choose(count);
        bench.SetIterationTime(elapsed.nsecsElapsed() / 1e9);
        countStalls(bench, meter);
        bench.counters["listed"] =
            double(listing.container.read(app::pagedItemsProvider).items().size());
    }
}
BENCHMARK(BM_UiThreadWhileASpaceLoads)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Leaving a space of that size: the listing dropped on the UI thread and its
// free pages handed back on the decoder thread, which holds the heap's lock
// meanwhile; from the project left until a second after.
void BM_UiThreadLeavingASpace(benchmark::State& bench) {
    const int count = int(bench.range(0));
    test::FakeAssetService service;
    serveListing(service, count);
    for (auto _ : bench) {
        QTemporaryDir dir;
        test::BenchListing listing(service, dir.filePath("p.json"));
        listing.choose(count);
        QElapsedTimer elapsed;
        elapsed.start();
        bench::StallMeter meter;
        QEventLoop loop;
        // Once the heartbeat beats: a stretch before its first tick is not seen.
        QTimer::singleShot(100, &loop, [&listing] {
            listing.container.read(app::selectedProjectNameProvider.notifier())
                .setState(std::optional<QString>());
        });
        QTimer::singleShot(1'100, &loop, &QEventLoop::quit);
        loop.exec();
        bench.SetIterationTime(elapsed.nsecsElapsed() / 1e9);
        countStalls(bench, meter);
    }
}
BENCHMARK(BM_UiThreadLeavingASpace)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_IdleEventLoop(benchmark::State& bench) {
    for (auto _ : bench) {
        bench::StallMeter meter;
        QEventLoop loop;
        QTimer::singleShot(5'000, &loop, &QEventLoop::quit);
        loop.exec();
        bench.counters["longestStallMs"] = meter.longestMs();
        bench.counters["longestBusyMs"] = meter.longestBusyMs();
    }
}
BENCHMARK(BM_IdleEventLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
