// Expanding 100 items of 9 revisions against the fake asset service on
// loopback, against the sum of the bare calls the expansion makes.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <memory>

#include "tests/support/await_task.h"
#include "tests/support/clip_listing.h"

using namespace quovex::app;
using quovex::test::awaitTask;
using quovex::test::ClipTenant;

namespace {

// Items listed on the fake service, each named "shot" plus its index.
constexpr int kItems = 100;
// Size of each wave of fetchDetails calls; the next wave starts once the wave's last future is
// ready. With 100 ids that makes nine waves, the ninth holding ids 96 to 99.
constexpr int kPending = 12;

// Seven revisions of four artifacts, one of two and one of one: 30 clips from
// the newest eight and a load-more tile.
std::vector<ClipTenant::ItemSpec> items() {
    std::vector<ClipTenant::ItemSpec> list;
    for (int i = 0; i < kItems; ++i) {
        ClipTenant::ItemSpec item{.name = "shot" + std::to_string(i)};
        for (int r = 9; r >= 1; --r) {
            // Revisions go in newest first; r >= 3 gets four artifacts and smaller r gets r
            // artifacts, so revision 2 has two and revision 1 has one.
            item.revisions.push_back(ClipTenant::revision(r, r >= 3 ? 4 : r));
        }
        list.push_back(std::move(item));
    }
    return list;
}

void BM_ExpandHundredItems(benchmark::State& state) {
    quovex::test::ClipListing rig;
    rig.start(items());
    qsizetype tiles = 0;
    for (auto _ : state) {
        // The first page is loaded again each iteration, so the ids collected below come from the
        // listing's current tiles.
        awaitTask(rig.notifier().loadFirstPage(), std::chrono::seconds(60));
        QStringList ids;
        const PagedItemsState listed = rig.container->read(pagedItemsProvider);
        for (const MediaItem& tile : listed.mediaItems()) {
            ids.append(tile.id());
        }
        // The clock starts after the listing, so only the expansion waves go into the manual
        // iteration time.
        QElapsedTimer wall;
        wall.start();
        for (qsizetype first = 0; first < ids.size(); first += kPending) {
            QList<quovex::platform::SharedFuture<void>> wave;
            for (qsizetype i = first; i < std::min(ids.size(), first + kPending); ++i) {
                wave.append(quovex::platform::SharedFuture<void>::fromTask(
                    rig.notifier().fetchDetails(ids[i])));
            }
            // Only the last future of the wave is polled before the next wave begins.
            quovex::test::waitUntil([&] { return wave.last().isReady(); },
                                    std::chrono::seconds(60));
        }
        state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
        // Read after the expansion, so the count includes tiles the expanded details added.
        tiles = rig.container->read(pagedItemsProvider).mediaItems().size();
    }
    state.counters["tiles"] = double(tiles);
}
BENCHMARK(BM_ExpandHundredItems)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same 100 GetRevisions and 800 GetArtifacts calls, one after another,
// each timed alone; the iteration time is their sum.
void BM_SumOfBareCalls(benchmark::State& state) {
    quovex::test::ClipListing rig;
    rig.start(items());
    for (auto _ : state) {
        qint64 nanoseconds = 0;
        QElapsedTimer timer;
        for (int i = 0; i < kItems; ++i) {
            const std::string name = "shot" + std::to_string(i);
            timer.start();
            awaitTask(rig.client->getRevisions(QString::fromStdString(ClipTenant::itemQref(name))));
            nanoseconds += timer.nsecsElapsed();
            // Revisions 9 down to 2, the newest eight; with the one getRevisions call that makes
            // nine timed calls per item.
            for (int r = 9; r >= 2; --r) {
                timer.start();
                awaitTask(rig.client->getArtifacts(
                    QString::fromStdString(ClipTenant::revisionQref(name, r))));
                nanoseconds += timer.nsecsElapsed();
            }
        }
        state.SetIterationTime(double(nanoseconds) / 1e9);
    }
}
BENCHMARK(BM_SumOfBareCalls)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    // awaitTask and the client's calls run on this Qt application's event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
