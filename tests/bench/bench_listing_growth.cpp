// How the grid's listing grows with its size: UI-thread CPU of a listing of
// 20,000, 100,000 and 200,000 items (the project chosen, until the last chunk
// is in the grid) and of its unchanged refresh, through the real providers
// and the grid over the fake service; beside them the bare decode of the
// 100,000 answer (its bytes parsed on this thread) and the longest stretch of
// the UI thread. A 1 ms heartbeat runs throughout, so the thread idles
// between its work; the sizes are interleaved round by round. Built with the
// application's allocator where it is installed; the first line says which.
//
//   bench_listing_growth [rounds [sizes]]   (default 5 rounds of 20000,100000,200000; medians)
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <grpcpp/client_context.h>
#include <grpcpp/create_channel.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/providers/auth_providers.h"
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
    double listingWallMs = 0;
    double refreshMs = 0;
    double longestMs = 0;
};

// The UI thread's CPU until the grid holds all `count` tiles of a listing
// that `start` begins, and a few turns more for the last rebuild.
double uiCpuUntilListed(test::BenchListing& listing, int count, const std::function<void()>& start,
                        double* wallMs = nullptr) {
    bool began = false;
    bool done = false;
    auto watch = listing.container.listen(
        app::pagedItemsProvider, [&](const auto&, const app::PagedItemsState& next) {
            began = began || next.isLoading();
            done = began && !next.isLoading() && next.items().size() >= count;
        });
    const double before = threadCpuMs();
    QElapsedTimer wall;
    wall.start();
    start();
    test::waitUntil([&] { return done; }, std::chrono::seconds(300));
    if (wallMs) {
        *wallMs = double(wall.nsecsElapsed()) / 1e6;
    }
    for (int k = 0; k < 3; ++k) {
        platform::processPendingEvents();
    }
    return threadCpuMs() - before;
}

Round listOnce(Service& service, const QString& preferences) {
    // Signed in, so that the grid shows the tiles.
    test::BenchListing listing(service.fake, preferences,
                               {app::canBrowseProvider.overrideWithValue(true)});
    test::waitUntil([&] { return listing.container.read(app::projectsProvider).hasValue(); });
    app::MediaGrid grid(listing.container);
    grid.resize(1280, 800);
    grid.show();
    platform::processPendingEvents();
    Round round;
    bench::StallMeter stalls;
    round.listingMs = uiCpuUntilListed(
        listing, service.items,
        [&] {
            listing.container.read(app::selectedProjectNameProvider.notifier())
                .setState(QStringLiteral("demo"));
        },
        &round.listingWallMs);
    round.refreshMs = uiCpuUntilListed(listing, service.items, [&] {
        listing.container.read(app::quovexRefreshTriggerProvider.notifier()).update([](int n) {
            return n + 1;
        });
    });
    round.longestMs = stalls.longestMs();
    return round;
}

// The wall time of the bare call: ItemSearch over the channel and its answer parsed.
double bareCallMs(Service& service) {
    grpc::ChannelArguments arguments;
    arguments.SetMaxReceiveMessageSize(-1);
    auto stub = quovex::QuovexService::NewStub(grpc::CreateCustomChannel(
        (service.fake.host() + ":" + QString::number(service.fake.port())).toStdString(),
        grpc::InsecureChannelCredentials(), arguments));
    QElapsedTimer wall;
    wall.start();
    grpc::ClientContext context;
    quovex::ItemSearchRequest request;
    request.set_context_filter("demo");
    quovex::GetItemsResponse response;
    const grpc::Status status = stub->ItemSearch(&context, request, &response);
    if (!status.ok() || response.items_size() != service.items) {
        std::fprintf(stderr, "the bare call failed: %s\n", status.error_message().c_str());
        std::exit(1);
    }
    return double(wall.nsecsElapsed()) / 1e6;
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
    std::vector<int> sizes{20000, 100000, 200000};
    if (argc > 2) {
        // Only these sizes (a profile of one of them); 100,000 stays for the bare call.
        sizes.clear();
        for (const QString& size : QString(argv[2]).split(u',')) {
            sizes.push_back(size.toInt());
        }
    }
    std::map<int, std::unique_ptr<Service>> services;
    for (const int size : {100000}) {
        services[size] = std::make_unique<Service>(size);
    }
    for (const int size : sizes) {
        if (!services.count(size)) {
            services[size] = std::make_unique<Service>(size);
        }
    }
    const std::string wire = quovex::bench::sampleListing(100000, "demo").SerializeAsString();
    QTemporaryDir dir;

    std::map<int, std::vector<double>> listing, refresh, longest;
    std::vector<double> decode, call;
    std::map<int, std::vector<double>> listingWall;
    for (int r = 0; r < rounds; ++r) {
        decode.push_back(bareDecodeMs(wire));
        call.push_back(bareCallMs(*services[100000]));
        for (const int size : sizes) {
            const Round round =
                listOnce(*services[size], dir.filePath(QStringLiteral("p%1.json").arg(size)));
            listing[size].push_back(round.listingMs);
            listingWall[size].push_back(round.listingWallMs);
            refresh[size].push_back(round.refreshMs);
            longest[size].push_back(round.longestMs);
        }
    }
    std::printf("allocator: %s\n", dlsym(RTLD_DEFAULT, "mi_version") ? "mimalloc" : "glibc");
    std::printf("%d interleaved rounds, medians of UI-thread CPU (1 ms heartbeat)\n", rounds);
    std::printf("bare decode of the 100,000 answer: %7.1f ms CPU; bare call and decode %7.1f ms\n",
                median(decode), median(call));
    for (const int size : sizes) {
        std::printf(
            "%6d items: listing %8.1f ms (wall %8.1f ms)  refresh %8.1f ms  longest "
            "stretch %6.1f ms\n",
            size, median(listing[size]), median(listingWall[size]), median(refresh[size]),
            *std::max_element(longest[size].begin(), longest[size].end()));
    }
    if (listing.count(200000) == 0 || listing.count(20000) == 0 || listing.count(100000) == 0) {
        return 0;
    }
    std::printf("200,000 / 20,000: listing %.1fx, refresh %.1fx (goal <= 12x)\n",
                median(listing[200000]) / median(listing[20000]),
                median(refresh[200000]) / median(refresh[20000]));
    std::printf(
        "100,000 listing / bare decode: UI CPU %.2fx, wall against the bare call %.2fx "
        "(goal <= 1.5x)\n",
        median(listing[100000]) / median(decode), median(listingWall[100000]) / median(call));
    return 0;
}
