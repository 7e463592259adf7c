// Costs of the state container's hot paths: notifying many watchers of one
// state holder, re-evaluating a long chain of computed providers, and one
// change to a state holder that many views watch.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QObject>

#include <memory>

#include "platform/state/state.h"

using namespace quovex::platform::state;

namespace {

constexpr int WATCHERS = 1000;
constexpr int CHAIN = 100;
constexpr int VIEWS = 16000;

inline const auto sourceProvider = StateProvider<int>([](Ref&) { return 0; }, "sourceProvider");

inline const auto watcherProvider = Provider<int>::family<int>(
    [](Ref& ref, const int& i) { return ref.watch(sourceProvider) + i; }, "watcherProvider");

const Family<Provider<int>, int> chainProvider = Provider<int>::family<int>(
    [](Ref& ref, const int& i) {
        return (i == 0 ? ref.watch(sourceProvider) : ref.watch(chainProvider(i - 1))) + 1;
    },
    "chainProvider");

// Runs the queued rebuild task (one per turn of the event loop).
void runQueuedRebuilds() {
    QCoreApplication::sendPostedEvents();
}

// 1,000 listen callbacks on one state holder: one set notifies them all.
void BM_SetNotifiesThousandListeners(benchmark::State& state) {
    ProviderContainer container;
    std::vector<ProviderSubscription> subs;
    long long heard = 0;
    for (int i = 0; i < WATCHERS; ++i) {
        subs.push_back(
            container.listen(sourceProvider, [&heard](const auto&, const int& v) { heard += v; }));
    }
    auto& controller = container.read(sourceProvider.notifier());
    int value = 0;
    for (auto _ : state) {
        controller.setState(++value);
    }
    benchmark::DoNotOptimize(heard);
    state.SetItemsProcessed(state.iterations() * WATCHERS);
}

// 1,000 providers watching one state holder (each listened to, as a view
// would): a set invalidates them all, the queued task rebuilds them all.
void BM_SetRebuildsThousandWatchingProviders(benchmark::State& state) {
    ProviderContainer container;
    std::vector<ProviderSubscription> subs;
    for (int i = 0; i < WATCHERS; ++i) {
        subs.push_back(container.listen(watcherProvider(i), [](const auto&, const auto&) {}));
    }
    auto& controller = container.read(sourceProvider.notifier());
    int value = 0;
    for (auto _ : state) {
        controller.setState(++value);
        runQueuedRebuilds();
    }
    if (container.read(watcherProvider(WATCHERS - 1)) != value + WATCHERS - 1) {
        state.SkipWithError("watchers are stale");
    }
    state.SetItemsProcessed(state.iterations() * WATCHERS);
}

// A chain of 100 computed providers listened to at its end: a set at the head
// re-evaluates the whole chain in the queued task.
void BM_ChainOfHundredRebuiltByTheQueuedTask(benchmark::State& state) {
    ProviderContainer container;
    auto sub = container.listen(chainProvider(CHAIN - 1), [](const auto&, const auto&) {});
    auto& controller = container.read(sourceProvider.notifier());
    int value = 0;
    for (auto _ : state) {
        controller.setState(++value);
        runQueuedRebuilds();
    }
    if (container.read(chainProvider(CHAIN - 1)) != value + CHAIN) {
        state.SkipWithError("chain is stale");
    }
    state.SetItemsProcessed(state.iterations() * CHAIN);
}

// The same chain nobody listens to: a read of its end pulls it up to date.
void BM_ChainOfHundredPulledByARead(benchmark::State& state) {
    ProviderContainer container;
    container.read(chainProvider(CHAIN - 1));
    auto& controller = container.read(sourceProvider.notifier());
    int value = 0;
    for (auto _ : state) {
        controller.setState(++value);
        benchmark::DoNotOptimize(container.read(chainProvider(CHAIN - 1)));
    }
    state.SetItemsProcessed(state.iterations() * CHAIN);
}

// 16,000 views watching one state holder: one set schedules every view's
// update, and each update replaces its watch (a new subscription, the old one
// closed). Linear in the number of views.
void BM_SetUpdatesSixteenThousandViews(benchmark::State& state) {
    ProviderContainer container;
    QObject owner;
    std::vector<std::unique_ptr<Consumer>> views;
    long long seen = 0;
    for (int i = 0; i < VIEWS; ++i) {
        views.push_back(std::make_unique<Consumer>(
            &owner, container, [&seen](WidgetRef& ref) { seen += ref.watch(sourceProvider); }));
    }
    auto& controller = container.read(sourceProvider.notifier());
    int value = 0;
    for (auto _ : state) {
        controller.setState(++value);
        runQueuedRebuilds();
    }
    if (views.back()->updateCount() != int(state.iterations()) + 1) {
        state.SkipWithError("views were not updated");
    }
    benchmark::DoNotOptimize(seen);
    state.SetItemsProcessed(state.iterations() * VIEWS);
}

// The container's part of the same change, without the views' queued
// updates: 16,000 listeners, each replacing its subscription when it hears it.
void BM_SetHeardBySixteenThousandResubscribingListeners(benchmark::State& state) {
    ProviderContainer container;
    std::vector<ProviderSubscription> subs(VIEWS);
    std::vector<int> pending;
    pending.reserve(VIEWS);
    const auto subscribe = [&](int i) {
        subs[i] = container.listen(
            sourceProvider, [&pending, i](const auto&, const int&) { pending.push_back(i); });
    };
    for (int i = 0; i < VIEWS; ++i) {
        subscribe(i);
    }
    auto& controller = container.read(sourceProvider.notifier());
    int value = 0;
    for (auto _ : state) {
        controller.setState(++value);
        for (int i : pending) {
            subscribe(i);  // the old subscription closes as it is replaced
        }
        pending.clear();
    }
    state.SetItemsProcessed(state.iterations() * VIEWS);
}

}  // namespace

BENCHMARK(BM_SetNotifiesThousandListeners);
BENCHMARK(BM_SetRebuildsThousandWatchingProviders);
BENCHMARK(BM_ChainOfHundredRebuiltByTheQueuedTask);
BENCHMARK(BM_ChainOfHundredPulledByARead);
BENCHMARK(BM_SetUpdatesSixteenThousandViews)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetHeardBySixteenThousandResubscribingListeners)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
