// Cost of one space listing: an ItemSearch answer of 10,000 items decoded
// from its wire bytes and copied into Item objects (qrefs validated, texts
// converted, metadata copied in order). Read "items_per_second" and
// "bytes_per_item"; the decode-only and copy-only runs split the cost.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "quovex/quovex_client.h"

namespace {

constexpr int kItemCount = 10000;

std::string padded(int value, int width) {
    std::string text = std::to_string(value);
    return std::string(width > int(text.size()) ? width - text.size() : 0, '0') + text;
}

// Shaped like a real listing: nested spaces, a few metadata entries with a
// generation prompt, ISO times.
quovex::GetItemsResponse listing() {
    quovex::GetItemsResponse response;
    for (int i = 0; i < kItemCount; ++i) {
        quovex::ItemResponse* item = response.add_items();
        const std::string name = "shot_" + padded(i, 5);
        const std::string kind = i % 3 == 0 ? "video" : "image";
        item->mutable_qref()->set_uri("qref://studio-" + std::to_string(i % 7) + "/episode_" +
                                      padded(i % 40, 2) + "/seq-" + padded(i % 300, 3) + "/" +
                                      name + "." + kind);
        item->set_name(name + "." + kind);
        item->set_item_name(name);
        item->set_kind(kind);
        item->set_created_at("2024-05-" + padded(1 + i % 28, 2) + "T10:" + padded(i % 60, 2) +
                             ":00.000Z");
        item->set_modified_at("2024-06-01T08:00:00.000Z");
        item->set_author("artist" + std::to_string(i % 25) + "@studio.example");
        auto addMetadata = [item](const std::string& key, const std::string& value) {
            quovex::ItemResponse::MetadataEntry* entry = item->add_metadata();
            entry->set_key(key);
            entry->set_value(value);
        };
        addMetadata("prompt", "A wide shot of a harbour at dusk, lanterns on the water, take " +
                                  std::to_string(i));
        addMetadata("model", "gen-" + std::to_string(i % 4));
        addMetadata("width", "1920");
        addMetadata("height", "1080");
        item->set_deprecated(i % 50 == 0);
        item->set_username("artist" + std::to_string(i % 25));
    }
    response.mutable_pagination()->set_next_cursor("");
    response.mutable_pagination()->set_total_count(kItemCount);
    return response;
}

const std::string& wireBytes() {
    static const std::string bytes = listing().SerializeAsString();
    return bytes;
}

const std::shared_ptr<quovex::sdk::QuovexClient>& client() {
    // Opens no connection: the objects only carry it.
    static const auto shared =
        std::make_shared<quovex::sdk::QuovexClient>("127.0.0.1", 50051, false);
    return shared;
}

void report(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kItemCount);
    state.SetBytesProcessed(state.iterations() * int64_t(wireBytes().size()));
    state.counters["bytes_per_item"] = double(wireBytes().size()) / kItemCount;
}

void BM_decodeAndCopyItems(benchmark::State& state) {
    const std::string& bytes = wireBytes();
    for (auto _ : state) {
        quovex::GetItemsResponse response;
        response.ParseFromString(bytes);
        std::vector<quovex::sdk::Item> items =
            quovex::sdk::detail::toObjects<quovex::sdk::Item>(response.items(), client());
        benchmark::DoNotOptimize(items.data());
    }
    report(state);
}
BENCHMARK(BM_decodeAndCopyItems)->Unit(benchmark::kMillisecond);

void BM_decodeOnly(benchmark::State& state) {
    const std::string& bytes = wireBytes();
    for (auto _ : state) {
        quovex::GetItemsResponse response;
        response.ParseFromString(bytes);
        benchmark::DoNotOptimize(response.items_size());
    }
    report(state);
}
BENCHMARK(BM_decodeOnly)->Unit(benchmark::kMillisecond);

void BM_copyOnly(benchmark::State& state) {
    quovex::GetItemsResponse response;
    response.ParseFromString(wireBytes());
    for (auto _ : state) {
        std::vector<quovex::sdk::Item> items =
            quovex::sdk::detail::toObjects<quovex::sdk::Item>(response.items(), client());
        benchmark::DoNotOptimize(items.data());
    }
    report(state);
}
BENCHMARK(BM_copyOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
