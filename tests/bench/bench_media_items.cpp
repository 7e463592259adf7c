// Converting 10,000 listing rows to media items.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/providers/quovex_artifact_data.h"
#include "quovex.pb.h"

using namespace quovex::app;
namespace sdk = quovex::sdk;

namespace {

// Rows stop at exactly 10,000 even in the middle of an item. Each full item gives eight clip rows
// and one load-more row, which is nine rows. 1,111 items give 9,999 rows, so item 1111 adds only
// clip 0, reaching 10,000, and its load-more row is skipped.
constexpr int kRows = 10000;
constexpr int kClipsPerItem = 8;

// Works for any record with add_metadata, so the item and the revision both take their key/value
// pairs through it.
template <typename Record>
void addEntry(Record& record, const char* key, const std::string& value) {
    auto* entry = record.add_metadata();
    entry->set_key(key);
    entry->set_value(value);
}

// Items of eight clips each, one revision per item, generation parameters on
// the revision as the service sends them; every ninth row is a load-more row.
std::vector<QuovexArtifactData> listingRows() {
    std::vector<QuovexArtifactData> rows;
    rows.reserve(kRows);
    // The loop ends on the row count, not on itemIndex, so the number of items follows from
    // kClipsPerItem and the load-more rows.
    for (int itemIndex = 0; int(rows.size()) < kRows; ++itemIndex) {
        const std::string itemQref =
            "qref://studio/shots/sh" + std::to_string(itemIndex) + ".image";
        quovex::ItemResponse item;
        item.mutable_qref()->set_uri(itemQref);
        item.set_item_name("Shot " + std::to_string(itemIndex));
        item.set_kind("image");
        item.set_username("ada");
        item.set_created_at("2024-01-02T03:04:05.000Z");
        addEntry(item, "prompt", "an item prompt");

        quovex::RevisionResponse revision;
        revision.mutable_qref()->set_uri(itemQref + "?r=3");
        revision.mutable_item_qref()->set_uri(itemQref);
        revision.set_number(3);
        revision.add_tags("final");
        revision.add_tags("approved");
        revision.set_created_at("2024-05-01T13:45:07.250Z");
        addEntry(revision, "positive_prompt", "a lighthouse at dusk, volumetric fog, 35mm");
        addEntry(revision, "negative_prompt", "blurry, low quality");
        addEntry(revision, "checkpoint", "sdxl_base_1.0");
        addEntry(revision, "lora", "film_grain, soft_light , ");
        // The seed depends on itemIndex, so no two items carry the same metadata.
        addEntry(revision, "seed", std::to_string(1234567 + itemIndex));
        addEntry(revision, "steps", "30");
        addEntry(revision, "cfg_scale", "7.5");
        addEntry(revision, "sampler_name", "dpmpp_2m");
        addEntry(revision, "width", "1024");
        addEntry(revision, "height", "768");

        // Item and Revision are built once per item and shared by all of that item's clip rows and
        // its load-more row.
        const sdk::Item itemObject(item, nullptr);
        const sdk::Revision revisionObject(revision, nullptr);
        // The size check here lets the last item end early once kRows is reached.
        for (int clip = 0; clip < kClipsPerItem && int(rows.size()) < kRows; ++clip) {
            quovex::ArtifactResponse artifact;
            const std::string name = "clip_" + std::to_string(clip) + ".mp4";
            artifact.mutable_qref()->set_uri(itemQref + "?r=3&a=" + name);
            artifact.mutable_revision_qref()->set_uri(itemQref + "?r=3");
            artifact.set_name(name);
            artifact.set_location("https://cdn.example.com/renders/sh" + std::to_string(itemIndex) +
                                  "/" + name);
            rows.emplace_back(itemObject, revisionObject, sdk::Artifact(artifact, nullptr));
        }
        if (int(rows.size()) < kRows) {
            // A row with the item only: no revision, no artifact, and the trailing arguments true
            // and 1.
            rows.emplace_back(itemObject, std::nullopt, std::nullopt, true, 1);
        }
    }
    return rows;
}

void BM_ConvertRows(benchmark::State& state) {
    // The rows are built before the timed loop, so only the conversion is measured.
    const std::vector<QuovexArtifactData> rows = listingRows();
    for (auto _ : state) {
        std::vector<MediaItem> items;
        // Reserving up front keeps vector growth out of the time of each iteration.
        items.reserve(rows.size());
        for (const QuovexArtifactData& row : rows) {
            items.push_back(_mediaItemFromArtifactData(row));
        }
        // Keeps the converted items observable so the conversion loop is not dropped.
        benchmark::DoNotOptimize(items.data());
    }
    // Items per second counts converted rows: iterations times 10,000.
    state.SetItemsProcessed(state.iterations() * int64_t(rows.size()));
}
BENCHMARK(BM_ConvertRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
