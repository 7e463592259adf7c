// The window over the demo service's 10,000-item space (nimbus-lab/bulk inside
// the project nimbus-lab), with quovex-demo-service in a process of its own:
//
// - BM_ListingMemory: the application's memory while it lists the project,
//   against the size of the ItemSearch answer on the wire (first, so that no
//   earlier run of this process has left memory behind); /100000 the same
//   over a 100,000-item space (QUOVEX_DEMO_HUGE_TENANT, made by
//   generate_tenant.py --items 100000; skipped without it).
// - BM_ListingTenTimes: the project listed ten times in a row, another
//   project chosen in between: how much the peak grew after the first, and
//   the last round's own peak.
// - BM_ChooseProjectInHeader: from choosing the project in the header to the
//   first tiles painted and to the whole listing published, against the bare
//   ItemSearch round trip plus decode of the same answer, in the same run.
// - BM_ListingLayers: the time each layer of that listing takes on the UI
//   thread and the heap it holds: the answer (round trip and parse), the
//   SDK's items, releasing the answer, the listing's rows and tiles.
// - BM_DemoColdStart: the demo's application (QUOVEX_DEMO_SNAPSHOT) started
//   against the running services of the sample tenant, to its first painted
//   tiles and to its screenshot.
//
// Needs the tenants of `scripts/demo` and `scripts/demo --items 10000` (or
// QUOVEX_DEMO_TENANT and QUOVEX_DEMO_BULK_TENANT) and the built
// quovex_browser and quovex-demo-service beside this executable's folder.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

#include "app/demo/project_picker.h"
#include "app/demo/window_paint_watch.h"
#include "app/providers/paged_items_provider.h"
#include "app/providers/projects_provider.h"
#include "app/providers/quovex_artifact_data.h"
#include "app/providers/store_providers.h"
#include "app/startup.h"
#include "platform/async/event_loop.h"
#include "platform/prefs/in_memory_secure_store.h"
#include "platform/prefs/preference_store.h"
#include "quovex/quovex_client.h"
#include "sdk/src/models/shared_texts.h"
#include "tests/support/await_task.h"

using namespace quovex;
using namespace std::chrono_literals;

namespace {

const QString kProject = QStringLiteral("nimbus-lab");

QString fromEnvironment(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

QString bulkTenant() {
    return fromEnvironment(
        "QUOVEX_DEMO_BULK_TENANT",
        QStringLiteral(QUOVEX_SOURCE_DIR "/demo-data/tenant-items-10000/tenant.json"));
}

QString hugeTenant() {
    return fromEnvironment(
        "QUOVEX_DEMO_HUGE_TENANT",
        QStringLiteral(QUOVEX_SOURCE_DIR "/demo-data/tenant-items-100000/tenant.json"));
}

QString sampleTenant() {
    return fromEnvironment("QUOVEX_DEMO_TENANT",
                           QStringLiteral(QUOVEX_SOURCE_DIR "/demo-data/tenant/tenant.json"));
}

// The build tree's executables, from this one's folder (build/tests).
QString builtExecutable(const QString& relative) {
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(relative);
}

double milliseconds(qint64 nanoseconds) {
    return double(nanoseconds) / 1e6;
}

// Kilobytes of a line of /proc/self/status ("VmRSS", "VmHWM").
double statusMegabytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').first().toDouble() / 1024;
        }
    }
    return 0;
}

// Bytes the heap hands out now, over every arena.
double heapMegabytes() {
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// Makes VmHWM start again from the memory in use now.
void resetPeakMemory() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

// quovex-demo-service over one tenant, in its own process.
class DemoServices {
  public:
    explicit DemoServices(const QString& tenant) {
        const QString ready = dir_.filePath(QStringLiteral("endpoints.json"));
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.start(builtExecutable(QStringLiteral("../tools/demo_service/quovex-demo-service")),
                       {QStringLiteral("--tenant"), tenant, QStringLiteral("--ready-file"), ready});
        if (!test::waitUntil([&] { return QFile::exists(ready) || !isRunning(); }, 120s) ||
            !QFile::exists(ready)) {
            throw std::runtime_error("quovex-demo-service did not start");
        }
        QFile file(ready);
        file.open(QIODevice::ReadOnly);
        const QJsonObject endpoints = QJsonDocument::fromJson(file.readAll()).object();
        controlPlaneUrl = endpoints.value(QStringLiteral("control_plane_url")).toString();
        tenantId = endpoints.value(QStringLiteral("tenant_id")).toString();
        const QString grpc = endpoints.value(QStringLiteral("grpc_endpoint")).toString();
        grpcPort = grpc.section(u':', -1).toInt();
    }
    ~DemoServices() {
        process_.terminate();
        process_.waitForFinished(10000);
    }
    bool isRunning() const { return process_.state() != QProcess::NotRunning; }

    QString controlPlaneUrl;
    QString tenantId;
    int grpcPort = 0;

  private:
    QTemporaryDir dir_;
    QProcess process_;
};

// The application as start-up builds it, browsing the services anonymously,
// with a home and preferences of its own and the real clock.
class Window {
  public:
    explicit Window(const DemoServices& services) {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            qputenv(name, dir_.filePath(QString::fromLatin1(name)).toUtf8());
        }
        qputenv("QUOVEX_CONTROL_PLANE_URL", services.controlPlaneUrl.toUtf8());
        auto store = test::awaitTask(
            platform::PreferenceStore::open(dir_.filePath(QStringLiteral("preferences.json"))));
        test::awaitTask(
            store->setString(QStringLiteral("settings_anonymous_tenant_id"), services.tenantId));
        app_ = app::startApplication(
            {.firebaseConfigPath = dir_.filePath(QStringLiteral("none.plist")),
             .testOverrides = {app::preferenceStoreProvider.overrideWithValue(store),
                               app::secureStoreProvider.overrideWithValue(
                                   std::make_shared<platform::InMemorySecureStore>())}});
        watch_ = std::make_unique<app::WindowPaintWatch>(app_.window.get());
        if (!test::waitUntil([&] { return picker() && picker()->findData(kProject) >= 0; }, 30s)) {
            throw std::runtime_error("the header offered no project");
        }
    }
    ~Window() {
        watch_.reset();
        app_.window.reset();
        platform::processPendingEvents();
        app_.container.reset();
        platform::processPendingEvents();
    }

    QComboBox* picker() { return app::findProjectPicker(app_.window.get()); }

    // The project's listing as the application's own project object fetches
    // it (round trip, items, answer released), outside the window.
    qint64 projectItemsNs() {
        const auto projects = app_.container->read(app::projectsProvider);
        for (const sdk::Project& project : *projects.valueOrNull()) {
            if (project.name() == kProject) {
                QElapsedTimer clock;
                clock.start();
                test::awaitTask(project.getItems(), 120s);
                return clock.nsecsElapsed();
            }
        }
        throw std::runtime_error("no such project");
    }

    struct Timing {
        qint64 firstTilesNs = 0;
        qint64 publishedNs = 0;
        // Paints of the grid with tiles until the listing was whole.
        int gridPaints = 0;
    };
    // Chooses the project in the header; returns when the whole listing is published.
    Timing chooseProject(const QString& name = kProject) {
        Timing timing;
        QElapsedTimer clock;
        std::optional<qint64> firstTiles;
        std::optional<qint64> published;
        const auto painted =
            QObject::connect(watch_.get(), &app::WindowPaintWatch::tilesPainted, [&] {
                timing.gridPaints += published ? 0 : 1;
                if (!firstTiles) {
                    firstTiles = clock.nsecsElapsed();
                }
            });
        auto listing = app_.container->listen(
            app::pagedItemsProvider, [&](const auto&, const app::PagedItemsState& next) {
                if (!published && !next.isLoading() && !next.items().isEmpty()) {
                    published = clock.nsecsElapsed();
                }
            });
        clock.start();
        app::chooseEntry(picker(), picker()->findData(name));
        if (!test::waitUntil([&] { return firstTiles && published; }, 120s)) {
            throw std::runtime_error("the listing did not arrive");
        }
        QObject::disconnect(painted);
        timing.firstTilesNs = *firstTiles;
        timing.publishedNs = *published;
        return timing;
    }

  private:
    QTemporaryDir dir_;
    app::RunningApplication app_;
    std::unique_ptr<app::WindowPaintWatch> watch_;
};

struct BareListing {
    qint64 ns = 0;
    std::size_t rows = 0;  // the project's items that are not deprecated
    std::size_t wireBytes = 0;
};

QCoro::Task<BareListing> listAndDecode(std::shared_ptr<sdk::QuovexClient> client,
                                       bool measureWire) {
    QElapsedTimer clock;
    clock.start();
    const auto answer = co_await client->itemSearch(kProject, QString(), QString());
    std::vector<sdk::Item> items;
    items.reserve(answer.items.size());
    for (const auto& record : answer.items) {
        items.emplace_back(record, client);
    }
    BareListing bare{.ns = clock.nsecsElapsed()};
    for (const sdk::Item& item : items) {
        bare.rows += item.projectName() == kProject && !item.deprecated() ? 1 : 0;
    }
    if (measureWire) {
        quovex::GetItemsResponse response;
        for (const auto& record : answer.items) {
            *response.add_items() = record;
        }
        bare.wireBytes = response.ByteSizeLong();
    }
    co_return bare;
}

// One client for every bare listing, its channel connected by a first call,
// as the application's is by the time it lists.
std::map<const DemoServices*, std::shared_ptr<sdk::QuovexClient>> bareClients;

std::shared_ptr<sdk::QuovexClient> bareClient(const DemoServices& services) {
    std::shared_ptr<sdk::QuovexClient>& client = bareClients[&services];
    if (!client) {
        client = std::make_shared<sdk::QuovexClient>(QStringLiteral("127.0.0.1"), services.grpcPort,
                                                     false, services.tenantId, QString());
        test::awaitTask(client->getProjects(), 30s);
    }
    return client;
}

BareListing bareListing(const DemoServices& services, bool measureWire = false) {
    return test::awaitTask(listAndDecode(bareClient(services), measureWire), 120s);
}

std::unique_ptr<DemoServices>& bulkServices() {
    static std::unique_ptr<DemoServices> services;
    if (!services) {
        services = std::make_unique<DemoServices>(bulkTenant());
    }
    return services;
}

bool haveTenants(benchmark::State& state) {
    for (const QString& tenant : {bulkTenant(), sampleTenant()}) {
        if (!QFile::exists(tenant)) {
            state.SkipWithError(qPrintable("no tenant " + tenant +
                                           ": run scripts/demo and scripts/demo --items "
                                           "10000, or set QUOVEX_DEMO_(BULK_)TENANT"));
            return false;
        }
    }
    return true;
}

void measureListing(benchmark::State& state, DemoServices& services) {
    for (auto _ : state) {
        Window window(services);
        platform::processPendingEvents();
        malloc_trim(0);
        const double idle = statusMegabytes("VmRSS:");
        const double idleHeap = heapMegabytes();
        resetPeakMemory();
        window.chooseProject();
        const double peak = statusMegabytes("VmHWM:");
        state.counters["retained_heap_MiB"] = heapMegabytes() - idleHeap;
        const double wire = double(bareListing(services, true).wireBytes) / (1024.0 * 1024.0);
        state.counters["idle_MiB"] = idle;
        state.counters["peak_MiB"] = peak;
        state.counters["listing_MiB"] = peak - idle;
        state.counters["wire_MiB"] = wire;
        state.counters["listing_per_wire"] = (peak - idle) / wire;
    }
}

void BM_ListingMemory(benchmark::State& state) {
    if (!haveTenants(state)) {
        return;
    }
    if (state.range(0) == 10000) {
        measureListing(state, *bulkServices());
        return;
    }
    if (!QFile::exists(hugeTenant())) {
        state.SkipWithError(qPrintable("no tenant " + hugeTenant() +
                                       ": run generate_tenant.py --items 100000, or set "
                                       "QUOVEX_DEMO_HUGE_TENANT"));
        return;
    }
    DemoServices services(hugeTenant());
    measureListing(state, services);
}
BENCHMARK(BM_ListingMemory)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Leaving a space must give its memory back, or leave it for the next one.
void BM_ListingTenTimes(benchmark::State& state) {
    if (!haveTenants(state)) {
        return;
    }
    DemoServices& services = *bulkServices();
    const QString other = QStringLiteral("aurora-studio");
    for (auto _ : state) {
        Window window(services);
        platform::processPendingEvents();
        // What an earlier benchmark of this process freed would otherwise be
        // reused here and hide the growth.
        malloc_trim(0);
        const double idle = statusMegabytes("VmRSS:");
        resetPeakMemory();
        window.chooseProject();
        window.chooseProject(other);
        const double first = statusMegabytes("VmHWM:");
        const double firstHeap = heapMegabytes();
        const double firstMapped = double(mallinfo2().hblkhd) / 1048576.0;
        double beforeLast = 0;
        for (int k = 1; k < 10; ++k) {
            if (k == 9) {
                // The last round's own peak too: growth trends there, while
                // the highest over all rounds also holds one round's noise.
                beforeLast = statusMegabytes("VmHWM:");
                resetPeakMemory();
            }
            window.chooseProject();
            window.chooseProject(other);
            if (k == 1) {
                state.counters["second_peak_MiB"] = statusMegabytes("VmHWM:") - idle;
            }
        }
        const double lastRound = statusMegabytes("VmHWM:");
        const double tenth = std::max(beforeLast, lastRound);
        state.counters["first_peak_MiB"] = first - idle;
        state.counters["tenth_peak_MiB"] = tenth - idle;
        state.counters["last_round_peak_MiB"] = lastRound - idle;
        state.counters["peak_growth_MiB"] = tenth - first;
        state.counters["heap_growth_MiB"] = heapMegabytes() - firstHeap;
        state.counters["mapped_growth_MiB"] = double(mallinfo2().hblkhd) / 1048576.0 - firstMapped;
        state.counters["rss_growth_MiB"] = statusMegabytes("VmRSS:") - idle - (first - idle);
    }
}
BENCHMARK(BM_ListingTenTimes)->Unit(benchmark::kMillisecond)->Iterations(1);

// The listing's layers one after another, as the UI thread builds them: the
// answer (round trip and parse), the SDK's items, the answer released, the
// rows and tiles; the time and the heap after each.
QCoro::Task<void> walkLayers(std::shared_ptr<sdk::QuovexClient> client, benchmark::State* state) {
    QElapsedTimer clock;
    const double start = heapMegabytes();
    clock.start();
    auto answer = co_await client->itemSearch(kProject, QString(), QString());
    const qint64 received = clock.nsecsElapsed();
    const double answerHeap = heapMegabytes();
    std::vector<sdk::Item> items;
    items.reserve(answer.items.size());
    {
        // As the listing's own call builds them: one answer's texts together.
        sdk::detail::SharedTexts texts;
        for (const auto& record : answer.items) {
            items.emplace_back(record, client, &texts);
        }
    }
    const qint64 decoded = clock.nsecsElapsed();
    const double itemsHeap = heapMegabytes();
    answer.items.clear();
    answer.items.shrink_to_fit();
    const qint64 released = clock.nsecsElapsed();
    const double withoutAnswer = heapMegabytes();
    QList<app::QuovexArtifactData> rows;
    QList<app::MediaItem> tiles;
    for (sdk::Item& item : items) {
        app::QuovexArtifactData row(std::move(item));
        tiles.append(app::_mediaItemFromArtifactData(row));
        rows.append(std::move(row));
    }
    items.clear();
    items.shrink_to_fit();
    const qint64 converted = clock.nsecsElapsed();
    const double listingHeap = heapMegabytes();
    auto& c = state->counters;
    c["round_trip_and_parse_ms"] += milliseconds(received);
    c["sdk_items_ms"] += milliseconds(decoded - received);
    c["release_answer_ms"] += milliseconds(released - decoded);
    c["rows_and_tiles_ms"] += milliseconds(converted - released);
    c["answer_MiB"] = answerHeap - start;
    c["sdk_items_MiB"] = itemsHeap - answerHeap;
    c["tiles_MiB"] = listingHeap - withoutAnswer;
    c["rows_and_tiles_MiB"] = listingHeap - start;
    c["items"] = double(rows.size());
}

void BM_ListingLayers(benchmark::State& state) {
    if (!haveTenants(state)) {
        return;
    }
    const std::shared_ptr<sdk::QuovexClient> client = bareClient(*bulkServices());
    for (auto _ : state) {
        test::awaitTask(walkLayers(client, &state), 120s);
    }
    for (const char* name :
         {"round_trip_and_parse_ms", "sdk_items_ms", "release_answer_ms", "rows_and_tiles_ms"}) {
        state.counters[name] = state.counters[name] / double(state.iterations());
    }
    state.counters["wire_MiB"] = double(bareListing(*bulkServices(), true).wireBytes) / 1048576.0;
}
BENCHMARK(BM_ListingLayers)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ChooseProjectInHeader(benchmark::State& state) {
    if (!haveTenants(state)) {
        return;
    }
    DemoServices& services = *bulkServices();
    double bare = 0;
    double projectItems = 0;
    double paints = 0;
    double first = 0;
    double all = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        const BareListing listing = bareListing(services);
        rows = listing.rows;
        Window window(services);
        projectItems += milliseconds(window.projectItemsNs());
        const Window::Timing timing = window.chooseProject();
        bare += milliseconds(listing.ns);
        first += milliseconds(timing.firstTilesNs);
        paints += timing.gridPaints;
        all += milliseconds(timing.publishedNs);
        state.SetIterationTime(double(timing.publishedNs) / 1e9);
    }
    const double n = double(state.iterations());
    state.counters["rows"] = double(rows);
    state.counters["bare_ms"] = bare / n;
    state.counters["project_items_ms"] = projectItems / n;
    state.counters["grid_paints"] = paints / n;
    state.counters["first_tiles_ms"] = first / n;
    state.counters["published_ms"] = all / n;
    state.counters["first_per_bare"] = first / bare;
    state.counters["published_per_bare"] = all / bare;
}
BENCHMARK(BM_ChooseProjectInHeader)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_DemoColdStart(benchmark::State& state) {
    if (!haveTenants(state)) {
        return;
    }
    bareClients.clear();
    bulkServices().reset();
    DemoServices services(sampleTenant());
    double first = 0;
    double shot = 0;
    for (auto _ : state) {
        QTemporaryDir profile;
        QDir().mkpath(profile.filePath(QStringLiteral("config/quovex_browser")));
        QFile prefs(profile.filePath(QStringLiteral("config/quovex_browser/preferences.json")));
        prefs.open(QIODevice::WriteOnly);
        prefs.write(QJsonDocument(QJsonObject{{"settings_anonymous_tenant_id", services.tenantId}})
                        .toJson());
        prefs.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), profile.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), profile.filePath("config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), profile.filePath("data"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), profile.filePath("cache"));
        environment.insert(QStringLiteral("QUOVEX_CONTROL_PLANE_URL"), services.controlPlaneUrl);
        environment.insert(QStringLiteral("QUOVEX_DEMO_SNAPSHOT"), profile.filePath("shot.png"));
        QProcess app;
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::SeparateChannels);
        app.setStandardErrorFile(QProcess::nullDevice());
        std::optional<qint64> firstTiles;
        std::optional<qint64> screenshot;
        QElapsedTimer clock;
        QObject::connect(&app, &QProcess::readyReadStandardOutput, [&] {
            while (app.canReadLine()) {
                const QByteArray line = app.readLine();
                if (line.startsWith("First tiles painted") && !firstTiles) {
                    firstTiles = clock.nsecsElapsed();
                } else if (line.startsWith("Screenshot: ") && !screenshot) {
                    screenshot = clock.nsecsElapsed();
                }
            }
        });
        clock.start();
        app.start(builtExecutable(QStringLiteral("../app/quovex_browser")), {});
        if (!test::waitUntil([&] { return app.state() == QProcess::NotRunning; }, 150s) ||
            !firstTiles || !screenshot) {
            state.SkipWithError("the demo application showed no tiles");
            return;
        }
        first += milliseconds(*firstTiles);
        shot += milliseconds(*screenshot);
        state.SetIterationTime(double(*firstTiles) / 1e9);
    }
    const double n = double(state.iterations());
    state.counters["first_tiles_ms"] = first / n;
    state.counters["screenshot_ms"] = shot / n;
}
BENCHMARK(BM_DemoColdStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bareClients.clear();
    bulkServices().reset();
    return 0;
}
