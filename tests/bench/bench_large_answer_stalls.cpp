// The UI thread while large answers other than the listing arrive: the
// longest stretch between two ticks of a 1 ms heartbeat, beside an idle event
// loop, for an item's 4 revisions with a 5 MB prompt each (list mode), chips
// added over a listing of such items and over one of 100,000 items (grid and
// list mode), the preview of an item whose revision has 10,000 artifacts, and
// 100,000 edges, awaited or given up while they arrive. Served by the fake
// asset service on loopback.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "app/providers/client_provider.h"
#include "app/providers/list_view_details_providers.h"
#include "app/providers/list_view_items_provider.h"
#include "app/providers/paged_items_provider.h"
#include "app/providers/projects_provider.h"
#include "app/providers/search_providers.h"
#include "app/providers/selection_providers.h"
#include "app/providers/store_providers.h"
#include "platform/prefs/in_memory_secure_store.h"
#include "platform/prefs/preference_store.h"
#include "quovex/quovex_client.h"
#include "tests/bench/bench_listing_window.h"
#include "tests/bench/bench_sdk_sample_listing.h"
#include "tests/bench/stall_meter.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_asset_service.h"

using namespace quovex;
using namespace quovex::platform::state;

namespace {

// Size of each large prompt: 5 << 20 = 5,242,880 bytes.
constexpr int kPromptBytes = 5 << 20;
// The one item that the revision, artifact and edge answers refer to; its revisions append "?r=N"
// and its artifacts "&a=name".
const std::string kItem = "qref://demo/shots/harbour.image";

// A prompt of `bytes` words, different for each `seed`.
std::string largePrompt(int seed, int bytes = kPromptBytes) {
    // The seed sits inside the repeated word, so prompts for different seeds differ throughout,
    // and of the seeds used here only seed 3's contains "Lantern3". Whole words are appended until
    // the size reaches `bytes`, overshooting by less than one word. Seed 3's 26-byte word gives
    // 201,650 words, or 5,242,900 bytes, which fits within the reserved bytes + word.size(), so
    // the string never reallocates.
    const std::string word = "Lantern" + std::to_string(seed) + " harbour at dusk, ";
    std::string prompt;
    prompt.reserve(std::size_t(bytes) + word.size());
    while (int(prompt.size()) < bytes) {
        prompt += word;
    }
    return prompt;
}

// Sets the project answer to the single project "demo", under which every other answer's URI
// lives.
void serveProjects(test::FakeAssetService& service) {
    quovex::GetProjectsResponse projects;
    projects.add_projects()->set_name("demo");
    service.setResponse<quovex::GetProjectsRequest>(projects);
}

// `count` items of the project "demo", each with a 5 MB prompt.
void serveItemsWithLargePrompts(test::FakeAssetService& service, int count) {
    // Items shot0 to shot(count-1), each carrying a prompt seeded by its index as a "prompt"
    // metadata entry; with count 0 the answer holds no items.
    quovex::GetItemsResponse items;
    for (int i = 0; i < count; ++i) {
        quovex::ItemResponse* item = items.add_items();
        const std::string name = "shot" + std::to_string(i);
        item->mutable_qref()->set_uri("qref://demo/shots/" + name + ".image");
        item->set_name(name + ".image");
        item->set_item_name(name);
        item->set_kind("image");
        item->set_created_at("2024-05-01T10:00:00.000Z");
        auto* prompt = item->add_metadata();
        prompt->set_key("prompt");
        prompt->set_value(largePrompt(i));
    }
    service.setResponse<quovex::ItemSearchRequest>(items);
}

void serveRevisionsWithLargePrompts(test::FakeAssetService& service, int count) {
    // Revisions 1 to count of kItem, where the URI and the number agree; each prompt is seeded by
    // the number, so no two revisions share one.
    quovex::GetRevisionsResponse revisions;
    for (int number = 1; number <= count; ++number) {
        quovex::RevisionResponse* revision = revisions.add_revisions();
        revision->mutable_qref()->set_uri(kItem + "?r=" + std::to_string(number));
        revision->mutable_item_qref()->set_uri(kItem);
        revision->set_number(number);
        auto* prompt = revision->add_metadata();
        prompt->set_key("prompt");
        prompt->set_value(largePrompt(number));
    }
    service.setResponse<quovex::GetRevisionsRequest>(revisions);
}

void serveManyArtifacts(test::FakeAssetService& service, int count) {
    // A single revision r=1 of kItem, with `count` artifacts under it, each named frame-i.png with
    // its own URI and location and one width entry.
    quovex::GetRevisionsResponse revisions;
    quovex::RevisionResponse* revision = revisions.add_revisions();
    revision->mutable_qref()->set_uri(kItem + "?r=1");
    revision->mutable_item_qref()->set_uri(kItem);
    revision->set_number(1);
    service.setResponse<quovex::GetRevisionsRequest>(revisions);
    quovex::GetArtifactsResponse artifacts;
    for (int i = 0; i < count; ++i) {
        quovex::ArtifactResponse* artifact = artifacts.add_artifacts();
        const std::string name = "frame-" + std::to_string(i) + ".png";
        artifact->mutable_qref()->set_uri(kItem + "?r=1&a=" + name);
        artifact->mutable_revision_qref()->set_uri(kItem + "?r=1");
        artifact->mutable_item_qref()->set_uri(kItem);
        artifact->set_location("https://cdn.example/demo/" + name);
        artifact->set_created_at("2024-05-01T10:00:00.000Z");
        auto* width = artifact->add_metadata();
        width->set_key("width");
        width->set_value("1920");
    }
    service.setResponse<quovex::GetArtifactsRequest>(artifacts);
}

void serveManyEdges(test::FakeAssetService& service, int count) {
    // `count` edges of one type, from distinct source revisions s0 to s(count-1) into revision 1
    // of kItem.
    quovex::GetEdgesResponse edges;
    for (int i = 0; i < count; ++i) {
        quovex::Edge* edge = edges.add_edges();
        edge->mutable_source_qref()->set_uri("qref://demo/shots/s" + std::to_string(i) +
                                             ".image?r=1");
        edge->mutable_target_qref()->set_uri(kItem + "?r=1");
        edge->set_edge_type("derived_from");
        edge->set_created_at("2024-05-01T10:00:00.000Z");
        edge->set_author("artist@studio.example");
    }
    service.setResponse<quovex::GetEdgesRequest>(edges);
}

// Runs the event loop under a heartbeat from `start` (called once the
// heartbeat beats) until `done` is called, then `afterMs` longer.
void measure(benchmark::State& bench, const std::function<void(std::function<void()> done)>& start,
             int afterMs = 200) {
    // The clock starts before the meter and the loop, so the manual iteration time covers the 50
    // ms lead, the wait for `done` and the `afterMs` tail. The idle case comes to about 50 + 2,000
    // + 200 = 2,250 ms.
    QElapsedTimer elapsed;
    elapsed.start();
    bench::StallMeter meter;
    QEventLoop loop;
    // `finished` makes `done` idempotent: only its first call schedules the quit, and later calls
    // are ignored.
    bool finished = false;
    // Both timers take the loop as context, so any that have not fired are dropped when the loop
    // is destroyed at the end of this function.
    QTimer::singleShot(50, &loop, [&] {
        start([&] {
            if (!finished) {
                finished = true;
                QTimer::singleShot(afterMs, &loop, &QEventLoop::quit);
            }
        });
    });
    // A cap of two minutes: if `done` never comes, the loop quits here, `finished` stays false and
    // the run is reported as an error.
    QTimer::singleShot(120'000, &loop, &QEventLoop::quit);
    loop.exec();
    bench.SetIterationTime(elapsed.nsecsElapsed() / 1e9);
    bench.counters["longestStallMs"] = meter.longestMs();
    bench.counters["longestBusyMs"] = meter.longestBusyMs();
    bench.counters["stallsOver50ms"] = meter.stallsOver50Ms();
    if (!finished) {
        bench.SkipWithError("never finished");
    }
}

// The list mode's revisions of an item: 4 revisions with a 5 MB prompt each.
void BM_RevisionsWithLargePrompts(benchmark::State& bench) {
    // The service and its answers outlive the iterations; each iteration builds a fresh listing
    // window over a new temporary directory.
    test::FakeAssetService service;
    serveProjects(service);
    serveRevisionsWithLargePrompts(service, 4);
    for (auto _ : bench) {
        QTemporaryDir dir;
        test::BenchListing window(service, dir.filePath("p.json"));
        std::optional<ProviderSubscription> watch;
        int revisions = 0;
        // The subscription is made inside `start`, so the request begins under the heartbeat. It
        // is kept in `watch` until the iteration ends, so the listener stays attached.
        measure(bench, [&](std::function<void()> done) {
            watch.emplace(
                window.container.listen(app::itemRevisionsProvider(QString::fromStdString(kItem)),
                                        [&revisions, done](const auto&, const auto& next) {
                                            // Loading states are skipped; the first settled value
                                            // calls done, and any later call of done is ignored.
                                            if (!next.isLoading() && next.hasValue()) {
                                                revisions = int(next.valueOrNull()->size());
                                                done();
                                            }
                                        }));
        });
        bench.counters["revisions"] = revisions;
    }
}
// Manual time makes the reported time the wall clock that measure sets, in place of the loop's own
// timing.
BENCHMARK(BM_RevisionsWithLargePrompts)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The list mode's pane showing one revision with a 5 MB prompt.
void BM_RevisionWithALargePrompt(benchmark::State& bench) {
    test::FakeAssetService service;
    serveProjects(service);
    quovex::RevisionResponse revision;
    revision.mutable_qref()->set_uri(kItem + "?r=1");
    revision.mutable_item_qref()->set_uri(kItem);
    revision.set_number(1);
    auto* prompt = revision.add_metadata();
    prompt->set_key("prompt");
    prompt->set_value(largePrompt(1));
    // One revision answer for a qref lookup, with a single 5 MB prompt.
    service.setResponse<quovex::QrefRequest>(revision);
    for (auto _ : bench) {
        QTemporaryDir dir;
        test::BenchListing window(service, dir.filePath("p.json"));
        std::optional<ProviderSubscription> watch;
        bool found = false;
        measure(bench, [&](std::function<void()> done) {
            watch.emplace(window.container.listen(
                app::revisionDetailProvider(QString::fromStdString(kItem + "?r=1")),
                [&found, done](const auto&, const auto& next) {
                    if (!next.isLoading() && next.hasValue()) {
                        // The value is itself optional: found is true only when the lookup yielded
                        // a revision.
                        found = next.valueOrNull()->has_value();
                        done();
                    }
                }));
        });
        bench.counters["found"] = found;
    }
}
BENCHMARK(BM_RevisionWithALargePrompt)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Adds `typed` as chips one after another, each once the list mode and the
// grid have both shown what it leaves, under the heartbeat.
void addChipsOneByOne(benchmark::State& bench, test::BenchListing& window,
                      const QStringList& typed) {
    // Listens to both the list and the grid, and adds the next chip only once both have shown
    // results for the chips the chip provider holds now.
    ProviderContainer& c = window.container;
    std::function<void()> next;
    // -1 marks that the list or the grid never reported.
    int shown = -1;
    int tilesShown = -1;
    QStringList listedFor;
    QStringList tiledFor;
    // `next` is empty before measuring starts and after the last chip, so answers arriving then do
    // not advance the sequence. The call is deferred through the event loop instead of being made
    // inside a listener.
    const auto bothShown = [&] {
        if (next && listedFor == c.read(app::searchChipsProvider) && listedFor == tiledFor) {
            QTimer::singleShot(0, next);
        }
    };
    auto listed = c.listen(app::itemsListProvider, [&](const auto&, const auto& now) {
        if (!now.isLoading() && now.hasValue()) {
            shown = int(now.valueOrNull()->size());
            listedFor = c.read(app::searchChipsProvider);
            bothShown();
        }
    });
    // The grid's items are read on every change, with no loading state to skip.
    auto tiles = c.listen(app::quovexMediaItemsProvider, [&](const auto&, const auto& now) {
        tilesShown = int(now.size());
        tiledFor = c.read(app::searchChipsProvider);
        bothShown();
    });
    measure(bench, [&](std::function<void()> done) {
        // `next` captures itself by reference. It reads the current chips and appends
        // typed[chips.size()], which assumes the chips start empty so the index lines up. With
        // four typed entries it adds one per round, and on its fifth call it finds four chips,
        // clears itself and calls done.
        next = [&c, &typed, &next, done] {
            QStringList chips = c.read(app::searchChipsProvider);
            if (chips.size() == typed.size()) {
                next = nullptr;
                done();
                return;
            }
            chips.append(typed[chips.size()]);
            c.read(app::searchChipsProvider.notifier()).setState(chips);
        };
        // The first chip is set directly; later ones follow from bothShown.
        next();
    });
    // The counts shown for the last chip.
    bench.counters["shownLast"] = shown;
    bench.counters["tilesLast"] = tilesShown;
}

// Chips added one after another over 4 items with a 5 MB prompt each.
void BM_ChipsOverLargePrompts(benchmark::State& bench) {
    test::FakeAssetService service;
    serveProjects(service);
    serveItemsWithLargePrompts(service, 4);
    for (auto _ : bench) {
        QTemporaryDir dir;
        test::BenchListing window(service, dir.filePath("p.json"));
        window.choose(4);
        addChipsOneByOne(bench, window, {"harbour", "dusk", "lantern3", "nothing matches"});
    }
}
BENCHMARK(BM_ChipsOverLargePrompts)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same over a listing of 100,000 items: the first two chips leave every
// item, the third about one in nine, the last none (the items hidden are
// asked for their clips meanwhile, which the service does not have).
void BM_ChipsOverALargeListing(benchmark::State& bench) {
    constexpr int kItems = 100'000;
    test::FakeAssetService service;
    serveProjects(service);
    service.setResponse<quovex::ItemSearchRequest>(bench::sampleListing(kItems, "demo"));
    for (auto _ : bench) {
        QTemporaryDir dir;
        test::BenchListing window(service, dir.filePath("p.json"));
        window.choose(kItems);
        addChipsOneByOne(bench, window, {"harbour", "dusk", "take 1", "nothing matches"});
    }
}
BENCHMARK(BM_ChipsOverALargeListing)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The viewer's preview of an item whose newest revision has 10,000 artifacts.
void BM_PreviewOfManyArtifacts(benchmark::State& bench) {
    test::FakeAssetService service;
    serveProjects(service);
    serveItemsWithLargePrompts(service, 0);
    serveManyArtifacts(service, 10'000);
    quovex::GetItemsResponse items;
    quovex::ItemResponse* item = items.add_items();
    item->mutable_qref()->set_uri(kItem);
    item->set_name("harbour.image");
    item->set_item_name("harbour");
    item->set_kind("image");
    // Items are then answered with the single item kItem, whose revision carries the 10,000
    // artifacts.
    service.setResponse<quovex::ItemSearchRequest>(items);
    for (auto _ : bench) {
        QTemporaryDir dir;
        test::BenchListing window(service, dir.filePath("p.json"));
        window.choose(1);
        app::PagedItemsNotifier& notifier =
            window.container.read(app::pagedItemsProvider.notifier());
        // The tile previewed is the first one the paged items hold after choose(1).
        const app::MediaItem tile = window.container.read(app::pagedItemsProvider).mediaItems()[0];
        std::optional<QCoro::Task<void>> running;
        bool found = false;
        measure(bench, [&](std::function<void()> done) {
            // The coroutine is a capture-less lambda that takes its inputs as parameters, which
            // are kept in the coroutine frame. Captures would live in the lambda temporary, which
            // is gone once this statement ends while the task still runs. `running` keeps the task
            // alive until the iteration ends.
            running.emplace([](app::PagedItemsNotifier& n, app::MediaItem t, bool& found,
                               std::function<void()> done) -> QCoro::Task<void> {
                found = (co_await n.fetchPreviewForItem(t)).has_value();
                done();
            }(notifier, tile, found, done));
        });
        bench.counters["previewFound"] = found;
    }
}
BENCHMARK(BM_PreviewOfManyArtifacts)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// 100,000 edges awaited (arg 0), or given up (the call's stop requested) as
// soon as the service has answered (arg 1), while the answer is on its way.
void BM_ManyEdges(benchmark::State& bench) {
    // Arg 1 gives the call up once the service has seen it; arg 0 awaits all 100,000 edges.
    const bool givenUp = bench.range(0) == 1;
    test::FakeAssetService service;
    serveManyEdges(service, 100'000);
    // One client serves every iteration.
    auto client = std::make_shared<sdk::QuovexClient>(service.host(), service.port(), false);
    for (auto _ : bench) {
        // Cleared so that the poll below sees only this iteration's GetEdges call.
        service.clearRecordings();
        std::stop_source caller;
        std::optional<QCoro::Task<void>> running;
        // -1 remains if the coroutine never finished; a GrpcError, whatever its cause, counts as 0
        // edges.
        int edges = -1;
        // Declared outside the start lambda so it keeps polling after that lambda returns, for as
        // long as the iteration lasts.
        QTimer poll;
        measure(bench, [&](std::function<void()> done) {
            running.emplace([](std::shared_ptr<sdk::QuovexClient> c, std::stop_token stop,
                               int& edges, std::function<void()> done) -> QCoro::Task<void> {
                try {
                    edges =
                        (co_await c->getEdges(QString::fromStdString(kItem), stop)).edges_size();
                } catch (const sdk::GrpcError&) {
                    edges = 0;
                }
                done();
            }(client, caller.get_token(), edges, done));
            if (givenUp) {
                // Every millisecond the timer checks whether the service has recorded the GetEdges
                // call. On the first hit it stops itself and requests stop once, while the answer
                // is still on its way.
                QObject::connect(&poll, &QTimer::timeout, [&] {
                    if (!service.calls("GetEdges").empty()) {
                        poll.stop();
                        caller.request_stop();
                    }
                });
                poll.start(1);
            }
        });
        bench.counters["edges"] = edges;
    }
}
BENCHMARK(BM_ManyEdges)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_IdleEventLoop(benchmark::State& bench) {
    for (auto _ : bench) {
        // The baseline: nothing but the heartbeat runs during the 2 s before done, so its stalls
        // are what the event loop shows on its own.
        measure(bench, [](std::function<void()> done) { QTimer::singleShot(2'000, done); });
    }
}
BENCHMARK(BM_IdleEventLoop)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // QApplication is created before any benchmark runs, since each one starts timers and event
    // loops that need it.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
