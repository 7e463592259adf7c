// Costs of long lists of media items as the listing and the filters handle
// them: copying a list and filtering it into a new list.
#include <benchmark/benchmark.h>

#include <QList>

#include "app/models/media_item.h"

using namespace quovex::app;

namespace {

constexpr int kItems = 100000;

// Item i belongs to shot i / 8 and is clip i % 8, so eight consecutive items share one shot; for
// example, i = 13 gives sh1 and clip5. The type is png when i % 3 == 0 and mp4 otherwise. The date
// moves one second per item from a fixed millisecond value.
MediaItem makeItem(int i) {
    const QString id =
        QStringLiteral("qref://studio/shots/sh%1.image?r=3&a=clip%2").arg(i / 8).arg(i % 8);
    return MediaItem(MediaItem::Fields{
        .id = id,
        .name = QStringLiteral("Shot %1").arg(i / 8),
        .artifactName = QStringLiteral("clip%1.mp4").arg(i % 8),
        .type = i % 3 == 0 ? QStringLiteral("png") : QStringLiteral("mp4"),
        .kind = QStringLiteral("image"),
        .revision = QStringLiteral("3"),
        .tags = {QStringLiteral("final"), QStringLiteral("approved")},
        .author = QStringLiteral("ada"),
        .date = DateTime::fromMillisecondsSinceEpoch(1700000000000LL + i * 1000LL),
        .thumbColor = tileColorForId(id, false),
        .thumbnailPath = QStringLiteral("https://cdn.example/t/%1.jpg").arg(i),
        .qref = QStringLiteral("qref://studio/shots/sh%1.image").arg(i / 8),
        .location = QStringLiteral("https://cdn.example/a/%1.mp4").arg(i),
        .revisionQref = QStringLiteral("qref://studio/shots/sh%1.image?r=3").arg(i / 8),
        .deprecated = false,
        .metadata = ItemMetadata(ItemMetadata::Fields{
            .prompt = QStringLiteral("a lighthouse at dusk, volumetric fog, 35mm"),
            .negativePrompt = QStringLiteral("blurry, low quality"),
            .model = QStringLiteral("sdxl_base_1.0"),
            .loras = QStringList{QStringLiteral("film_grain"), QStringLiteral("soft_light")},
            .seed = 1234567 + i,
            .steps = 30,
            .cfg = 7.5,
            .sampler = QStringLiteral("dpmpp_2m"),
            .resolution = QStringLiteral("1024x768"),
        }),
    });
}

const QList<MediaItem>& items() {
    // The function-local static is built once, on the first call, so both benchmarks share the
    // same 100,000 items and their construction falls outside the timed loops.
    static const QList<MediaItem> list = [] {
        QList<MediaItem> made;
        // Reserving kItems up front means the list never regrows while it is filled.
        made.reserve(kItems);
        for (int i = 0; i < kItems; ++i) {
            made.append(makeItem(i));
        }
        return made;
    }();
    return list;
}

// A new list holding every item, as each published listing state does.
void BM_CopyHundredThousandItemsIntoANewList(benchmark::State& state) {
    const QList<MediaItem>& source = items();
    for (auto _ : state) {
        QList<MediaItem> copy;
        // The reserve leaves appending the items as the only cost the loop measures, with no
        // reallocation.
        copy.reserve(source.size());
        for (const MediaItem& item : source) {
            copy.append(item);
        }
        // Passing the data pointer keeps the copy from being optimized away.
        benchmark::DoNotOptimize(copy.data());
    }
    // Reports items per second over all iterations, with 100,000 items per iteration.
    state.SetItemsProcessed(state.iterations() * kItems);
}

// The kind filter of the grid: the videos of 100,000 items, into a new list.
void BM_FilterHundredThousandItemsIntoANewList(benchmark::State& state) {
    const QList<MediaItem>& source = items();
    for (auto _ : state) {
        // Unlike the copy, `kept` is not reserved, so its regrowth counts in the timing.
        QList<MediaItem> kept;
        for (const MediaItem& item : source) {
            // Load-more sentinels are kept whatever their kind, as well as every item that isVideo
            // accepts.
            if (item.isLoadMoreSentinel() || item.isVideo()) {
                kept.append(item);
            }
        }
        benchmark::DoNotOptimize(kept.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

}  // namespace

BENCHMARK(BM_CopyHundredThousandItemsIntoANewList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterHundredThousandItemsIntoANewList)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
