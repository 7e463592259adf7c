// Future, stream and asynchronous-notifier providers: loading, results,
// reloads, stale evaluations and the shared current future.
#include <QtTest>

#include "platform/state/state.h"
#include "tests/support/await_task.h"

using namespace quovex::platform;
using namespace quovex::platform::state;

namespace {

// Each evaluation of gatedProvider waits on its own gate.
struct Harness {
    // One Completer per evaluation of gatedProvider, appended in evaluation order. Tests finish
    // the n-th evaluation by completing gates[n].
    std::vector<Completer<int>> gates;
    int finished = 0;  // side effects of evaluations, stale ones included
    // running counts evaluations currently suspended on a gate. maxRunning keeps the highest count
    // reached, which shows whether evaluations overlapped.
    int running = 0;
    int maxRunning = 0;
    // Counts evaluations of futureWatcherProvider, that is, how often a new gatedProvider future
    // re-ran it.
    int futureWatcher = 0;
    // Makes failingProvider throw before its first co_await instead of after a yield.
    bool throwSynchronously = false;
    // One controller per eventsProvider evaluation. streamsCancelled counts how many of those
    // streams had their cancel callback run.
    std::vector<StreamController<QString>> streams;
    int streamsCancelled = 0;
};
// The provider lambdas capture nothing, so they reach per-test state through this pointer. init()
// points it at the test's harness_ before every slot.
Harness* harness = nullptr;

inline const auto inputProvider = StateProvider<int>([](Ref&) { return 0; }, "inputProvider");

// The result is the gate's value plus the input watched at evaluation start. For example, input
// 100 with gate value 2 gives 102.
inline const auto gatedProvider = FutureProvider<int>(
    [](Ref& ref) -> QCoro::Task<int> {
        const int input = ref.watch(inputProvider);
        // The gate is created synchronously, before the first suspension. A read that starts an
        // evaluation therefore makes gates[n] available to the test at once.
        harness->gates.emplace_back();
        SharedFuture<int> gate = harness->gates.back().future();
        ++harness->running;
        harness->maxRunning = std::max(harness->maxRunning, harness->running);
        // The evaluation stays suspended here, and counted in running, until the test completes
        // this evaluation's gate.
        const int value = co_await gate;
        --harness->running;
        ++harness->finished;
        co_return value + input;
    },
    "gatedProvider");

// Never suspends. Its result is still delivered only in a later microtask, as the first test
// checks.
inline const auto immediateProvider = FutureProvider<QString>(
    [](Ref& ref) -> QCoro::Task<QString> {
        co_return QStringLiteral("v%1").arg(ref.watch(inputProvider));
    },
    "immediateProvider");

// Input 1 fails with a fixed message, either before the first suspension or after one yield,
// depending on throwSynchronously. Other inputs yield once and return input * 10, so input 2 gives
// 20.
inline const auto failingProvider = FutureProvider<int>(
    [](Ref& ref) -> QCoro::Task<int> {
        const int input = ref.watch(inputProvider);
        if (input == 1) {
            if (harness->throwSynchronously) {
                throw std::runtime_error("Failed to load items: broken");
            }
            co_await yieldToEventLoop();
            throw std::runtime_error("Failed to load items: broken");
        }
        co_await yieldToEventLoop();
        co_return input * 10;
    },
    "failingProvider");

// Watches the current future of gatedProvider and waits for it.
inline const auto futureWatcherProvider = FutureProvider<int>(
    [](Ref& ref) -> QCoro::Task<int> {
        ++harness->futureWatcher;
        // Watches the future, not the value, of gatedProvider. It re-runs only when a new future
        // is installed and doubles that future's result: gate 1 plus input 3 gives 4, and doubled
        // gives 8.
        co_return co_await ref.watch(gatedProvider.future()) * 2;
    },
    "futureWatcherProvider");

inline const auto eventsProvider = StreamProvider<QString>(
    [](Ref& ref) {
        // The watch is used only so that an input change re-evaluates this provider, which creates
        // a new controller and cancels the previous stream.
        ref.watch(inputProvider);
        harness->streams.emplace_back();
        harness->streams.back().setOnCancel([] { ++harness->streamsCancelled; });
        return harness->streams.back().stream();
    },
    "eventsProvider");

class ProjectsNotifier : public AsyncNotifier<QStringList> {
  public:
    // Each build counts itself, watches the input and yields once before returning
    // "project<input>". An input change therefore rebuilds it asynchronously.
    QCoro::Task<QStringList> build() override {
        ++builds;
        const int input = ref().watch(inputProvider);
        co_await yieldToEventLoop();
        co_return QStringList{QStringLiteral("project%1").arg(input)};
    }
    // Replaces the state with data directly. The test reads the new value right after the call,
    // with no event processing.
    void rename(QString name) { setState(AsyncValue<QStringList>::data({name})); }
    // Goes through update() with a function that appends to the current list. The returned task is
    // not complete when this returns.
    QCoro::Task<QStringList> append(QString name) {
        return update([name](QStringList names) {
            names.append(name);
            return names;
        });
    }
    int builds = 0;
};
inline const auto projectsProvider =
    AsyncNotifierProvider<ProjectsNotifier, QStringList>("projectsProvider");

QCoro::Task<int> awaitCurrentFuture(ProviderContainer& c) {
    // Reads the current future at call time and awaits it. Waiters started while a load is pending
    // get the result of whichever evaluation finally settles it.
    co_return co_await c.read(gatedProvider.future());
}

void setInput(ProviderContainer& c, int v) {
    c.read(inputProvider.notifier()).setState(v);
}

using Trigger = std::function<void(ProviderContainer&)>;

}  // namespace

Q_DECLARE_METATYPE(Trigger)
Q_DECLARE_METATYPE(AsyncValue<int>)

class FutureProviderTest : public QObject {
    Q_OBJECT
  private slots:
    // Fresh harness state for every slot, with the global pointer re-aimed at it.
    void init() {
        harness_ = Harness{};
        harness = &harness_;
    }

    // A coroutine is asynchronous even when it never suspends: its result is
    // delivered one microtask later, so loading (or reloading) is seen first.
    void aCoroutineThatFinishesAtOnceDeliversItsResultLater_data() {
        QTest::addColumn<bool>("reEvaluate");
        QTest::addColumn<bool>("readAfterTheChange");
        QTest::newRow("first evaluation") << false << false;
        QTest::newRow("re-evaluation after a change, read at once") << true << true;
        QTest::newRow("re-evaluation after a change, left to the listener") << true << false;
    }

    void aCoroutineThatFinishesAtOnceDeliversItsResultLater() {
        QFETCH(bool, reEvaluate);
        QFETCH(bool, readAfterTheChange);
        ProviderContainer c;
        QList<AsyncValue<QString>> seen;
        auto sub = c.listen(
            immediateProvider, [&](const auto&, const AsyncValue<QString>& v) { seen << v; },
            ListenOptions{.fireImmediately = true});
        // Rows with reEvaluate first let the initial value arrive and drop it from seen, so only
        // the effects of the input change remain.
        if (reEvaluate) {
            drainMicrotasks();
            seen.clear();
            setInput(c, 1);
            if (readAfterTheChange) {
                // Reading right after the change re-evaluates at once. The listener then sees
                // reloading synchronously and the value only later, so the shared checks below
                // apply.
                c.read(immediateProvider);
            } else {
                // The container re-evaluates what is listened to by itself:
                // reloading, then the value.
                QVERIFY(quovex::test::waitUntil([&] { return seen.size() >= 2; }));
                QVERIFY(seen[0].isReloading());
                QCOMPARE(seen[1].requireValue(), QStringLiteral("v1"));
                QCOMPARE(seen.size(), 2);
                return;
            }
        }
        QCOMPARE(seen.size(), 1);
        QVERIFY(seen[0].isLoading());
        QCOMPARE(seen[0].isReloading(), reEvaluate);
        // The coroutine has already run to its end, but the future is still not ready until the
        // microtasks are drained.
        QVERIFY(!c.read(immediateProvider.future()).isReady());
        drainMicrotasks();
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[1].requireValue(), reEvaluate ? QStringLiteral("v1") : QStringLiteral("v0"));
        QVERIFY(!seen[1].isLoading());
    }

    // Awaiting a future that has already completed still lets the microtasks
    // queued before it run first.
    void awaitingACompletedFutureYieldsToEarlierMicrotasks() {
        ProviderContainer c;
        auto sub = c.listen(projectsProvider, [](const auto&, const auto&) {});
        QVERIFY(quovex::test::waitUntil([&] { return c.read(projectsProvider).hasValue(); }));
        ProjectsNotifier& notifier = c.read(projectsProvider.notifier());
        QStringList order;
        // Queued before append() runs. When drained, it runs first and records the list without
        // "more".
        scheduleMicrotask([&] { order << c.read(projectsProvider).requireValue().join(','); });
        auto appended = SharedFuture<QStringList>::fromTask(notifier.append("more"));
        QVERIFY(!appended.isReady());
        // append() has not yet changed the state when it returns.
        QCOMPARE(c.read(projectsProvider).requireValue(), QStringList({"project0"}));
        drainMicrotasks();
        QCOMPARE(order, QStringList({"project0"}));
        QCOMPARE(appended.value(), QStringList({"project0", "more"}));
    }

    void theFirstEvaluationIsLoadingThenData() {
        ProviderContainer c;
        QList<AsyncValue<int>> seen;
        auto sub =
            c.listen(gatedProvider, [&](const auto&, const AsyncValue<int>& v) { seen << v; });
        // The read starts the first evaluation. The listener was registered without
        // fireImmediately and is not called for this initial loading state, so seen gets only
        // data(5).
        const AsyncValue<int> first = c.read(gatedProvider);
        QVERIFY(first.isLoading());
        QVERIFY(!first.hasValue());
        QCOMPARE(first.kind(), AsyncValue<int>::Kind::loading);
        harness->gates[0].complete(5);
        processPendingEvents();
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0], AsyncValue<int>::data(5));
    }

    // A dependency change shows "reloading" (loading with the earlier value), an
    // invalidation "refreshing" (the earlier value, loading); both: the change wins.
    void aReEvaluationKeepsTheEarlierValue_data() {
        QTest::addColumn<Trigger>("trigger");
        QTest::addColumn<bool>("reloading");
        QTest::addColumn<QString>("shownByWhen");
        QTest::newRow("dependency changed")
            << Trigger([](ProviderContainer& c) { setInput(c, 1); }) << true << "loading";
        QTest::newRow("invalidated")
            << Trigger([](ProviderContainer& c) { c.invalidate(gatedProvider); }) << false
            << "data 5";
        QTest::newRow("invalidated and dependency changed") << Trigger([](ProviderContainer& c) {
            c.invalidate(gatedProvider);
            setInput(c, 1);
        }) << true << "loading";
    }

    // Rows: a dependency change gives reloading, which when() shows as loading. An invalidation
    // gives refreshing, which when() shows as "data 5" by default. Doing both gives reloading. The
    // last gate adds the input, so the final value is 7 + 0 or 7 + 1.
    void aReEvaluationKeepsTheEarlierValue() {
        QFETCH(Trigger, trigger);
        QFETCH(bool, reloading);
        QFETCH(QString, shownByWhen);
        ProviderContainer c;
        // The first read starts evaluation 0, which then settles at 5 before the trigger is
        // applied.
        c.read(gatedProvider);
        harness->gates[0].complete(5);
        processPendingEvents();
        trigger(c);
        const AsyncValue<int> value = c.read(gatedProvider);
        QVERIFY(value.isLoading());
        QVERIFY(value.hasValue());
        QCOMPARE(*value.valueOrNull(), 5);
        QCOMPARE(value.isReloading(), reloading);
        QCOMPARE(value.isRefreshing(), !reloading);
        const QString shown =
            value.when([](const int& v) { return QStringLiteral("data %1").arg(v); },
                       [](std::exception_ptr) { return QStringLiteral("error"); },
                       [] { return QStringLiteral("loading"); });
        QCOMPARE(shown, shownByWhen);
        harness->gates.back().complete(7);
        processPendingEvents();
        QVERIFY(!c.read(gatedProvider).isLoading());
        QCOMPARE(c.read(gatedProvider).requireValue(), 7 + c.read(inputProvider));
    }

    // Data to loading and loading to data each notify once. A second input change while still
    // loading gives another loading state and is not notified, so the count goes 1, 1, 2.
    void loadingNotifiesWhenItStartsAndStopsOnly() {
        ProviderContainer c;
        c.read(gatedProvider);
        harness->gates[0].complete(1);
        processPendingEvents();
        int notified = 0;
        auto sub = c.listen(gatedProvider, [&](const auto&, const auto&) { ++notified; });
        setInput(c, 1);
        c.read(gatedProvider);  // data -> loading
        QCOMPARE(notified, 1);
        setInput(c, 2);
        c.read(gatedProvider);  // loading -> loading
        QCOMPARE(notified, 1);
        harness->gates.back().complete(1);
        processPendingEvents();  // loading -> data
        QCOMPARE(notified, 2);
    }

    void aReplacedEvaluationsResultIsDroppedButItsSideEffectsRun_data() {
        QTest::addColumn<bool>("olderFinishesFirst");
        QTest::newRow("older finishes first") << true;
        QTest::newRow("newer finishes first") << false;
    }

    // The listener's evaluation uses input 0 and gates[0]; the change to 100 starts gates[1] while
    // the first is still suspended. Whichever finishes first, only the newer result is kept: 2 +
    // 100 = 102. finished reaching 2 shows the older body still ran to its end.
    void aReplacedEvaluationsResultIsDroppedButItsSideEffectsRun() {
        QFETCH(bool, olderFinishesFirst);
        ProviderContainer c;
        auto sub = c.listen(gatedProvider, [](const auto&, const auto&) {});
        setInput(c, 100);
        processPendingEvents();
        QCOMPARE(harness->gates.size(), std::size_t(2));
        QCOMPARE(harness->maxRunning, 2);  // evaluations overlap
        if (olderFinishesFirst) {
            harness->gates[0].complete(1);
            processPendingEvents();
            // The older evaluation's result was dropped, so the provider is still loading after it
            // completes.
            QVERIFY(c.read(gatedProvider).isLoading());
            harness->gates[1].complete(2);
        } else {
            harness->gates[1].complete(2);
            processPendingEvents();
            harness->gates[0].complete(1);
        }
        processPendingEvents();
        QCOMPARE(harness->finished, 2);
        QCOMPARE(c.read(gatedProvider), AsyncValue<int>::data(102));
    }

    // Both waiters start while evaluation 0 is pending. The input change replaces the evaluation
    // but keeps the same pending future. Completing the old gate settles nothing, and the new gate
    // gives 2 + 10 = 12 to both waiters.
    void waitersOfAPendingFutureReceiveTheNewestResult() {
        ProviderContainer c;
        const SharedFuture<int> before = c.read(gatedProvider.future());
        auto first = SharedFuture<int>::fromTask(awaitCurrentFuture(c));
        auto second = SharedFuture<int>::fromTask(awaitCurrentFuture(c));
        setInput(c, 10);
        const SharedFuture<int> after = c.read(gatedProvider.future());
        QVERIFY(before == after);  // still pending: the same future
        harness->gates[0].complete(1);
        processPendingEvents();
        QVERIFY(!first.isReady());
        harness->gates[1].complete(2);
        processPendingEvents();
        QCOMPARE(first.value(), 12);
        QCOMPARE(second.value(), 12);
    }

    // Trace: gate 1 gives 1, and the watcher doubles it to 2. Completing that future did not
    // re-run the watcher. Input 3 installs a new future, while the finished one keeps 1. The
    // watcher re-runs, and gate 1 + 3 gives 4, doubled to 8.
    void afterAFinishedLoadTheCurrentFutureIsANewOne() {
        ProviderContainer c;
        auto sub = c.listen(futureWatcherProvider, [](const auto&, const auto&) {});
        harness->gates[0].complete(1);
        processPendingEvents();
        QCOMPARE(c.read(futureWatcherProvider), AsyncValue<int>::data(2));
        QCOMPARE(harness->futureWatcher, 1);  // completing the future notified nobody
        const SharedFuture<int> finished = c.read(gatedProvider.future());
        setInput(c, 3);
        const SharedFuture<int> next = c.read(gatedProvider.future());
        QVERIFY(!(finished == next));
        QCOMPARE(finished.value(), 1);
        processPendingEvents();
        QCOMPARE(harness->futureWatcher, 2);  // the new future re-evaluated its watcher
        harness->gates.back().complete(1);
        processPendingEvents();
        QCOMPARE(c.read(futureWatcherProvider).requireValue(), 8);
    }

    void anErrorIsShownAndTheNextEvaluationRecovers_data() {
        QTest::addColumn<bool>("synchronous");
        QTest::newRow("thrown before suspending") << true;
        QTest::newRow("thrown after suspending") << false;
    }

    // For both ways of throwing, the provider ends in an error with no value, and the error text
    // is the exception message. The stack trace names the provider, and a coroutine awaiting the
    // future gets the error. Input 2 then recovers with 2 * 10 = 20.
    void anErrorIsShownAndTheNextEvaluationRecovers() {
        QFETCH(bool, synchronous);
        harness->throwSynchronously = synchronous;
        ProviderContainer c;
        setInput(c, 1);
        auto sub = c.listen(failingProvider, [](const auto&, const auto&) {});
        auto waiter = SharedFuture<int>::fromTask([](ProviderContainer& c) -> QCoro::Task<int> {
            co_return co_await c.read(failingProvider.future());
        }(c));
        QVERIFY(quovex::test::waitUntil([&] { return !c.read(failingProvider).isLoading(); }));
        const AsyncValue<int> failed = c.read(failingProvider);
        QVERIFY(failed.hasError());
        QVERIFY(!failed.hasValue());
        QCOMPARE(failed.errorText(), QStringLiteral("Failed to load items: broken"));
        QVERIFY(failed.stackTrace().contains("failingProvider"));
        processPendingEvents();
        QVERIFY(waiter.hasError());
        setInput(c, 2);
        QVERIFY(quovex::test::waitUntil([&] { return !c.read(failingProvider).isLoading(); }));
        QCOMPARE(c.read(failingProvider), AsyncValue<int>::data(20));
    }

    // Input 2 first settles at 20. Input 1 then fails, and the error state keeps 20 as its earlier
    // value. when() picks the error branch (1) by default and the data branch (0) with skipError.
    void anErrorAfterAValueKeepsTheValue() {
        ProviderContainer c;
        setInput(c, 2);
        auto sub = c.listen(failingProvider, [](const auto&, const auto&) {});
        QVERIFY(quovex::test::waitUntil([&] { return c.read(failingProvider).hasValue(); }));
        setInput(c, 1);
        QVERIFY(quovex::test::waitUntil([&] { return !c.read(failingProvider).isLoading(); }));
        const AsyncValue<int> value = c.read(failingProvider);
        QVERIFY(value.hasError());
        QVERIFY(value.hasValue());
        QCOMPARE(*value.valueOrNull(), 20);
        QCOMPARE(value.when([](const int&) { return 0; }, [](std::exception_ptr) { return 1; },
                            [] { return 2; }),
                 1);
        QCOMPARE(value.when([](const int&) { return 0; }, [](std::exception_ptr) { return 1; },
                            [] { return 2; }, WhenOptions{.skipError = true}),
                 0);
    }

    // Two equal events both reach the listener. The input change cancels stream 0 and shows
    // reloading. A late event on stream 0 is ignored, and an error on stream 1 becomes an error
    // state that keeps "e1".
    void everyStreamEventIsDataAndAReEvaluationCancelsTheOldStream() {
        ProviderContainer c;
        QStringList seen;
        auto sub = c.listen(eventsProvider, [&](const auto&, const AsyncValue<QString>& v) {
            if (!v.isLoading() && !v.hasError()) {
                seen << v.requireValue();
            }
        });
        QVERIFY(c.read(eventsProvider).isLoading());
        harness->streams[0].add("e1");
        harness->streams[0].add("e1");
        processPendingEvents();
        QCOMPARE(seen, QStringList({"e1", "e1"}));
        setInput(c, 1);
        processPendingEvents();
        QCOMPARE(harness->streamsCancelled, 1);
        QVERIFY(c.read(eventsProvider).isReloading());
        harness->streams[0].add("stale");
        harness->streams[1].addError(
            std::make_exception_ptr(std::runtime_error("Event stream error")));
        processPendingEvents();
        QCOMPARE(seen, QStringList({"e1", "e1"}));
        QVERIFY(c.read(eventsProvider).hasError());
        QCOMPARE(*c.read(eventsProvider).valueOrNull(), QStringLiteral("e1"));
    }

    void anAsynchronousNotifierBuildsAndSetsItsState() {
        ProviderContainer c;
        auto sub = c.listen(projectsProvider, [](const auto&, const auto&) {});
        QVERIFY(c.read(projectsProvider).isLoading());
        QVERIFY(quovex::test::waitUntil([&] { return c.read(projectsProvider).hasValue(); }));
        QCOMPARE(c.read(projectsProvider).requireValue(), QStringList({"project0"}));
        ProjectsNotifier& notifier = c.read(projectsProvider.notifier());
        notifier.rename("renamed");
        QCOMPARE(c.read(projectsProvider).requireValue(), QStringList({"renamed"}));
        // awaitTask runs the append to completion and gives back the updated list.
        QCOMPARE(quovex::test::awaitTask(notifier.append("more")),
                 QStringList({"renamed", "more"}));
        setInput(c, 4);
        QVERIFY(quovex::test::waitUntil([&] { return !c.read(projectsProvider).isLoading(); }));
        QCOMPARE(c.read(projectsProvider).requireValue(), QStringList({"project4"}));
        // The input change rebuilt the state through the same notifier object, so build() ran
        // twice on it.
        QCOMPARE(&c.read(projectsProvider.notifier()), &notifier);  // rebuilt in place
        QCOMPARE(notifier.builds, 2);
    }

    void overriddenFutureProvidersGiveTheirValue_data() {
        QTest::addColumn<AsyncValue<int>>("value");
        QTest::newRow("a value") << AsyncValue<int>::data(9);
        QTest::newRow("loading") << AsyncValue<int>::loading();
        QTest::newRow("an error") << AsyncValue<int>::error(
            std::make_exception_ptr(std::runtime_error("Failed to load items: broken")));
    }

    // Overriding with an AsyncValue means gatedProvider's body never runs, which an empty gates
    // list shows. Its state and futureWatcherProvider's both follow the override. For data(9), the
    // watcher gives 9 * 2 = 18; an error reaches the watcher with the same text; loading stays
    // loading in both.
    void overriddenFutureProvidersGiveTheirValue() {
        QFETCH(AsyncValue<int>, value);
        ProviderContainer c({gatedProvider.overrideWithValue(value)});
        auto sub = c.listen(futureWatcherProvider, [](const auto&, const auto&) {});
        QCOMPARE(c.read(gatedProvider).kind(), value.kind());
        processPendingEvents();
        const AsyncValue<int> shown = c.read(gatedProvider);
        const AsyncValue<int> watcher = c.read(futureWatcherProvider);
        QVERIFY(harness->gates.empty());
        QCOMPARE(shown.isLoading(), value.isLoading());
        QCOMPARE(watcher.isLoading(), value.isLoading());
        if (value.hasValue()) {
            QCOMPARE(shown, value);
            QCOMPARE(watcher.requireValue(), 18);
        } else if (value.hasError()) {
            QCOMPARE(shown.errorText(), QStringLiteral("Failed to load items: broken"));
            QCOMPARE(watcher.errorText(), QStringLiteral("Failed to load items: broken"));
        }
    }

    void overridingAPlainValueStillShowsItAtOnce() {
        // Overriding with a plain value yields data(9) on the first read, with no loading state
        // first.
        ProviderContainer c({gatedProvider.overrideWithValue(9)});
        QCOMPARE(c.read(gatedProvider), AsyncValue<int>::data(9));
    }

  private:
    // Owned by the test object. harness points here during each slot, so every slot starts from a
    // default Harness.
    Harness harness_;
};

QTEST_GUILESS_MAIN(FutureProviderTest)
#include "test_future_provider.moc"
