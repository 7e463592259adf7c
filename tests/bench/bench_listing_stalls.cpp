// The UI thread while a large space loads: the longest stretch between two
// ticks of a 1 ms heartbeat from choosing the project to the last published
// chunk, for 10,000 and 100,000 items served by the fake asset service on
// loopback, beside an idle event loop of the same length.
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
#include "tests/bench/bench_sdk_sample_listing.h"
#include "tests/bench/stall_meter.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_asset_service.h"

using namespace quovex;
using namespace quovex::platform::state;

namespace {

void BM_UiThreadWhileASpaceLoads(benchmark::State& bench) {
    const int count = int(bench.range(0));
    test::FakeAssetService service;
    quovex::GetProjectsResponse projects;
    projects.add_projects()->set_name("demo");
    service.setResponse<quovex::GetProjectsRequest>(projects);
    service.setResponse<quovex::ItemSearchRequest>(bench::sampleListing(count, "demo"));
    for (auto _ : bench) {
        QTemporaryDir dir;
        auto preferences = test::awaitTask(platform::PreferenceStore::open(dir.filePath("p.json")));
        auto client = std::make_shared<sdk::QuovexClient>(service.host(), service.port(), false);
        ProviderContainer container({
            app::quovexClientProvider.overrideWithValue(client),
            app::preferenceStoreProvider.overrideWithValue(preferences),
            app::secureStoreProvider.overrideWithValue(
                std::make_shared<platform::InMemorySecureStore>()),
        });
        auto projectsWatch =
            container.listen(app::projectsProvider, [](const auto&, const auto&) {});
        QEventLoop loop;
        auto watch = container.listen(app::pagedItemsProvider,
                                      [&](const auto&, const app::PagedItemsState& next) {
                                          if (!next.isLoading() && next.items().size() >= count) {
                                              loop.quit();
                                          }
                                      });
        QElapsedTimer elapsed;
        elapsed.start();
        bench::StallMeter meter;
        container.read(app::selectedProjectNameProvider.notifier()).setState(QString("demo"));
        QTimer::singleShot(120'000, &loop, &QEventLoop::quit);
        loop.exec();
        bench.SetIterationTime(elapsed.nsecsElapsed() / 1e9);
        bench.counters["longestStallMs"] = meter.longestMs();
        bench.counters["longestBusyMs"] = meter.longestBusyMs();
        bench.counters["stallsOver50ms"] = meter.stallsOver50Ms();
        bench.counters["listed"] = double(container.read(app::pagedItemsProvider).items().size());
    }
}
BENCHMARK(BM_UiThreadWhileASpaceLoads)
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
