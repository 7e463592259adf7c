// Filtering 10,000 tiles with three chips and two quick filters, as typing a
// chip does once per keystroke, and as a listing published in chunks of 200
// is filtered after every chunk.
#include <benchmark/benchmark.h>

#include "app/providers/media_filtering.h"

using namespace quovex::app;

namespace {

constexpr int kTiles = 10000;
constexpr qint64 kHour = 3600LL * 1000 * 1000;

const QStringList kSubjects{"a lighthouse at dusk", "a fox in the snow", "city streets at night",
                            "a mountain lake", "portrait of an old sailor"};
const QStringList kModels{"sdxl_base_1.0", "dreamshaper_8", "juggernaut_xl"};

// Tiles as an expanded listing holds them: clips with full generation
// parameters, a third of them videos, dated over the last two weeks; every
// ninth is a load-more tile.
QList<MediaItem> tiles(const DateTime& now) {
    QList<MediaItem> list;
    list.reserve(kTiles);
    for (int i = 0; list.size() < kTiles; ++i) {
        const QString item = "qref://studio/shots/sh" + QString::number(i / 8) + ".image";
        if (i % 9 == 8) {
            list.append(MediaItem::loadMoreSentinel(item + "?more=8", "image", item));
            continue;
        }
        const bool video = i % 3 == 0;
        const QString name = "clip_" + QString::number(i) + (video ? ".mp4" : ".png");
        const QString id = item + "?r=3&a=" + name;
        list.append(MediaItem(MediaItem::Fields{
            .id = id,
            .name = "Shot " + QString::number(i / 8),
            .artifactName = name,
            .type = video ? "mp4" : "png",
            .kind = "image",
            .revision = "v3",
            .tags = {"final", i % 4 == 0 ? "Approved" : "review"},
            .author = "ada",
            .date = now.addMicroseconds(-(i % 336) * kHour),
            .thumbColor = tileColorForId(id, false),
            .thumbnailPath = "https://cdn.example.com/renders/" + name,
            .qref = id,
            .location = "https://cdn.example.com/renders/" + name,
            .revisionQref = item + "?r=3",
            .metadata = ItemMetadata(ItemMetadata::Fields{
                .prompt = kSubjects[i % kSubjects.size()] +
                          ", volumetric fog, 35mm, highly detailed, cinematic lighting",
                .negativePrompt = "blurry, low quality, watermark",
                .model = kModels[i % kModels.size()],
                .loras = QStringList{"film_grain", "soft_light"},
                .seed = 1234567 + i,
                .steps = 30,
                .cfg = 7.5,
                .sampler = "dpmpp_2m",
                .resolution = "1024x768",
            }),
        }));
    }
    return list;
}

void BM_FilterThreeChipsTwoQuickFilters(benchmark::State& state) {
    const DateTime now = DateTime::now();
    const QList<MediaItem> listing = tiles(now);
    const MediaFilters filters{MediaFilterType::images, MediaFilterType::week};
    const QStringList chips{"Fog", "sdxl", "lighthouse"};
    qsizetype shown = 0;
    for (auto _ : state) {
        const QList<MediaItem> kept = filterMediaItems(listing, filters, chips, now);
        shown = kept.size();
        benchmark::DoNotOptimize(kept.constData());
    }
    state.counters["shown"] = double(shown);
    state.SetItemsProcessed(state.iterations() * kTiles);
}
BENCHMARK(BM_FilterThreeChipsTwoQuickFilters)->Unit(benchmark::kMillisecond);

// The whole listing published, filtered after each chunk: from scratch every
// time (range 0) or a chunk at a time (range 1).
void BM_FilterListingPublishedInChunks(benchmark::State& state) {
    constexpr int kChunk = 200;
    const bool growing = state.range(0) == 1;
    const DateTime now = DateTime::now();
    const QList<MediaItem> listing = tiles(now);
    // Each state shares the rows of the one before, as the listing publishes them.
    std::vector<GrowingList<MediaItem>> published;
    std::vector<QList<MediaItem>> whole;
    for (int end = kChunk; end <= kTiles; end += kChunk) {
        published.push_back((published.empty() ? GrowingList<MediaItem>() : published.back())
                                .appended(listing.mid(end - kChunk, kChunk)));
        whole.push_back(listing.mid(0, end));
    }
    const MediaFilters filters{MediaFilterType::images, MediaFilterType::week};
    const QStringList chips{"Fog", "sdxl", "lighthouse"};
    qsizetype shown = 0;
    for (auto _ : state) {
        GrowingMediaFilter filter;
        for (std::size_t k = 0; k < published.size(); ++k) {
            if (growing) {
                const GrowingList<MediaItem> kept =
                    filter.filter(published[k], filters, chips, now);
                shown = kept.size();
                benchmark::DoNotOptimize(kept);
            } else {
                const QList<MediaItem> kept = filterMediaItems(whole[k], filters, chips, now);
                shown = kept.size();
                benchmark::DoNotOptimize(kept.constData());
            }
        }
    }
    state.counters["shown"] = double(shown);
    state.counters["chunks"] = double(published.size());
}
BENCHMARK(BM_FilterListingPublishedInChunks)
    ->ArgName("growing")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
