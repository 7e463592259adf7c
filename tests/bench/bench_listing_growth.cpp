// How the grid's listing grows with its size: UI-thread CPU of a listing of
// 20,000, 100,000 and 200,000 items (the project chosen, until the last chunk
// is in the grid) and of its unchanged refresh, through the real providers
// and the grid over the fake service; beside them the bare decode of the
// 100,000 answer (its bytes parsed on this thread) and the longest stretch of
// the UI thread. A 1 ms heartbeat runs throughout, so the thread idles
// between its work; the sizes are interleaved round by round.
//
//   bench_listing_growth [rounds]   (default 5; medians)
#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/providers/refresh_trigger_provider.h"
#include "app/providers/search_providers.h"
#include "app/views/grid/media_views.h"
#include "platform/async/event_loop.h"
#include "tests/bench/bench_listing_window.h"
#include "tests/bench/bench_sdk_sample_listing.h"
#include "tests/bench/stall_meter.h"

using namespace quovex;
using quovex::bench::threadCpuMs;

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Service {
    explicit Service(int items) : items(items) {
        quovex::GetProjectsResponse projects;
        projects.add_projects()->set_name("demo");
        fake.setResponse<quovex::GetProjectsRequest>(projects);
        fake.setResponse<quovex::ItemSearchRequest>(quovex::bench::sampleListing(items, "demo"));
    }
    int items;
    test::FakeAssetService fake;
};

struct Round {
    double listingMs = 0;
    double refreshMs = 0;
    double longestMs = 0;
};

// The UI thread's CPU until the grid holds all `count` tiles of a listing
// that `start` begins, and a few turns more for the last rebuild.
double uiCpuUntilListed(test::BenchListing& listing, int count,
                        const std::function<void()>& start) {
    const double before = threadCpuMs();
    start();
    test::waitUntil(
        [&] {
            const app::PagedItemsState s = listing.container.read(app::pagedItemsProvider);
            return !s.isLoading() && s.items().size() >= count;
        },
        std::chrono::seconds(300));
    for (int k = 0; k < 3; ++k) {
        platform::processPendingEvents();
    }
    return threadCpuMs() - before;
}

Round listOnce(Service& service, const QString& preferences) {
    test::BenchListing listing(service.fake, preferences);
    test::waitUntil([&] { return listing.container.read(app::projectsProvider).hasValue(); });
    app::MediaGrid grid(listing.container);
    grid.resize(1280, 800);
    grid.show();
    platform::processPendingEvents();
    Round round;
    bench::StallMeter stalls;
    round.listingMs = uiCpuUntilListed(listing, service.items, [&] {
        listing.container.read(app::selectedProjectNameProvider.notifier())
            .setState(QStringLiteral("demo"));
    });
    round.refreshMs = uiCpuUntilListed(listing, service.items, [&] {
        listing.container.read(app::quovexRefreshTriggerProvider.notifier()).update([](int n) {
            return n + 1;
        });
    });
    round.longestMs = stalls.longestMs();
    return round;
}

// This thread's CPU to parse the answer's bytes.
double bareDecodeMs(const std::string& wire) {
    const double before = threadCpuMs();
    quovex::GetItemsResponse response;
    if (!response.ParseFromString(wire)) {
        std::fprintf(stderr, "the answer did not parse\n");
        std::exit(1);
    }
    const double spent = threadCpuMs() - before;
    return spent;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const std::vector<int> sizes{20000, 100000, 200000};
    std::map<int, std::unique_ptr<Service>> services;
    for (const int size : sizes) {
        services[size] = std::make_unique<Service>(size);
    }
    const std::string wire = quovex::bench::sampleListing(100000, "demo").SerializeAsString();
    QTemporaryDir dir;

    std::map<int, std::vector<double>> listing, refresh, longest;
    std::vector<double> decode;
    for (int r = 0; r < rounds; ++r) {
        decode.push_back(bareDecodeMs(wire));
        for (const int size : sizes) {
            const Round round =
                listOnce(*services[size], dir.filePath(QStringLiteral("p%1.json").arg(size)));
            listing[size].push_back(round.listingMs);
            refresh[size].push_back(round.refreshMs);
            longest[size].push_back(round.longestMs);
        }
    }
    std::printf("%d interleaved rounds, medians of UI-thread CPU (1 ms heartbeat)\n", rounds);
    std::printf("bare decode of the 100,000 answer: %7.1f ms\n", median(decode));
    for (const int size : sizes) {
        std::printf("%6d items: listing %8.1f ms  refresh %8.1f ms  longest stretch %6.1f ms\n",
                    size, median(listing[size]), median(refresh[size]),
                    *std::max_element(longest[size].begin(), longest[size].end()));
    }
    std::printf("200,000 / 20,000: listing %.1fx, refresh %.1fx (goal <= 12x)\n",
                median(listing[200000]) / median(listing[20000]),
                median(refresh[200000]) / median(refresh[20000]));
    std::printf("100,000 listing / bare decode: %.2fx (goal <= 1.5x)\n",
                median(listing[100000]) / median(decode));
    return 0;
}
