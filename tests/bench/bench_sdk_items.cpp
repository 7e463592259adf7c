// Cost of one space listing: an ItemSearch answer of 10,000 items decoded
// from its wire bytes and copied into Item objects (qrefs validated, texts
// converted, metadata copied in order). Read "items_per_second" and
// "bytes_per_item"; the decode-only and copy-only runs split the cost.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "quovex/quovex_client.h"
#include "tests/bench/bench_sdk_sample_listing.h"

namespace {

constexpr int kItemCount = 10000;

const std::string& wireBytes() {
    static const std::string bytes = quovex::bench::sampleListing(kItemCount).SerializeAsString();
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
