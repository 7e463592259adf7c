// The UI thread while the list mode's 100,000 entries are replaced, with the
// grid shown beside them: an Images chip turned on and off, a refresh of
// everything (as after signing in) and leaving the space for the project's
// root. Per step, the longest stretch between two ticks of a 1 ms heartbeat
// and the UI thread's CPU in it. Served by the fake asset service on
// loopback. Round by round, so that two builds can be run in turns. The
// resident memory, as in the window: listed, left, listed again, left again.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "app/providers/auth_providers.h"
#include "app/providers/client_provider.h"
#include "app/providers/include_deprecated_compat.h"
#include "app/providers/list_view_entries_provider.h"
#include "app/providers/list_view_items_provider.h"
#include "app/providers/navigation_providers.h"
#include "app/providers/paged_items_provider.h"
#include "app/providers/projects_provider.h"
#include "app/providers/refresh_trigger_provider.h"
#include "app/providers/search_providers.h"
#include "app/providers/selection_providers.h"
#include "platform/async/event_loop.h"
#include "platform/state/state.h"
#include "quovex/quovex_client.h"
#include "tests/bench/bench_sdk_sample_listing.h"
#include "tests/bench/stall_meter.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_asset_service.h"

using namespace quovex::app;
namespace state = quovex::platform::state;

namespace {

struct Service {
    explicit Service(int rows) {
        quovex::GetProjectsResponse projects;
        auto* project = projects.add_projects();
        project->set_project_id("p-demo");
        project->set_name("demo");
        fake.setResponse<quovex::GetProjectsRequest>(projects);
        // The space "bulk" holds `rows` items, the rest of the project 10.
        fake.setHandler<quovex::ItemSearchRequest>(
            [bulk = quovex::bench::sampleListing(rows, "demo"),
             few = quovex::bench::sampleListing(10, "demo")](
                const quovex::ItemSearchRequest& request, quovex::GetItemsResponse* out) {
                *out = request.context_filter().find("/bulk/") != std::string::npos ? bulk : few;
                return grpc::Status::OK;
            });
        fake.setResponse<quovex::GetChildSpacesRequest>({});
        fake.setHandler<quovex::GetSpaceRequest>(
            [](const quovex::GetSpaceRequest& request, quovex::SpaceResponse* out) {
                out->set_path(request.path_or_qref());
                return grpc::Status::OK;
            });
    }
    quovex::test::FakeAssetService fake;
    std::shared_ptr<quovex::sdk::QuovexClient> client =
        std::make_shared<quovex::sdk::QuovexClient>(fake.host(), fake.port(), false);
};

bool settled(state::ProviderContainer& c) {
    return !c.read(pagedItemsProvider).isLoading() && c.read(listViewEntriesProvider).hasValue() &&
           !c.read(listViewEntriesProvider).isLoading();
}

double residentMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
        }
    }
    return 0;
}

// The resident memory once what a step let go of has been freed.
double residentAfterRelease() {
    QEventLoop loop;
    QTimer::singleShot(1500, &loop, &QEventLoop::quit);
    loop.exec();
    return residentMb();
}

struct Step {
    double longestMs = 0;
    double busyMs = 0;
};

// Runs `change` under a heartbeat, until the grid and the list have settled
// and 300 ms more have passed (a release queued after them is in the figure).
Step measured(state::ProviderContainer& c, const std::function<void()>& change) {
    quovex::bench::StallMeter meter;
    QEventLoop loop;
    QTimer::singleShot(20, &loop, [&] {
        change();
        QTimer* poll = new QTimer(&loop);
        QObject::connect(poll, &QTimer::timeout, &loop, [&c, &loop, poll] {
            if (settled(c)) {
                poll->stop();
                QTimer::singleShot(300, &loop, &QEventLoop::quit);
            }
        });
        poll->start(5);
    });
    QTimer::singleShot(120'000, &loop, &QEventLoop::quit);
    loop.exec();
    return {meter.longestMs(), meter.longestBusyMs()};
}

void BM_ListEntriesReplaced(benchmark::State& bench) {
    const int rows = int(bench.range(0));
    Service service(rows);
    std::vector<Step> chipOn, chipOff, refresh, leave;
    int round = 0;
    for (auto _ : bench) {
        ++round;
        auto c = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            quovexClientProvider.overrideWithValue(service.client),
            canBrowseProvider.overrideWithValue(true),
            includeDeprecatedProvider.overrideWithValue(false),
        });
        auto projects = c->listen(projectsProvider, [](const auto&, const auto&) {});
        auto grid = c->listen(quovexMediaItemsProvider, [](const auto&, const auto&) {});
        auto list = c->listen(listViewEntriesProvider, [](const auto&, const auto&) {});
        quovex::test::waitUntil([&] { return c->read(projectsProvider).hasValue(); });
        c->read(selectedProjectNameProvider.notifier()).setState(QString("demo"));
        c->read(selectedSpacePathProvider.notifier()).setState(QStringList{"bulk"});
        const bool listed = quovex::test::waitUntil(
            [&] {
                return settled(*c) &&
                       c->read(listViewEntriesProvider).valueOrNull()->size() >= rows;
            },
            std::chrono::seconds(120));
        if (!listed) {
            bench.SkipWithError("never listed");
            break;
        }
        quovex::platform::processPendingEvents();
        const std::string r = "r" + std::to_string(round);
        bench.counters[r + "ListedMb"] = residentAfterRelease();
        chipOn.push_back(measured(*c, [&] {
            c->read(mediaFiltersProvider.notifier())
                .setState(MediaFilters{MediaFilterType::images});
        }));
        chipOff.push_back(measured(
            *c, [&] { c->read(mediaFiltersProvider.notifier()).setState(MediaFilters()); }));
        refresh.push_back(measured(*c, [&] {
            c->read(quovexRefreshTriggerProvider.notifier()).update([](int n) { return n + 1; });
        }));
        auto enter = [&c](QStringList path) {
            return [&c, path] { c->read(selectedSpacePathProvider.notifier()).setState(path); };
        };
        leave.push_back(measured(*c, enter({})));
        bench.counters[r + "LeftMb"] = residentAfterRelease();
        measured(*c, enter({"bulk"}));
        bench.counters[r + "ListedAgainMb"] = residentAfterRelease();
        leave.push_back(measured(*c, enter({})));
        bench.counters[r + "LeftAgainMb"] = residentAfterRelease();
        list = {};
        grid = {};
        projects = {};
        c.reset();
        quovex::platform::processPendingEvents();
    }
    auto report = [&bench](const char* name, const std::vector<Step>& steps) {
        double longest = 0, busy = 0;
        for (const Step& s : steps) {
            longest = std::max(longest, s.longestMs);
            busy = std::max(busy, s.busyMs);
        }
        bench.counters[std::string(name) + "LongestMs"] = longest;
        bench.counters[std::string(name) + "BusyMs"] = busy;
    };
    report("chipOn", chipOn);
    report("chipOff", chipOff);
    report("refresh", refresh);
    report("leave", leave);
}
BENCHMARK(BM_ListEntriesReplaced)->Arg(100'000)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
