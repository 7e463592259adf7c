// Which changes reach listeners and watching providers, per provider kind.
#include <QtTest>

#include "platform/state/state.h"
#include "tests/support/await_task.h"

using namespace quovex::platform;
using namespace quovex::platform::state;

namespace {

// An enum held in state; setting the same enumerator is expected to notify no one.
enum class Mode { grid, list };

// Two fields, so that select tests can change one field while leaving the other alone.
struct Listing {
    QStringList mediaItems;
    bool isLoading = false;
};

// Uses the default comparison: a new record equal to the old still notifies, as its row expects.
class ListingNotifier : public StateNotifier<Listing> {
  public:
    ListingNotifier() : StateNotifier(Listing{}) {}
    void set(Listing next) { setState(std::move(next)); }
};

// A record without equality, as the grid's tiles are.
struct Tile {
    // With no operator==, the rows below expect a copied QList that shares its storage to count as
    // unchanged and a newly built list to count as changed.
    QString name;
};
struct Tiles {
    QList<Tile> tiles;
    bool isLoading = false;
};
class TilesNotifier : public StateNotifier<Tiles> {
  public:
    // Starts with a single tile named "a", so publishing {Tile{"a"}} builds an equal-looking but
    // new list.
    TilesNotifier() : StateNotifier(Tiles{{Tile{"a"}}}) {}
    // Copies the current tiles list into a new record. Only isLoading changes, and selecting tiles
    // expects no notification.
    void setLoading(bool loading) { setState(Tiles{state().tiles, loading}); }
    // Installs the caller's newly built list, which counts as a change even when its tiles look
    // the same.
    void publish(QList<Tile> tiles) { setState(Tiles{std::move(tiles), false}); }
};

// Compares by value instead of by identity.
class EqualityNotifier : public StateNotifier<QStringList> {
  public:
    EqualityNotifier() : StateNotifier(QStringList{}) {}
    void set(QStringList next) { setState(std::move(next)); }

  protected:
    // Returns true only when the lists differ, so setting an empty list over the initial empty
    // list notifies no one.
    bool updateShouldNotify(const QStringList& a, const QStringList& b) const override {
        return a != b;
    }
};

// Setting the same int notifies nothing, while another int notifies once.
class CounterNotifier : public Notifier<int> {
  public:
    int build() override { return 0; }
    void set(int v) { setState(v); }
};

class ManualAsync : public AsyncNotifier<int> {
  public:
    // Builds data(0) and never suspends. Its result lands one microtask later, so setAsync drains
    // before setting its states.
    QCoro::Task<int> build() override { co_return 0; }
    // Lets a scenario push any AsyncValue state directly.
    void set(const AsyncValue<int>& v) { setState(v); }
};

inline const auto intProvider = StateProvider<int>([](Ref&) { return 0; }, "intProvider");
inline const auto boolProvider = StateProvider<bool>([](Ref&) { return false; }, "boolProvider");
inline const auto doubleProvider =
    StateProvider<double>([](Ref&) { return 0.5; }, "doubleProvider");
inline const auto modeProvider =
    StateProvider<Mode>([](Ref&) { return Mode::grid; }, "modeProvider");
inline const auto textProvider =
    StateProvider<QString>([](Ref&) { return QStringLiteral("a"); }, "textProvider");
inline const auto optionalTextProvider = StateProvider<std::optional<QString>>(
    [](Ref&) { return std::optional<QString>(); }, "optionalTextProvider");
inline const auto listProvider =
    StateProvider<QStringList>([](Ref&) { return QStringList{"a"}; }, "listProvider");
// Holds a shared pointer. Setting the same pointer back is skipped, while a new pointer to an
// equal string notifies.
inline const auto pointerProvider = StateProvider<std::shared_ptr<const QString>>(
    [](Ref&) { return std::make_shared<const QString>("client"); }, "pointerProvider");
inline const auto listingProvider = StateNotifierProvider<ListingNotifier, Listing>(
    [](Ref&) { return std::make_shared<ListingNotifier>(); }, "listingProvider");
inline const auto equalityProvider = StateNotifierProvider<EqualityNotifier, QStringList>(
    [](Ref&) { return std::make_shared<EqualityNotifier>(); }, "equalityProvider");
inline const auto tilesProvider = StateNotifierProvider<TilesNotifier, Tiles>(
    [](Ref&) { return std::make_shared<TilesNotifier>(); }, "tilesProvider");
inline const auto tileListProvider = Provider<QList<Tile>>(
    [](Ref& ref) { return ref.watch(tilesProvider).tiles; }, "tileListProvider");
inline const auto counterProvider = NotifierProvider<CounterNotifier, int>("counterProvider");
inline const auto manualAsyncProvider =
    AsyncNotifierProvider<ManualAsync, int>("manualAsyncProvider");
// True for even input. Going from 0 to 2 keeps it true, so no notification. 1 makes it false,
// which notifies.
inline const auto parityProvider =
    Provider<bool>([](Ref& ref) { return ref.watch(intProvider) % 2 == 0; }, "parityProvider");
// Builds a new list each run. Computed providers compare by value, so equal elements do not
// notify.
inline const auto copiedListProvider = Provider<QStringList>(
    [](Ref& ref) { return QStringList(ref.watch(listProvider)); }, "copiedListProvider");
// Throws for negative input, which makes the provider's state an error. That error is reported
// through ListenOptions::onError.
inline const auto failingProvider = Provider<int>(
    [](Ref& ref) {
        const int v = ref.watch(intProvider);
        if (v < 0) {
            throw std::runtime_error("negative");
        }
        return v;
    },
    "failingProvider");

// Points at the test's controllers_ from init() on. eventsProvider appends one controller per
// evaluation, and the stream row writes to the last one.
std::vector<StreamController<int>>* streamControllers = nullptr;
inline const auto eventsProvider = StreamProvider<int>(
    [](Ref&) {
        streamControllers->emplace_back();
        return streamControllers->back().stream();
    },
    "eventsProvider");

// listenerCalls counts value and error notifications after the change. dependentRebuilds counts
// watcher evaluations caused by it.
struct Outcome {
    int listenerCalls = 0;
    int dependentRebuilds = 0;
};

using Change = std::function<void(ProviderContainer&)>;

// Listens to `listenable` and has a provider watch it, then applies `change`
// and lets the queued rebuilds run.
template <class L>
Outcome observe(const L& listenable, const Change& before, const Change& change) {
    // A fresh container per scenario, so no state carries between rows.
    ProviderContainer container;
    // The optional setup runs and settles before anything listens, so its notifications are not
    // counted.
    if (before) {
        before(container);
        processPendingEvents();
    }
    Outcome outcome;
    int evaluations = 0;
    const Provider<int> watcher(
        [&](Ref& ref) {
            try {
                ref.watch(listenable);
            } catch (...) {
            }
            return ++evaluations;
        },
        "watcher");
    ListenOptions options;
    // Error notifications also count as listener calls, so a provider that starts failing still
    // shows one call.
    options.onError = [&](std::exception_ptr) { ++outcome.listenerCalls; };
    auto listener = container.listen(
        listenable, [&](const auto&, const auto&) { ++outcome.listenerCalls; }, options);
    // Keeps the watcher listened to, so it stays alive and is rebuilt when the listenable notifies
    // it.
    auto keepWatcher = container.listen(watcher, [](const auto&, const auto&) {});
    // A coroutine's first result arrives a microtask later: start from a settled state.
    processPendingEvents();
    // Drops the calls that came from settling, such as a coroutine's first result.
    outcome.listenerCalls = 0;
    const int initial = evaluations;
    // Only the change is measured. processPendingEvents then runs the queued rebuilds, whose count
    // is the difference in evaluations.
    change(container);
    processPendingEvents();
    outcome.dependentRebuilds = evaluations - initial;
    return outcome;
}

// Captures the provider by reference, which relies on the providers being namespace-scope objects.
// The value is captured by copy.
template <class P, class T>
Change setTo(const P& provider, T value) {
    return
        [&provider, value](ProviderContainer& c) { c.read(provider.notifier()).setState(value); };
}

using Scenario = std::function<Outcome()>;

}  // namespace

Q_DECLARE_METATYPE(Scenario)

class NotificationFilterTest : public QObject {
    Q_OBJECT
  private slots:
    // init() aims the global pointer at this test's vector, and cleanup() empties it so the next
    // row starts with no controllers.
    void init() { streamControllers = &controllers_; }
    void cleanup() { controllers_.clear(); }

    void changesNotifyListenersAndWatchersAlike_data() {
        QTest::addColumn<Scenario>("scenario");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("rebuilds");

        // A watching provider is rebuilt once per turn with a notification, by default.
        auto row = [](const char* name, Scenario s, int expected, int rebuilds = -1) {
            QTest::newRow(name) << s << expected
                                << (rebuilds < 0 ? (expected > 0 ? 1 : 0) : rebuilds);
        };
        // State holders: identical values are skipped; new objects always notify.
        row(
            "state int set to the same value",
            [] { return observe(intProvider, {}, setTo(intProvider, 0)); }, 0);
        row(
            "state int set to another value",
            [] { return observe(intProvider, {}, setTo(intProvider, 1)); }, 1);
        row(
            "state bool false set to false",
            [] { return observe(boolProvider, {}, setTo(boolProvider, false)); }, 0);
        row(
            "state double set to an equal double",
            [] { return observe(doubleProvider, {}, setTo(doubleProvider, 0.5)); }, 0);
        row(
            "state enum set to the same value",
            [] { return observe(modeProvider, {}, setTo(modeProvider, Mode::grid)); }, 0);
        row(
            "state enum set to another value",
            [] { return observe(modeProvider, {}, setTo(modeProvider, Mode::list)); }, 1);
        row(
            "state string set to an equal string",
            [] { return observe(textProvider, {}, setTo(textProvider, QString("a"))); }, 0);
        row(
            "optional string: none set to none",
            [] {
                return observe(optionalTextProvider, {},
                               setTo(optionalTextProvider, std::optional<QString>()));
            },
            0);
        row(
            "optional string set to an equal string",
            [] {
                return observe(optionalTextProvider,
                               setTo(optionalTextProvider, std::optional<QString>("p")),
                               setTo(optionalTextProvider, std::optional<QString>("p")));
            },
            0);
        // A state holder notifies on a new list even when the elements are equal, unlike a
        // computed provider.
        row(
            "a new list with equal elements",
            [] { return observe(listProvider, {}, setTo(listProvider, QStringList{"a"})); }, 1);
        row(
            "a new empty list over an empty list",
            [] {
                return observe(listProvider, setTo(listProvider, QStringList{}),
                               setTo(listProvider, QStringList{}));
            },
            1);
        row(
            "the same shared pointer",
            [] {
                return observe(pointerProvider, {}, [](ProviderContainer& c) {
                    auto& controller = c.read(pointerProvider.notifier());
                    controller.setState(controller.state());
                });
            },
            0);
        row(
            "a new shared pointer to an equal value",
            [] {
                return observe(pointerProvider, {},
                               setTo(pointerProvider, std::make_shared<const QString>("client")));
            },
            1);

        // Notifiers: identity by default, or their own rule.
        row(
            "state notifier: a new record equal to the old",
            [] {
                return observe(listingProvider, {}, [](ProviderContainer& c) {
                    c.read(listingProvider.notifier()).set(Listing{});
                });
            },
            1);
        row(
            "state notifier comparing by value: an equal list",
            [] {
                return observe(equalityProvider, {}, [](ProviderContainer& c) {
                    c.read(equalityProvider.notifier()).set(QStringList{});
                });
            },
            0);
        row(
            "notifier: the same int",
            [] {
                return observe(counterProvider, {}, [](ProviderContainer& c) {
                    c.read(counterProvider.notifier()).set(0);
                });
            },
            0);
        row(
            "notifier: another int",
            [] {
                return observe(counterProvider, {}, [](ProviderContainer& c) {
                    c.read(counterProvider.notifier()).set(3);
                });
            },
            1);

        // Computed providers: by value.
        row(
            "computed value unchanged although its input changed",
            [] { return observe(parityProvider, {}, setTo(intProvider, 2)); }, 0);
        row(
            "computed value changed",
            [] { return observe(parityProvider, {}, setTo(intProvider, 1)); }, 1);
        row(
            "computed list rebuilt with equal elements",
            [] { return observe(copiedListProvider, {}, setTo(listProvider, QStringList{"a"})); },
            0);
        row(
            "computed provider starts failing",
            [] { return observe(failingProvider, {}, setTo(intProvider, -1)); }, 1);
        row(
            "computed provider recovers from a failure",
            [] { return observe(failingProvider, setTo(intProvider, -1), setTo(intProvider, 0)); },
            1);

        // Selecting one field.
        row(
            "select: only another field changed",
            [] {
                return observe(listingProvider.select(&Listing::mediaItems), {},
                               [](ProviderContainer& c) {
                                   auto& n = c.read(listingProvider.notifier());
                                   n.set(Listing{n.state().mediaItems, true});
                               });
            },
            0);
        row(
            "select: a new list with equal elements",
            [] {
                return observe(
                    listingProvider.select(&Listing::mediaItems), {}, [](ProviderContainer& c) {
                        c.read(listingProvider.notifier()).set(Listing{QStringList{}, true});
                    });
            },
            0);
        row(
            "select: the selected field changed",
            [] {
                return observe(listingProvider.select(&Listing::mediaItems), {},
                               [](ProviderContainer& c) {
                                   c.read(listingProvider.notifier()).set(Listing{{"tile"}, false});
                               });
            },
            1);

        // Values without equality: the same storage is the same value.
        row(
            "select: a list without equality, only another field changed",
            [] {
                return observe(tilesProvider.select(&Tiles::tiles), {}, [](ProviderContainer& c) {
                    c.read(tilesProvider.notifier()).setLoading(true);
                });
            },
            0);
        row(
            "select: a new list without equality",
            [] {
                return observe(tilesProvider.select(&Tiles::tiles), {}, [](ProviderContainer& c) {
                    c.read(tilesProvider.notifier()).publish({Tile{"a"}});
                });
            },
            1);
        row(
            "computed list without equality: the same list again",
            [] {
                return observe(tileListProvider, {}, [](ProviderContainer& c) {
                    c.read(tilesProvider.notifier()).setLoading(true);
                });
            },
            0);
        // The error and the recovery fall in separate turns, because processPendingEvents runs
        // between them. The watcher is therefore rebuilt in both turns, while the listener is
        // called once in total.
        row(
            "select: recovering from an error to the same value",
            [] {
                return observe(failingProvider.select([](int v) { return v > 5; }), {},
                               [](ProviderContainer& c) {
                                   setTo(intProvider, -1)(c);
                                   processPendingEvents();
                                   setTo(intProvider, 1)(c);
                               });
            },
            1, 2);

        // Asynchronous values: loading starting or stopping, and every new result.
        auto setAsync = [](std::vector<AsyncValue<int>> states) {
            return [states](ProviderContainer& c) {
                // Its build's result first, so that only these states follow.
                c.read(manualAsyncProvider);
                drainMicrotasks();
                for (const auto& s : states) {
                    c.read(manualAsyncProvider.notifier()).set(s);
                }
            };
        };
        // A new data result notifies even when it equals the current data.
        row(
            "async: equal data again",
            [setAsync] {
                return observe(manualAsyncProvider, {}, setAsync({AsyncValue<int>::data(0)}));
            },
            1);
        row(
            "async: data to loading",
            [setAsync] {
                return observe(manualAsyncProvider, {}, setAsync({AsyncValue<int>::loading()}));
            },
            1);
        // Loading set over loading is not a start or stop of loading, so nothing is notified.
        row(
            "async: loading to loading",
            [setAsync] {
                return observe(manualAsyncProvider, setAsync({AsyncValue<int>::loading()}),
                               setAsync({AsyncValue<int>::loading()}));
            },
            0);
        row(
            "async: loading to data",
            [setAsync] {
                return observe(manualAsyncProvider, setAsync({AsyncValue<int>::loading()}),
                               setAsync({AsyncValue<int>::data(5)}));
            },
            1);
        row(
            "async: data to error",
            [setAsync] {
                return observe(manualAsyncProvider, {},
                               setAsync({AsyncValue<int>::error(
                                   std::make_exception_ptr(std::runtime_error("x")))}));
            },
            1);
        // Every stream event is a new result: two equal events give two listener calls, while the
        // watcher is rebuilt once for the turn.
        row(
            "stream: two equal events",
            [] {
                return observe(eventsProvider, {}, [](ProviderContainer&) {
                    streamControllers->back().add(7);
                    streamControllers->back().add(7);
                });
            },
            2);
    }

    // Runs the row's scenario, then checks both counts against the row's expectations.
    void changesNotifyListenersAndWatchersAlike() {
        QFETCH(Scenario, scenario);
        QFETCH(int, expected);
        QFETCH(int, rebuilds);
        const Outcome outcome = scenario();
        QCOMPARE(outcome.listenerCalls, expected);
        QCOMPARE(outcome.dependentRebuilds, rebuilds);
    }

  private:
    // Owns the stream controllers that eventsProvider creates during a row. cleanup() releases
    // them.
    std::vector<StreamController<int>> controllers_;
};

QTEST_GUILESS_MAIN(NotificationFilterTest)
#include "test_notification_filters.moc"
