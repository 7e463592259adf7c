// The list view with the shared sample listing: refreshes of 10,000 rows
// (their time, model signals and rows repainted), the first rows of a space
// against the grid's first tiles, the root listed in chunks, a frame in the
// middle, the memory per row, the pane with many revisions and artifacts,
// and Ctrl+G over a large listing in the window's page.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListView>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

#include <malloc.h>

#include <time.h>
#include <algorithm>
#include <functional>
#include <vector>

#include "app/pages/media_browser_page.h"
#include "app/providers/auth_providers.h"
#include "app/providers/browser_provider.h"
#include "app/providers/client_provider.h"
#include "app/providers/list_view_conversion.h"
#include "app/providers/list_view_details_providers.h"
#include "app/providers/list_view_entries_provider.h"
#include "app/providers/list_view_selection_provider.h"
#include "app/providers/paged_items_provider.h"
#include "app/providers/projects_provider.h"
#include "app/providers/refresh_trigger_provider.h"
#include "app/providers/search_providers.h"
#include "app/providers/selection_providers.h"
#include "app/providers/settings_provider.h"
#include "app/views/grid/media_views.h"
#include "app/views/header/keyboard_shortcuts.h"
#include "app/views/list/list_detail_panel.h"
#include "app/views/list/media_list.h"
#include "platform/async/event_loop.h"
#include "platform/async/fake_clock.h"
#include "platform/state/clock_provider.h"
#include "tests/app/views/list_fixture.h"
#include "tests/bench/bench_sdk_sample_listing.h"
#include "tests/bench/stall_meter.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_asset_service.h"
#include "tests/support/view_fixture.h"

using namespace quovex::app;
namespace state = quovex::platform::state;
using quovex::platform::processPendingEvents;

namespace {

// 10,000 rows for the refresh and frame benchmarks, and the default listing size of Service.
constexpr int kRows = 10000;
// The row height in pixels assumed when turning scroll positions and paint heights into rows.
constexpr int kRowHeight = 44;

// CPU time of the calling thread only, so time spent waiting or idle is not counted. For example,
// tv_sec 2 and tv_nsec 500,000,000 give 2,500 ms.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Bytes currently allocated through malloc. Only the difference between two calls is used, as the
// growth caused by the work in between.
size_t heapInUse() {
    return mallinfo2().uordblks;
}

// The sample listing as the list's entries, built anew at each call (a
// refresh brings new records with the same content).
QList<ListViewEntry> sampleEntries(int count, const quovex::GetItemsResponse& listing) {
    // The listing must hold at least count items, because items(i) is read for every i below
    // count.
    QList<ListViewEntry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        const quovex::ItemResponse& record = listing.items(i);
        entries.append(ItemEntry{itemEntryFromSearch(quovex::sdk::Item(record, nullptr), record)});
    }
    return entries;
}

// The rows a widget repaints: the height of each paint's area in rows.
class RowPaints : public QObject {
  public:
    explicit RowPaints(QWidget* widget) { widget->installEventFilter(this); }
    double rows = 0;

  protected:
    // Each paint adds the height of its region's bounding box in rows, rounded up. A 100 px tall
    // area counts ceil(100 / 44) = 3 rows. Returning false lets the paint go through to the
    // widget.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const QRect area = static_cast<QPaintEvent*>(event)->region().boundingRect();
            rows += std::ceil(double(area.height()) / kRowHeight);
        }
        return false;
    }
};

// Counts of each model signal seen over a whole benchmark run. They are divided by the iteration
// count at the end.
struct Signals {
    int inserted = 0;
    int removed = 0;
    int moved = 0;
    int changed = 0;
    int reset = 0;
};

// The lambdas write to seen by reference. In BM_Refresh, seen is declared before context, so it
// outlives the connections, which end when context is destroyed.
void count(const QAbstractItemModel& model, Signals& seen, QObject* context) {
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, context, [&] { ++seen.inserted; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, context, [&] { ++seen.removed; });
    QObject::connect(&model, &QAbstractItemModel::rowsMoved, context, [&] { ++seen.moved; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, context, [&] { ++seen.changed; });
    QObject::connect(&model, &QAbstractItemModel::modelReset, context, [&] { ++seen.reset; });
}

// The values are the benchmark's argument, read back through bench.range(0).
enum Refresh { nothing, oneChanged, oneMoved, oneInserted, forcedReset };

// One refresh of 10,000 rows per iteration, the list scrolled to the middle
// with an item selected there.
void BM_Refresh(benchmark::State& bench) {
    const auto kind = Refresh(bench.range(0));
    // One record more than the rows shown, so that item kRows can serve as the inserted row.
    const quovex::GetItemsResponse listing = quovex::bench::sampleListing(kRows + 1, "demo");
    quovex::test::ListFixture fixture;
    const QList<ListViewEntry> base = sampleEntries(kRows, listing);
    fixture.show(base);
    MediaList list(*fixture.container);
    list.resize(1000, 800);
    list.show();
    processPendingEvents();
    const int middle = kRows / 2;
    // Scrolls to 5,000 × 44 + 5 = 220,005 px, five pixels into row 5,000.
    list.tree()->verticalScrollBar()->setValue(middle * kRowHeight + 5);
    // The selected item is row 5,002, two rows below the top of the view, so it stays in sight.
    const auto selected = std::get<ItemEntry>(base.at(middle + 2)).entry;
    fixture.container->read(listViewSelectionNotifierProvider.notifier()).selectItem(selected);
    processPendingEvents();

    // Each variant is built anew, as a refresh builds its records.
    const QList<ListViewEntry> fresh = sampleEntries(kRows, listing);
    // Row 5,004, near the top of the view, is replaced by an entry carrying the same qref, a new
    // name and revisionCount -1.
    QList<ListViewEntry> changed = sampleEntries(kRows, listing);
    const quovex::ItemResponse& record = listing.items(middle + 4);
    ItemListEntry::Fields fields{.qref = QString::fromStdString(record.qref().uri()),
                                 .itemName = "renamed",
                                 .revisionCount = -1};
    changed[middle + 4] = ItemEntry{ItemListEntry(fields)};
    QList<ListViewEntry> moved = sampleEntries(kRows, listing);
    // Row 9,990 moves to the front, which shifts every row before it down by one, including the
    // rows in view.
    moved.move(kRows - 10, 0);
    QList<ListViewEntry> inserted = sampleEntries(kRows, listing);
    const quovex::ItemResponse& extra = listing.items(kRows);
    // The extra record goes in at row 100, far above the scrolled viewport.
    inserted.insert(100, ItemEntry{itemEntryFromSearch(quovex::sdk::Item(extra, nullptr), extra)});

    Signals seen;
    QObject context;
    count(list.model(), seen, &context);
    RowPaints paints(list.tree()->viewport());
    // The parity of step alternates between base and a variant, so each refresh shows different
    // records from the ones before it.
    int step = 0;
    int keptFirst = 0;
    int keptSelection = 0;
    for (auto _ : bench) {
        // The row under the viewport's top-left corner before the refresh, compared afterwards.
        const QModelIndex firstBefore = list.tree()->indexAt(QPoint(1, 0));
        switch (kind) {
            case nothing:
                // Both lists have the same content but are separate objects, so this case measures
                // a refresh that changes nothing.
                fixture.show(step % 2 ? base : fresh);
                break;
            case oneChanged:
                fixture.show(step % 2 ? base : changed);
                break;
            case oneMoved:
                fixture.show(step % 2 ? base : moved);
                break;
            case oneInserted:
                // Always the same list, because the timed loop ends with a paused revert back to
                // base.
                fixture.show(inserted);
                break;
            case forcedReset:
                // The selected space path toggles between empty and {"other"} on each iteration,
                // alongside the alternating rows.
                fixture.container->read(selectedSpacePathProvider.notifier())
                    .setState(step % 2 ? QStringList() : QStringList{"other"});
                fixture.show(step % 2 ? base : fresh);
                break;
        }
        // The repaints the change asked for.
        processPendingEvents();
        ++step;
        const QModelIndex firstAfter = list.tree()->indexAt(QPoint(1, 0));
        // Compares the key of the top row now with the base entry at the old top row. For oneMoved
        // and oneInserted the rows shift by one, so those cases count as kept without the check.
        keptFirst += sameKey(list.model().entryAt(firstAfter.row()),
                             QList<ListViewEntry>(base).at(firstBefore.row())) ||
                     kind == oneMoved || kind == oneInserted;
        // The selection counts as kept when an item is still selected and its qref matches the one
        // chosen before the loop.
        keptSelection += fixture.selection().selectedItem() &&
                         fixture.selection().selectedItem()->qref() == selected.qref();
        // Restoring base and the scroll position is not timed. Its signals and paints are still
        // counted, which is why rounds below is 2 for this case.
        if (kind == oneInserted) {
            bench.PauseTiming();
            fixture.show(base);
            list.tree()->verticalScrollBar()->setValue(middle * kRowHeight + 5);
            processPendingEvents();
            bench.ResumeTiming();
        }
    }
    const double n = double(bench.iterations());
    // For the insert case, removals and repainted rows are split over the insert and its revert.
    const double rounds = kind == oneInserted ? 2 : 1;  // the insert's reverting removal
    bench.counters["inserted"] = seen.inserted / n;
    bench.counters["removed"] = seen.removed / n / rounds;
    bench.counters["moved"] = seen.moved / n;
    bench.counters["dataChanged"] = seen.changed / n;
    bench.counters["modelReset"] = seen.reset / n;
    // The whole run's repainted rows per refresh, comparable with rowsInView.
    bench.counters["rowsRepainted"] = paints.rows / n / rounds;
    // An 800 px view at 44 px per row gives ceil(18.18) = 19 rows.
    bench.counters["rowsInView"] = std::ceil(800.0 / kRowHeight);
    bench.counters["selectionKept"] = keptSelection / n;
    bench.counters["firstRowKept"] = keptFirst / n;
}
BENCHMARK(BM_Refresh)
    ->ArgName("case")
    ->Arg(nothing)
    ->Arg(oneChanged)
    ->Arg(oneMoved)
    ->Arg(oneInserted)
    ->Arg(forcedReset)
    ->Unit(benchmark::kMillisecond);

// The service of a tenant whose project "demo" holds the sample listing.
struct Service {
    // The fake answers with a single project named "demo", an ItemSearch listing of rows items, no
    // child spaces, and a GetSpace that echoes the requested path back, so any space path
    // resolves.
    explicit Service(int rows = kRows) {
        quovex::GetProjectsResponse projects;
        auto* project = projects.add_projects();
        project->set_project_id("p-demo");
        project->set_name("demo");
        fake.setResponse<quovex::GetProjectsRequest>(projects);
        fake.setResponse<quovex::ItemSearchRequest>(quovex::bench::sampleListing(rows, "demo"));
        fake.setResponse<quovex::GetChildSpacesRequest>({});
        fake.setHandler<quovex::GetSpaceRequest>(
            [](const quovex::GetSpaceRequest& request, quovex::SpaceResponse* out) {
                out->set_path(request.path_or_qref());
                return grpc::Status::OK;
            });
    }
    // Each call gives a new container with the client and browsing overrides. Rounds therefore
    // start from empty provider state while sharing the same fake service and its recordings.
    std::unique_ptr<state::ProviderContainer> container() {
        auto made = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            quovexClientProvider.overrideWithValue(client),
            canBrowseProvider.overrideWithValue(true),
            includeDeprecatedProvider.overrideWithValue(false),
        });
        return made;
    }
    quovex::test::FakeAssetService fake;
    std::shared_ptr<quovex::sdk::QuovexClient> client =
        std::make_shared<quovex::sdk::QuovexClient>(fake.host(), fake.port(), false);
};

// Paints of a viewport that showed something.
class FirstPaint : public QObject {
  public:
    // painted turns true on the first paint for which shows returns true, and it stays true
    // afterwards.
    FirstPaint(QWidget* widget, std::function<bool()> shows) : shows_(std::move(shows)) {
        widget->installEventFilter(this);
    }
    bool painted = false;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && shows_()) {
            painted = true;
        }
        return false;
    }

  private:
    std::function<bool()> shows_;
};

struct FirstRows {
    double cpuMs = 0;
    double wallMs = 0;
    // The UI thread kept from its 1 ms heartbeat, and its CPU in that stretch.
    double longestStretchMs = 0;
    double longestBusyMs = 0;
    double searches = 0;  // ItemSearch calls of one refresh, once all rows are in
};

// One round: from choosing the space "bulk" to the first painted rows (list)
// or tiles (grid), then until every row has arrived, then one refresh.
FirstRows firstRowsOfASpace(Service& service, bool grid, int rows) {
    // A fresh container per round, so no cached listing carries over from the previous round.
    auto container = service.container();
    container->read(selectedProjectNameProvider.notifier()).setState(QString("demo"));
    // The subscription is held for the whole round and released near the end, just before the
    // container is destroyed.
    auto projects = container->listen(projectsProvider, [](const auto&, const auto&) {});
    std::unique_ptr<QWidget> view;
    std::unique_ptr<FirstPaint> first;
    std::function<bool()> allIn;
    if (grid) {
        // The raw pointers g and l are owned by view. The lambdas that capture them stay valid
        // only while view lives, so first is reset before view at the end.
        auto* g = new MediaGrid(*container);
        view.reset(g);
        first = std::make_unique<FirstPaint>(
            g->viewport(), [g] { return g->content() == MediaGrid::Content::tiles; });
        allIn = [&container, rows] {
            const PagedItemsState s = container->read(pagedItemsProvider);
            // Complete when loading has ended and at least rows items are held.
            return !s.isLoading() && s.items().size() >= rows;
        };
    } else {
        auto* l = new MediaList(*container);
        view.reset(l);
        first = std::make_unique<FirstPaint>(l->tree()->viewport(), [l] {
            return l->content() == MediaList::Content::rows && l->model().rowCount() > 0;
        });
        allIn = [l, rows] { return l->model().rowCount() >= rows; };
    }
    view->resize(1280, 800);
    view->show();
    // Waiting for the projects before the timers start keeps project loading out of the
    // measurement.
    quovex::test::waitUntil([&] { return container->read(projectsProvider).hasValue(); });
    processPendingEvents();
    // Clears the call log so later counts start from the space choice.
    service.fake.clearRecordings();
    FirstRows round;
    {
        // Ticks every millisecond and lets the thread idle in between, so
        // that the CPU measured is the work's, not a spinning timer's.
        quovex::bench::StallMeter stretches;
        QElapsedTimer wall;
        wall.start();
        const double cpu = threadCpuMs();
        // The measured work begins here, with the choice of the space "bulk".
        container->read(selectedSpacePathProvider.notifier()).setState(QStringList{"bulk"});
        quovex::test::waitUntil([&] { return first->painted; }, std::chrono::seconds(120));
        // CPU and wall time cover only the stretch up to the first painted rows or tiles.
        round.cpuMs = threadCpuMs() - cpu;
        round.wallMs = double(wall.nsecsElapsed()) / 1e6;
        quovex::test::waitUntil(allIn, std::chrono::seconds(120));
        processPendingEvents();
        // The stall figures are read after all rows have arrived, so they cover the whole load.
        round.longestStretchMs = stretches.longestMs();
        round.longestBusyMs = stretches.longestBusyMs();
    }
    // Cleared again, so the searches counted below belong to the refresh alone.
    service.fake.clearRecordings();
    // Bumping the trigger by one starts the refresh.
    container->read(quovexRefreshTriggerProvider.notifier()).update([](int n) { return n + 1; });
    processPendingEvents();
    quovex::test::waitUntil(
        [&] {
            // Each view waits on the provider that feeds it: paged items for the grid, list
            // entries for the list.
            return grid ? !container->read(pagedItemsProvider).isLoading()
                        : !container->read(listViewEntriesProvider).isLoading();
        },
        std::chrono::seconds(120));
    processPendingEvents();
    round.searches = double(service.fake.calls("ItemSearch").size());
    // Teardown runs in dependency order. first holds a pointer into view, and view reads from
    // container, so each goes before the thing it uses.
    first.reset();
    view.reset();
    projects = {};
    container.reset();
    processPendingEvents();
    return round;
}

// The upper middle element for even counts, and 0 for none. {1, 2, 3, 4} gives values[2] = 3.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The list's first rows of a space against the grid's first tiles, the two
// interleaved round by round in one run (list, grid, list, grid, ...):
// medians of UI-thread CPU and wall time, their ratios, the longest UI
// stretch while all rows arrive, and the searches of one refresh.
void BM_FirstRowsListAgainstGrid(benchmark::State& bench) {
    const int rows = int(bench.range(0));
    Service service(rows);
    // Each array is indexed by the grid flag: 0 holds list rounds and 1 holds grid rounds.
    std::vector<double> cpu[2], wall[2], stretch[2], busy[2], searches[2];
    for (auto _ : bench) {
        for (const bool grid : {false, true}) {
            const FirstRows round = firstRowsOfASpace(service, grid, rows);
            cpu[grid].push_back(round.cpuMs);
            wall[grid].push_back(round.wallMs);
            stretch[grid].push_back(round.longestStretchMs);
            busy[grid].push_back(round.longestBusyMs);
            searches[grid].push_back(round.searches);
        }
    }
    bench.counters["listCpuMs"] = median(cpu[0]);
    bench.counters["gridCpuMs"] = median(cpu[1]);
    // The denominator is floored at 0.001 ms to avoid dividing by zero when the grid's median is
    // 0.
    bench.counters["cpuRatio"] = median(cpu[0]) / std::max(0.001, median(cpu[1]));
    bench.counters["listWallMs"] = median(wall[0]);
    bench.counters["gridWallMs"] = median(wall[1]);
    bench.counters["wallRatio"] = median(wall[0]) / std::max(0.001, median(wall[1]));
    // max_element is dereferenced directly, which relies on at least one iteration having filled
    // each vector.
    bench.counters["listLongestStretchMs"] =
        *std::max_element(stretch[0].begin(), stretch[0].end());
    bench.counters["gridLongestStretchMs"] =
        *std::max_element(stretch[1].begin(), stretch[1].end());
    bench.counters["listLongestBusyMs"] = *std::max_element(busy[0].begin(), busy[0].end());
    bench.counters["gridLongestBusyMs"] = *std::max_element(busy[1].begin(), busy[1].end());
    bench.counters["listSearchesPerRefresh"] = median(searches[0]);
    bench.counters["gridSearchesPerRefresh"] = median(searches[1]);
}
BENCHMARK(BM_FirstRowsListAgainstGrid)
    ->ArgName("rows")
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The longest stretch of UI work between two turns of the event loop while
// the root is listed in chunks of 200: with the list, with the grid, and
// with the list's providers alone (their share of the list's stretch).
void BM_RootInChunks(benchmark::State& bench) {
    const int mode = int(bench.range(0));  // 0 list, 1 grid, 2 providers only
    Service service;
    for (auto _ : bench) {
        // Each iteration builds its own container and widgets, so every run lists the root from
        // scratch.
        auto container = service.container();
        container->read(selectedProjectNameProvider.notifier()).setState(QString("demo"));
        auto projects = container->listen(projectsProvider, [](const auto&, const auto&) {});
        std::unique_ptr<QWidget> view;
        state::ProviderSubscription entries;
        if (mode == 0) {
            view = std::make_unique<MediaList>(*container);
        } else if (mode == 1) {
            view = std::make_unique<MediaGrid>(*container);
        } else {
            // Only the list entries provider is listened to, with no widget, so the stretch comes
            // from the providers alone.
            entries = container->listen(listViewEntriesProvider, [](const auto&, const auto&) {});
        }
        if (view) {
            view->resize(1280, 800);
            view->show();
        }
        quovex::test::waitUntil([&] { return container->read(projectsProvider).hasValue(); });
        processPendingEvents();
        double longest = 0;
        double last = threadCpuMs();
        int turns = 0;
        // A zero-interval timer fires on each turn of the event loop. The longest thread-CPU gap
        // between two firings is the longest uninterrupted stretch of UI work.
        QTimer beat;
        beat.setInterval(0);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const double now = threadCpuMs();
            longest = std::max(longest, now - last);
            last = now;
            ++turns;
        });
        beat.start();
        const double start = threadCpuMs();
        // Starts listing the root, which the code waits on below.
        container->read(pagedItemsProvider.notifier()).loadFirstPage();
        quovex::test::waitUntil(
            [&] {
                const PagedItemsState s = container->read(pagedItemsProvider);
                // Waits until loading has ended with at least kRows - 1 items.
                return !s.isLoading() && s.items().size() >= kRows - 1;
            },
            std::chrono::seconds(120));
        // The last chunk's rebuild runs a turn later.
        for (int k = 0; k < 5; ++k) {
            processPendingEvents();
        }
        beat.stop();
        // Counters are overwritten on each iteration. With Iterations(1), the single run is what
        // gets reported.
        bench.counters["longestStretchMs"] = longest;
        bench.counters["uiCpuMs"] = threadCpuMs() - start;
        bench.counters["rows"] = double(container->read(pagedItemsProvider).items().size());
        // Widgets and subscriptions are released before the container they read from.
        view.reset();
        entries = {};
        projects = {};
        container.reset();
        processPendingEvents();
    }
}
BENCHMARK(BM_RootInChunks)
    ->ArgName("list0grid1providers2")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Ctrl+G in the window's page over a listing of `rows` items, at the root or
// in a space: from the key until the other view holds every row (the list)
// or every tile (the grid), the longest stretch the UI thread was kept from
// its 1 ms heartbeat and its CPU; the two directions alternate round by round.
void BM_ViewSwitchKey(benchmark::State& bench) {
    const int rows = int(bench.range(0));
    const bool inSpace = bench.range(1) != 0;
    Service service(rows);
    // The same overrides as Service::container, but in a fixture, so the page and its window share
    // one container.
    quovex::test::ViewFixture fixture({
        quovexClientProvider.overrideWithValue(service.client),
        canBrowseProvider.overrideWithValue(true),
        includeDeprecatedProvider.overrideWithValue(false),
    });
    state::ProviderContainer& container = fixture.container();
    auto projects = container.listen(projectsProvider, [](const auto&, const auto&) {});
    auto* page = new MediaBrowserPage(container);
    KeyboardShortcutsHandler window(container, page);
    window.resize(1400, 900);
    window.show();
    container.read(selectedProjectNameProvider.notifier()).setState(QString("demo"));
    if (inSpace) {
        container.read(selectedSpacePathProvider.notifier()).setState(QStringList{"bulk"});
    }
    // The check follows whichever view is current. The grid must also show tiles, and the list
    // must hold every row in its model.
    const auto allIn = [&] {
        if (container.read(browserProvider).isGridView()) {
            const PagedItemsState s = container.read(pagedItemsProvider);
            auto* grid = page->findChild<MediaGrid*>();
            return grid && !s.isLoading() && s.items().size() >= rows &&
                   grid->content() == MediaGrid::Content::tiles;
        }
        auto* list = page->findChild<MediaList*>();
        const auto entries = container.read(listViewEntriesProvider);
        return list && !entries.isLoading() && list->model().rowCount() >= rows;
    };
    // The first view is fully loaded before any switch is timed.
    quovex::test::waitUntil(allIn, std::chrono::seconds(120));
    processPendingEvents();
    std::vector<double> stretch[2], busy[2], cpu[2];
    for (auto _ : bench) {
        for (int direction = 0; direction < 2; ++direction) {
            // A grid that is showing now means this key press switches to the list, so index 1
            // collects the switches to the list.
            const bool toList = container.read(browserProvider).isGridView();
            quovex::bench::StallMeter stretches;
            const double before = threadCpuMs();
            QKeyEvent key(QEvent::KeyPress, Qt::Key_G, Qt::ControlModifier);
            // The Ctrl+G key press is delivered directly to the page.
            QApplication::sendEvent(page, &key);
            quovex::test::waitUntil(allIn, std::chrono::seconds(120));
            processPendingEvents(10);
            cpu[toList].push_back(threadCpuMs() - before);
            stretch[toList].push_back(stretches.longestMs());
            busy[toList].push_back(stretches.longestBusyMs());
        }
    }
    // Largest value; this relies on each vector being non-empty after at least one iteration.
    const auto most = [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end());
    };
    // stretch[1] holds the switches to the list and stretch[0] the switches to the grid.
    bench.counters["toListLongestStretchMs"] = most(stretch[1]);
    bench.counters["toGridLongestStretchMs"] = most(stretch[0]);
    bench.counters["toListLongestBusyMs"] = most(busy[1]);
    bench.counters["toGridLongestBusyMs"] = most(busy[0]);
    bench.counters["toListCpuMs"] = median(cpu[1]);
    bench.counters["toGridCpuMs"] = median(cpu[0]);
}
BENCHMARK(BM_ViewSwitchKey)
    ->ArgNames({"rows", "inSpace"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A frame of the list scrolled to the middle of 10,000 rows, and the
// memory each row costs the model and the view.
void BM_FrameInTheMiddle(benchmark::State& bench) {
    const quovex::GetItemsResponse listing = quovex::bench::sampleListing(kRows, "demo");
    quovex::test::ListFixture fixture;
    // Heap use is read before the entries, after the entries, and after showing them. The first
    // difference is the entries' cost and the second is the model and view's cost.
    const size_t before = heapInUse();
    QList<ListViewEntry> entries = sampleEntries(kRows, listing);
    const size_t listed = heapInUse();
    fixture.show(entries);
    auto list = std::make_unique<MediaList>(*fixture.container);
    list->resize(1280, 800);
    list->show();
    processPendingEvents();
    const size_t shown = heapInUse();
    QScrollBar* bar = list->tree()->verticalScrollBar();
    // Two positions 1,600 px apart, about 36 rows at 44 px. Alternating between them means each
    // frame paints rows other than those of the frame before.
    const int positions[] = {bar->maximum() / 2, bar->maximum() / 2 + 2 * 800};
    int frame = 0;
    for (auto _ : bench) {
        bar->setValue(positions[frame++ % 2]);
        // repaint paints at once, inside the timed loop, instead of being scheduled for later.
        list->tree()->viewport()->repaint();
    }
    // For example, a rise of 4,400,000 bytes over 10,000 rows would report 440 bytes per row.
    bench.counters["entryBytesPerRow"] = double(listed - before) / kRows;
    bench.counters["viewBytesPerRow"] = double(shown - listed) / kRows;
}
BENCHMARK(BM_FrameInTheMiddle)->Unit(benchmark::kMicrosecond);

// Plain state that the overrides below watch. Setting it makes the overridden revision and
// artifact providers answer again with the new lists.
inline const auto scriptedRevisionsProvider = state::StateProvider<QList<RevisionListEntry>>(
    [](state::Ref&) { return QList<RevisionListEntry>(); }, "scriptedRevisionsProvider");
inline const auto scriptedArtifactsProvider = state::StateProvider<QList<ArtifactListEntry>>(
    [](state::Ref&) { return QList<ArtifactListEntry>(); }, "scriptedArtifactsProvider");

// The pane from the answer to the painted revisions and artifacts.
void BM_PaneAfterTheAnswer(benchmark::State& bench) {
    const int revisions = int(bench.range(0));
    const int artifacts = int(bench.range(1));
    quovex::platform::FakeClock clock;
    // Revisions and artifacts come from the scripted lists, the revision detail is always empty,
    // and the clock is a fake.
    state::ProviderContainer container(std::vector<state::Override>{
        itemRevisionsProvider.overrideWith(
            [](state::Ref& ref, const QString&) -> QCoro::Task<QList<RevisionListEntry>> {
                co_return ref.watch(scriptedRevisionsProvider);
            }),
        revisionArtifactsProvider.overrideWith(
            [](state::Ref& ref, const QString&) -> QCoro::Task<QList<ArtifactListEntry>> {
                co_return ref.watch(scriptedArtifactsProvider);
            }),
        revisionDetailProvider.overrideWith(
            [](state::Ref&, const QString&) -> QCoro::Task<std::optional<RevisionListEntry>> {
                co_return std::nullopt;
            }),
        state::clockProvider.overrideWithValue(&clock),
    });
    ListDetailPanel pane(container);
    pane.resize(506, 900);
    pane.show();
    const RevisionListEntry chosen({.qref = "qref://demo/s/a.image?r=1", .number = 1});
    auto& selection = container.read(listViewSelectionNotifierProvider.notifier());
    // An item and then one of its revisions are selected, so the pane asks for that revision's
    // artifacts.
    selection.selectItem(ItemListEntry({.qref = "qref://demo/s/a.image", .itemName = "a"}));
    selection.selectRevision(chosen);
    processPendingEvents();
    // The list views are found once. The counters at the end read index 0 as revisions and index 1
    // as artifacts.
    const QList<QListView*> views = pane.findChildren<QListView*>();
    int round = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        QList<RevisionListEntry> revisionList;
        // Built with timing paused. Revision numbers run downward, so with 20 revisions they go
        // from 20 to 1. Tags alternate each round, so successive answers differ.
        for (int i = 0; i < revisions; ++i) {
            revisionList.append(RevisionListEntry(
                {.qref = QStringLiteral("qref://demo/s/a.image?r=%1").arg(revisions - i),
                 .number = revisions - i,
                 .tags =
                     round % 2 ? QStringList{"latest", "approved", "wip"} : QStringList{"review"},
                 .username = "ada"}));
        }
        QList<ArtifactListEntry> artifactList;
        for (int i = 0; i < artifacts; ++i) {
            artifactList.append(ArtifactListEntry(
                {.qref = QStringLiteral("qref://demo/s/a.image?r=1&a=f%1.png").arg(i),
                 .name = QStringLiteral("f%1-%2.png").arg(i).arg(round),
                 .location = QStringLiteral("renders/f%1.png").arg(i)}));
        }
        ++round;
        bench.ResumeTiming();
        // The timed part: handing over both answers, processing the resulting events, and
        // repainting each view.
        container.read(scriptedRevisionsProvider.notifier()).setState(revisionList);
        container.read(scriptedArtifactsProvider.notifier()).setState(artifactList);
        processPendingEvents();
        for (QListView* view : views) {
            view->viewport()->repaint();
        }
    }
    bench.counters["revisionRows"] = views.at(0)->model()->rowCount();
    bench.counters["artifactRows"] = views.at(1)->model()->rowCount();
}
BENCHMARK(BM_PaneAfterTheAnswer)->Args({20, 20})->Args({2000, 1000})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Setting the platform before QApplication is created lets the widgets run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
