// The grid's listing of a project whose root holds 10,000 items, served by
// the fake asset service on loopback: time from the project's selection (or
// a refresh) to the first published chunk and to the last state, against the
// bare ItemSearch round trip with its decode in the same run, and the peak
// memory of one listing against the answer's wire size.
//
//   bench_paged_items [runs]   (default 15 interleaved runs; min and median)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <grpcpp/client_context.h>
#include <grpcpp/create_channel.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/providers/client_provider.h"
#include "app/providers/paged_items_provider.h"
#include "app/providers/projects_provider.h"
#include "app/providers/refresh_trigger_provider.h"
#include "app/providers/selection_providers.h"
#include "app/providers/store_providers.h"
#include "platform/async/event_loop.h"
#include "platform/prefs/in_memory_secure_store.h"
#include "platform/prefs/preference_store.h"
#include "tests/bench/bench_sdk_sample_listing.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_asset_service.h"

using namespace quovex;
using namespace quovex::platform::state;

namespace {

// Each listing and each bare call must come back with exactly this many rows; any other count ends
// the process with status 1.
constexpr int kItemCount = 10000;

// Resident and peak resident memory in KiB (VmRSS, VmHWM).
std::pair<long, long> residentKib() {
    // Reads the Linux status file of this process; if it cannot be opened, both values stay 0.
    QFile status(QStringLiteral("/proc/self/status"));
    long rss = 0;
    long hwm = 0;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:")) {
                // A line such as "VmRSS:    81234 kB" loses its six-character label, is trimmed to
                // "81234 kB", and its first space-separated token gives 81234.
                rss = line.mid(6).trimmed().split(' ').first().toLong();
            } else if (line.startsWith("VmHWM:")) {
                hwm = line.mid(6).trimmed().split(' ').first().toLong();
            }
        }
    }
    return {rss, hwm};
}

// Makes VmHWM start again from the current resident size.
void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

// Takes its own copy so that sorting leaves the caller's vector in order; it needs at least one
// value, and for an even count it takes the upper middle: four values give index 2.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Milliseconds from the start of one listing to the first state with rows and to the first state
// that is neither loading nor has more.
struct Listing {
    double firstChunkMs = 0;
    double lastMs = 0;
};

}  // namespace

// Serves the listing from a child process, so that the memory measured is
// the client's alone. Gives the child's id and the service's port.
std::pair<pid_t, int> startService() {
    // The pipe carries the service's port from the child to the parent, and the parent's blocking
    // read is what waits for the child's service to be up.
    int ports[2];
    if (pipe(ports) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    // startService runs before main creates the QCoreApplication and the client, so the child has
    // neither.
    const pid_t child = fork();
    if (child == 0) {
        close(ports[0]);
        test::FakeAssetService service;
        quovex::GetProjectsResponse projects;
        projects.add_projects()->set_name("demo");
        service.setResponse<quovex::GetProjectsRequest>(projects);
        service.setResponse<quovex::ItemSearchRequest>(
            quovex::bench::sampleListing(kItemCount, "demo"));
        const int port = service.port();
        // A short write ends the child, and the parent's read then fails and ends the parent too.
        if (write(ports[1], &port, sizeof port) != sizeof port) {
            _exit(1);
        }
        close(ports[1]);
        // The child serves until a signal arrives; main sends SIGTERM once the runs are over.
        pause();
        _exit(0);
    }
    close(ports[1]);
    int port = 0;
    if (read(ports[0], &port, sizeof port) != sizeof port) {
        std::fprintf(stderr, "the service did not start\n");
        std::exit(1);
    }
    close(ports[0]);
    return {child, port};
}

int main(int argc, char** argv) {
    const std::pair<pid_t, int> started = startService();
    const pid_t servicePid = started.first;
    const int port = started.second;
    QCoreApplication app(argc, argv);
    // A count that is not a number reads as 0 and is raised to one run.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    // Built again with the child's arguments only to learn the answer's encoded size for the
    // report.
    const std::size_t wireSize = quovex::bench::sampleListing(kItemCount, "demo").ByteSizeLong();
    const QString host = QStringLiteral("127.0.0.1");

    QTemporaryDir dir;
    auto preferences = test::awaitTask(platform::PreferenceStore::open(dir.filePath("p.json")));
    auto client = std::make_shared<sdk::QuovexClient>(host, port, false);
    ProviderContainer container({
        app::quovexClientProvider.overrideWithValue(client),
        app::preferenceStoreProvider.overrideWithValue(preferences),
        app::secureStoreProvider.overrideWithValue(
            std::make_shared<platform::InMemorySecureStore>()),
    });

    QElapsedTimer clock;
    std::optional<qint64> firstChunkNs;
    std::optional<qint64> lastNs;
    // Called for each published state; both marks are reset at the start of each listing, and the
    // first mark is taken only once per listing.
    auto watch = container.listen(app::pagedItemsProvider,
                                  [&](const auto&, const app::PagedItemsState& next) {
                                      if (!firstChunkNs && !next.items().isEmpty()) {
                                          firstChunkNs = clock.nsecsElapsed();
                                      }
                                      if (!next.isLoading() && !next.hasMore()) {
                                          lastNs = clock.nsecsElapsed();
                                      }
                                  });
    // The empty listener only keeps the projects provider watched; waitUntil then waits until it
    // holds projects, so the project fetch is over before any timing starts.
    auto listed = container.listen(app::projectsProvider, [](const auto&, const auto&) {});
    test::waitUntil([&] { return container.read(app::projectsProvider).hasValue(); });

    // A selection sets the selected project to the service's "demo", and a refresh raises the
    // trigger by one; either way the run waits up to 60 s for the finished state and then counts
    // the rows.
    auto listOnce = [&](bool bySelection) {
        firstChunkNs.reset();
        lastNs.reset();
        clock.start();
        if (bySelection) {
            container.read(app::selectedProjectNameProvider.notifier())
                .setState(QStringLiteral("demo"));
        } else {
            container.read(app::quovexRefreshTriggerProvider.notifier()).update([](int n) {
                return n + 1;
            });
        }
        test::waitUntil([&] { return lastNs.has_value(); }, std::chrono::seconds(60));
        const int rows = int(container.read(app::pagedItemsProvider).items().size());
        if (rows != kItemCount) {
            std::fprintf(stderr, "listed %d rows, expected %d\n", rows, kItemCount);
            std::exit(1);
        }
        return Listing{double(*firstChunkNs) / 1e6, double(*lastNs) / 1e6};
    };

    // The stub has a channel of its own, apart from the client, so the bare call shares none of
    // the listing's machinery.
    auto stub = quovex::QuovexService::NewStub(grpc::CreateChannel(
        (host + ":" + QString::number(port)).toStdString(), grpc::InsecureChannelCredentials()));
    // Times one ItemSearch for "demo", both the round trip and the decode into the response, and
    // fails unless every item arrived.
    auto bareCall = [&] {
        QElapsedTimer timer;
        timer.start();
        grpc::ClientContext context;
        quovex::ItemSearchRequest request;
        request.set_context_filter("demo");
        quovex::GetItemsResponse response;
        const grpc::Status status = stub->ItemSearch(&context, request, &response);
        if (!status.ok() || response.items_size() != kItemCount) {
            std::fprintf(stderr, "bare call failed\n");
            std::exit(1);
        }
        return double(timer.nsecsElapsed()) / 1e6;
    };

    // Memory first, in a process that has not listed yet.
    platform::processPendingEvents();
    // The baseline is taken after pending events have run, so the peak measures only the first
    // listing.
    const long baseline = residentKib().first;
    // With the peak reset to the current size, VmHWM after the listing minus the baseline is the
    // listing's own growth.
    resetPeak();
    listOnce(true);
    const auto [afterRss, peak] = residentKib();

    std::vector<double> bare;
    std::vector<double> first;
    std::vector<double> last;
    // Each run makes one bare call and then one refresh listing, so that the two see alike
    // conditions.
    for (int i = 0; i < runs; ++i) {
        bare.push_back(bareCall());
        const Listing listing = listOnce(false);
        first.push_back(listing.firstChunkMs);
        last.push_back(listing.lastMs);
    }

    const double bareMin = *std::min_element(bare.begin(), bare.end());
    const double bareMedian = median(bare);
    std::printf("answer: %d items, %.2f MiB on the wire; %d interleaved runs\n", kItemCount,
                double(wireSize) / (1024.0 * 1024.0), runs);
    std::printf("bare ItemSearch + decode:  min %7.1f ms  median %7.1f ms\n", bareMin, bareMedian);
    const double firstMin = *std::min_element(first.begin(), first.end());
    const double lastMin = *std::min_element(last.begin(), last.end());
    // Ratios against the bare call: a first chunk at 30 ms beside a bare minimum of 20 ms reads
    // 1.50x.
    std::printf("first chunk published:     min %7.1f ms  median %7.1f ms  (%.2fx / %.2fx)\n",
                firstMin, median(first), firstMin / bareMin, median(first) / bareMedian);
    std::printf("last state published:      min %7.1f ms  median %7.1f ms  (%.2fx / %.2fx)\n",
                lastMin, median(last), lastMin / bareMin, median(last) / bareMedian);
    // KiB to MiB: a peak 20480 KiB above the baseline reads 20.0 MiB, which is 2.00x an answer of
    // 10 MiB on the wire.
    const double peakMib = double(peak - baseline) / 1024.0;
    std::printf(
        "memory of the first listing: peak +%.1f MiB (%.2fx the answer), held after +%.1f MiB\n",
        peakMib, peakMib * 1024.0 * 1024.0 / double(wireSize),
        double(afterRss - baseline) / 1024.0);
    // The listeners are closed before the service goes away.
    watch.close();
    listed.close();
    kill(servicePid, SIGTERM);
    // Waits for the child so that it has exited before main returns.
    waitpid(servicePid, nullptr, 0);
    return 0;
}
