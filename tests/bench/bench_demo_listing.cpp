// The listing of the demo's 10,000-item space (nimbus-lab/bulk, with the rest
// of the project around it) as the application fetches it when the project is
// chosen: one ItemSearch answer over loopback, decoded into items. This is the
// bare round trip the application's listing is compared with. Also the start
// of the demo service: reading that tenant.
//
// Needs the tenant of `scripts/demo --items 10000` (or QUOVEX_DEMO_TENANT).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <memory>

#include "quovex/quovex_client.h"
#include "tests/support/await_task.h"
#include "tools/demo_service/demo_asset_service.h"
#include "tools/demo_service/tenant_file.h"

using namespace quovex;

namespace {

const QString kProject = QStringLiteral("nimbus-lab");

QString tenantPath() {
    const QString configured = qEnvironmentVariable("QUOVEX_DEMO_TENANT");
    return configured.isEmpty()
               ? QStringLiteral(QUOVEX_SOURCE_DIR "/demo-data/tenant-items-10000/tenant.json")
               : configured;
}

demo::MediaRoots media() {
    return {QStringLiteral("http://127.0.0.1:9/media"),
            QFileInfo(tenantPath()).absolutePath() + QStringLiteral("/media")};
}

bool haveTenant(benchmark::State& state) {
    if (QFileInfo::exists(tenantPath())) {
        return true;
    }
    state.SkipWithError("no tenant: run scripts/demo --items 10000 or set QUOVEX_DEMO_TENANT");
    return false;
}

void BM_TenantFileLoad(benchmark::State& state) {
    if (!haveTenant(state)) {
        return;
    }
    std::size_t items = 0;
    for (auto _ : state) {
        items = demo::loadTenantFile(tenantPath(), media()).items().size();
    }
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_TenantFileLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

QCoro::Task<std::size_t> listAndDecode(std::shared_ptr<sdk::QuovexClient> client) {
    const auto answer = co_await client->itemSearch(kProject, "", "");
    std::vector<sdk::Item> items;
    items.reserve(answer.items.size());
    for (const auto& record : answer.items) {
        items.emplace_back(record, client);
    }
    co_return items.size();
}

void BM_ItemSearchRoundTripAndDecode(benchmark::State& state) {
    if (!haveTenant(state)) {
        return;
    }
    demo::DemoAssetService service(demo::loadTenantFile(tenantPath(), media()));
    auto client = std::make_shared<sdk::QuovexClient>(QStringLiteral("127.0.0.1"), service.port(),
                                                      false, QStringLiteral("demo"), QString());
    // The answer's size on the wire, for the memory comparison.
    quovex::ItemSearchRequest request;
    request.set_context_filter(kProject.toStdString());
    quovex::GetItemsResponse response;
    demo::DemoTenant tenant = demo::loadTenantFile(tenantPath(), media());
    static_cast<void>(tenant.itemSearch(request, &response));

    std::size_t items = 0;
    for (auto _ : state) {
        items = test::awaitTask(listAndDecode(client), std::chrono::seconds(60));
    }
    state.counters["items"] = static_cast<double>(items);
    state.counters["wire_MB"] = static_cast<double>(response.ByteSizeLong()) / 1e6;
}
BENCHMARK(BM_ItemSearchRoundTripAndDecode)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
