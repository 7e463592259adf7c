// What Ref and ProviderContainer promise: listen timing, lazy rebuilds,
// lifetimes, families, overrides and self-reads.
#include <QtTest>

#include "platform/log/debug_log.h"
#include "platform/state/state.h"
#include "tests/support/await_task.h"

using namespace quovex::platform;
using namespace quovex::platform::state;

namespace {

// Each field counts the evaluations or disposals of one provider below. The tests compare these
// counts to see exactly when a rebuild or invalidation happened.
struct Counters {
    int combined = 0;
    int combinedDisposed = 0;
    int chainTail = 0;
    int parityWatcher = 0;
    int tileWatcher = 0;
    int listenerOwner = 0;
    int listenerCalls = 0;
    int lazy = 0;
    int created = 0;
    int createdDisposed = 0;
    int family = 0;
    int notifierWatcher = 0;
};
// Rebound to a fresh Counters by init() before every test.
Counters* counters = nullptr;

inline const auto aProvider = StateProvider<int>([](Ref&) { return 0; }, "aProvider");
inline const auto bProvider = StateProvider<int>([](Ref&) { return 0; }, "bProvider");
inline const auto cProvider = StateProvider<int>([](Ref&) { return 0; }, "cProvider");

// Watches three state providers, so a change to any of them invalidates it. The dispose counter
// shows the invalidation apart from the rebuild.
inline const auto combinedProvider = Provider<int>(
    [](Ref& ref) {
        ++counters->combined;
        ref.onDispose([] { ++counters->combinedDisposed; });
        return ref.watch(aProvider) + ref.watch(bProvider) + ref.watch(cProvider);
    },
    "combinedProvider");

// Three-step chain: head is a + 1, middle is head * 10, and tail is middle + 5. With a = 0 the
// tail is (0+1)*10+5 = 15; with a = 2 it is 35.
inline const auto chainHeadProvider =
    Provider<int>([](Ref& ref) { return ref.watch(aProvider) + 1; }, "chainHeadProvider");
inline const auto chainMiddleProvider = Provider<int>(
    [](Ref& ref) { return ref.watch(chainHeadProvider) * 10; }, "chainMiddleProvider");
inline const auto chainTailProvider = Provider<int>(
    [](Ref& ref) {
        ++counters->chainTail;
        return ref.watch(chainMiddleProvider) + 5;
    },
    "chainTailProvider");

// Gives only even or odd. Moving a from 0 to 2 rebuilds this provider to an equal value, while 2
// to 3 changes it.
inline const auto parityProvider =
    Provider<bool>([](Ref& ref) { return ref.watch(aProvider) % 2 == 0; }, "parityProvider");
inline const auto parityWatcherProvider = Provider<QString>(
    [](Ref& ref) {
        ++counters->parityWatcher;
        return ref.watch(parityProvider) ? QStringLiteral("even") : QStringLiteral("odd");
    },
    "parityWatcherProvider");

struct PagedState {
    QStringList mediaItems;
    bool isLoading = false;
};
// setLoading keeps the current items and changes only the flag. publish replaces the items and
// clears the flag.
class PagedNotifier : public StateNotifier<PagedState> {
  public:
    PagedNotifier() : StateNotifier(PagedState{}) {}
    void setLoading(bool loading) { setState(PagedState{state().mediaItems, loading}); }
    void publish(QStringList items) { setState(PagedState{std::move(items), false}); }
};
inline const auto pagedProvider = StateNotifierProvider<PagedNotifier, PagedState>(
    [](Ref&) { return std::make_shared<PagedNotifier>(); }, "pagedProvider");
// Watches only the mediaItems field through select(), so changes to isLoading alone should not
// re-run it.
inline const auto tileCountProvider = Provider<int>(
    [](Ref& ref) {
        ++counters->tileWatcher;
        return static_cast<int>(ref.watch(pagedProvider.select(&PagedState::mediaItems)).size());
    },
    "tileCountProvider");

// Listens to bProvider; re-evaluated when aProvider changes.
inline const auto listenerOwnerProvider = Provider<int>(
    [](Ref& ref) {
        // Every evaluation registers a fresh listener on bProvider. The test checks that the
        // listener from an earlier evaluation is closed when the provider re-runs.
        ++counters->listenerOwner;
        ref.listen(bProvider,
                   [](const std::optional<int>&, const int&) { ++counters->listenerCalls; });
        return ref.watch(aProvider);
    },
    "listenerOwnerProvider");

// Doubles a; tests use it with no listener to show that rebuilds wait for a read.
inline const auto lazyProvider = Provider<int>(
    [](Ref& ref) {
        ++counters->lazy;
        return ref.watch(aProvider) * 2;
    },
    "lazyProvider");

inline const auto createdProvider = Provider<QString>(
    [](Ref& ref) {
        ++counters->created;
        ref.onDispose([] { ++counters->createdDisposed; });
        return QStringLiteral("made");
    },
    "createdProvider");

// Always true unless a container overrides it. authLabelProvider maps it to "on" or "off".
inline const auto firebaseEnabledProvider =
    Provider<bool>([](Ref&) { return true; }, "firebaseEnabledProvider");
inline const auto authLabelProvider = Provider<QString>(
    [](Ref& ref) {
        return ref.watch(firebaseEnabledProvider) ? QStringLiteral("on") : QStringLiteral("off");
    },
    "authLabelProvider");

inline const auto itemNameProvider = Provider<QString>::family<QString>(
    [](Ref&, const QString& qref) {
        ++counters->family;
        return qref.section('/', -1);
    },
    "itemNameProvider");
// Each depth gets its own state with a default of depth * 0.25, so depth 2 starts at 0.5.
inline const auto zoomPerDepthProvider = StateProvider<double>::family<int>(
    [](Ref&, const int& depth) { return depth * 0.25; }, "zoomPerDepthProvider");

// Self and cyclic reads.
// Naming itself needs the provider's type spelled out instead of auto.
const Provider<int> selfReadingProvider([](Ref& ref) { return ref.read(selfReadingProvider) + 1; },
                                        "selfReadingProvider");
const Provider<int> selfWatchingProvider(
    [](Ref& ref) { return ref.watch(selfWatchingProvider) + 1; }, "selfWatchingProvider");
// The extern declaration lets cycleAProvider name cycleBProvider before it is defined, which
// closes the loop A → B → A.
extern const Provider<int> cycleBProvider;
inline const auto cycleAProvider =
    Provider<int>([](Ref& ref) { return ref.watch(cycleBProvider) + 1; }, "cycleAProvider");
const Provider<int> cycleBProvider([](Ref& ref) { return ref.watch(cycleAProvider) + 1; },
                                   "cycleBProvider");
// Yields first, then awaits its own future, so the cycle is found only after the provider has
// started loading. The test expects an error value here, not a synchronous throw.
const FutureProvider<int> selfFutureProvider(
    [](Ref& ref) -> QCoro::Task<int> {
        co_await yieldToEventLoop();
        co_return co_await ref.watch(selfFutureProvider.future());
    },
    "selfFutureProvider");

class SelfReadingNotifier : public StateNotifier<int> {
  public:
    explicit SelfReadingNotifier(Ref& ref);
};
inline const auto selfReadingNotifierProvider = StateNotifierProvider<SelfReadingNotifier, int>(
    [](Ref& ref) { return std::make_shared<SelfReadingNotifier>(ref); },
    "selfReadingNotifierProvider");
// The base is initialised from a read of the very provider that is still creating this object.
SelfReadingNotifier::SelfReadingNotifier(Ref& ref)
    : StateNotifier(ref.read(selfReadingNotifierProvider)) {}

// A notifier whose provider is rebuilt when aProvider changes, and a watcher of the notifier.
class OwnedNotifier : public StateNotifier<int> {
  public:
    // alive counts the instances that currently exist, so a test can see old notifiers being
    // freed.
    explicit OwnedNotifier(int start) : StateNotifier(start) { ++alive; }
    ~OwnedNotifier() override { --alive; }
    void bump() { setState(state() + 1); }
    static inline int alive = 0;
};
// The notifier made last, for a test that holds on to one.
std::weak_ptr<OwnedNotifier> lastOwnedNotifier;
// Watching a means each change to a builds a new OwnedNotifier that starts at a's value. The
// weak_ptr records the newest one without keeping it alive.
inline const auto ownedProvider = StateNotifierProvider<OwnedNotifier, int>(
    [](Ref& ref) {
        auto made = std::make_shared<OwnedNotifier>(ref.watch(aProvider));
        lastOwnedNotifier = made;
        return made;
    },
    "ownedProvider");
// Watches the notifier object itself and only calls state() on it. A bump therefore changes
// nothing this provider depends on, and only a new notifier re-runs it.
inline const auto notifierWatcherProvider = Provider<int>(
    [](Ref& ref) {
        ++counters->notifierWatcher;
        return ref.watch(ownedProvider.notifier()).state();
    },
    "notifierWatcherProvider");
// A notifier whose build() watches aProvider: re-run on the same object.
class TallyNotifier : public Notifier<QString> {
  public:
    // Runs on the first read and again, on the same object, whenever a changes. builds counts
    // those runs.
    QString build() override {
        ++builds;
        return QStringLiteral("tally %1").arg(ref().watch(aProvider));
    }
    void rename(QString text) { setState(std::move(text)); }
    int builds = 0;
};
inline const auto tallyProvider = NotifierProvider<TallyNotifier, QString>("tallyProvider");

// Building this provider increments bProvider through b's notifier, as a side effect of its own
// evaluation.
inline const auto bumpingProvider = Provider<int>(
    [](Ref& ref) {
        ref.read(bProvider.notifier()).update([](int v) { return v + 1; });
        return 0;
    },
    "bumpingProvider");

// Sets any state provider through its notifier; the tests use it on aProvider, bProvider and
// cProvider.
template <class P>
void set(ProviderContainer& c, const P& p, int v) {
    c.read(p.notifier()).setState(v);
}

using SelfRead = std::function<void(ProviderContainer&)>;

}  // namespace

// Registered so SelfRead can serve as a QTest data column.
Q_DECLARE_METATYPE(SelfRead)

class RefSemanticsTest : public QObject {
    Q_OBJECT
  private slots:
    // Runs before every test, so the counters start at zero.
    void init() {
        counters_ = Counters{};
        counters = &counters_;
    }

    // Container (and view) listeners first, then providers' own listeners, each
    // in the order they were registered.
    void listenersRunInRegistrationOrderContainerListenersFirst() {
        // first is registered before the listening provider is built and second after it. Both
        // container listeners still come before the provider's own listener.
        ProviderContainer c;
        QStringList order;
        const Provider<int> listening(
            [&order](Ref& ref) {
                ref.listen(aProvider, [&order](const auto&, const auto&) { order << "provider"; });
                return 0;
            },
            "listening");
        auto first = c.listen(aProvider, [&](const auto&, const auto&) { order << "first"; });
        c.read(listening);
        auto second = c.listen(aProvider, [&](const auto&, const auto&) { order << "second"; });
        set(c, aProvider, 1);
        QCOMPARE(order, QStringList({"first", "second", "provider"}));
    }

    // Subscriptions closed before or during a notification, in any order:
    // the others still hear it, in their order.
    void closingSubscriptionsLeavesTheOthersInOrder() {
        // Subscriptions 0 to 9 are created; 7 and 5 are closed beforehand. During the
        // notification, 2 closes 0, which has already run, and 3, which has not, so 3 is skipped.
        // On the next set, 9 and 1 are also closed, and the new subscription 10 comes last.
        ProviderContainer c;
        QList<int> heard;
        std::vector<ProviderSubscription> subs;
        subs.reserve(12);
        for (int i = 0; i < 10; ++i) {
            subs.push_back(c.listen(aProvider, [&heard, &subs, i](const auto&, const auto&) {
                heard << i;
                if (i == 2) {
                    subs[3].close();
                    subs[0].close();
                }
            }));
        }
        subs[7].close();
        subs[5].close();
        set(c, aProvider, 1);
        QCOMPARE(heard, QList<int>({0, 1, 2, 4, 6, 8, 9}));
        heard.clear();
        subs[9].close();
        subs[1].close();
        subs.push_back(c.listen(aProvider, [&heard](const auto&, const auto&) { heard << 10; }));
        set(c, aProvider, 2);
        QCOMPARE(heard, QList<int>({2, 4, 6, 8, 10}));
    }

    // The listener asserts insideSet, which shows it runs synchronously within setState. It gets
    // the old value as an optional and then the new value.
    void listenersRunInsideTheSetWithPreviousAndNext() {
        ProviderContainer c;
        QList<QPair<std::optional<int>, int>> calls;
        bool insideSet = false;
        auto sub = c.listen(aProvider, [&](const std::optional<int>& previous, const int& next) {
            QVERIFY(insideSet);
            calls.append({previous, next});
        });
        QVERIFY(calls.isEmpty());  // not called for the value present at registration
        insideSet = true;
        set(c, aProvider, 1);
        set(c, aProvider, 2);
        insideSet = false;
        const QList<QPair<std::optional<int>, int>> expected{{0, 1}, {1, 2}};
        QCOMPARE(calls, expected);
    }

    // With fireImmediately, the listener is called during listen() with no previous value and the
    // current 4.
    void fireImmediatelyGivesTheCurrentValueWithoutPrevious() {
        ProviderContainer c;
        set(c, aProvider, 4);
        QList<QPair<std::optional<int>, int>> calls;
        ListenOptions options;
        options.fireImmediately = true;
        auto sub = c.listen(
            aProvider,
            [&](const auto& previous, const auto& next) {
                calls.append({previous, next});
            },
            options);
        const QList<QPair<std::optional<int>, int>> expected{{std::nullopt, 4}};
        QCOMPARE(calls, expected);
    }

    // The first subscription ends with its scope after hearing one set. The second is closed
    // before the next set, so the total stays at 1.
    void aClosedSubscriptionHearsNothing() {
        ProviderContainer c;
        int calls = 0;
        {
            auto sub = c.listen(aProvider, [&](const auto&, const auto&) { ++calls; });
            set(c, aProvider, 1);
        }
        auto sub = c.listen(aProvider, [&](const auto&, const auto&) { ++calls; });
        sub.close();
        set(c, aProvider, 2);
        QCOMPARE(calls, 1);
    }

    // Three sets in one turn: the first disposes the provider at once, but the rebuild waits for
    // the event loop and happens once, giving 1+2+3 = 6. The listener also hears only that single
    // rebuild.
    void dependantsAreInvalidatedAtOnceAndRebuiltOncePerTurn() {
        ProviderContainer c;
        int heard = 0;
        auto sub = c.listen(combinedProvider, [&](const auto&, const auto&) { ++heard; });
        QCOMPARE(counters->combined, 1);
        set(c, aProvider, 1);
        QCOMPARE(counters->combinedDisposed, 1);  // invalidated inside the set
        QCOMPARE(counters->combined, 1);          // but not rebuilt yet
        set(c, bProvider, 2);
        set(c, cProvider, 3);
        QCOMPARE(counters->combinedDisposed, 1);
        processPendingEvents();
        QCOMPARE(counters->combined, 2);
        QCOMPARE(heard, 1);
        QCOMPARE(c.read(combinedProvider), 6);
    }

    // Without a listener, processing events rebuilds nothing. The read then evaluates with a = 2
    // and gives 4.
    void aDependantNobodyListensToIsRebuiltOnlyWhenRead() {
        ProviderContainer c;
        QCOMPARE(c.read(lazyProvider), 0);
        set(c, aProvider, 1);
        set(c, aProvider, 2);
        processPendingEvents();
        QCOMPARE(counters->lazy, 1);
        QCOMPARE(c.read(lazyProvider), 4);
        QCOMPARE(counters->lazy, 2);
    }

    // The read right after the set rebuilds head, middle and tail in that same turn. The
    // event-loop pass that follows finds nothing left to rebuild.
    void readingBringsDirtyAncestorsUpToDateFirst() {
        ProviderContainer c;
        auto sub = c.listen(chainTailProvider, [](const auto&, const auto&) {});
        QCOMPARE(c.read(chainTailProvider), 15);
        set(c, aProvider, 2);
        QCOMPARE(c.read(chainTailProvider), 35);  // same turn, no event loop
        QCOMPARE(counters->chainTail, 2);
        processPendingEvents();
        QCOMPARE(counters->chainTail, 2);
    }

    // a = 2 keeps the parity even, so the watcher is not re-run. a = 3 makes it odd, which gives
    // the second run.
    void anAncestorRebuiltToAnEqualValueLeavesItsDependantsAlone() {
        ProviderContainer c;
        auto sub = c.listen(parityWatcherProvider, [](const auto&, const auto&) {});
        set(c, aProvider, 2);
        processPendingEvents();
        QCOMPARE(counters->parityWatcher, 1);
        set(c, aProvider, 3);
        processPendingEvents();
        QCOMPARE(counters->parityWatcher, 2);
        QCOMPARE(c.read(parityWatcherProvider), QStringLiteral("odd"));
    }

    // Two flag toggles leave the count at its initial 1. publish changes the items, so the count
    // becomes 2 and the size becomes 2.
    void aWatcherOfOneFieldIgnoresTheOthers() {
        ProviderContainer c;
        auto sub = c.listen(tileCountProvider, [](const auto&, const auto&) {});
        auto& paged = c.read(pagedProvider.notifier());
        paged.setLoading(true);
        processPendingEvents();
        paged.setLoading(false);
        processPendingEvents();
        QCOMPARE(counters->tileWatcher, 1);
        paged.publish({"a", "b"});
        processPendingEvents();
        QCOMPARE(counters->tileWatcher, 2);
        QCOMPARE(c.read(tileCountProvider), 2);
    }

    // After a = 1 the provider has run twice. Setting b then reaches only the listener from the
    // second run, so listenerCalls is 1, not 2.
    void aProvidersOwnListenersCloseWhenItIsReEvaluated() {
        ProviderContainer c;
        auto sub = c.listen(listenerOwnerProvider, [](const auto&, const auto&) {});
        set(c, aProvider, 1);
        processPendingEvents();
        QCOMPARE(counters->listenerOwner, 2);
        set(c, bProvider, 1);
        QCOMPARE(counters->listenerCalls, 1);  // the first evaluation's listener is gone
    }

    // A provider that starts watching one created after it is still disposed
    // before it.
    void theContainerDisposesDependantsFirst() {
        // early watches late only once a > 0, so late is created after early. disposed is cleared
        // so that only the teardown of the container is checked, not the dispose of early caused
        // by the set.
        QStringList disposed;
        const Provider<int> late(
            [&disposed](Ref& ref) {
                ref.onDispose([&disposed] { disposed << "late"; });
                return 1;
            },
            "late");
        const Provider<int> early(
            [&disposed, &late](Ref& ref) {
                ref.onDispose([&disposed] { disposed << "early"; });
                return ref.watch(aProvider) > 0 ? ref.watch(late) : 0;
            },
            "early");
        {
            ProviderContainer c;
            c.read(early);
            set(c, aProvider, 1);
            QCOMPARE(c.read(early), 1);
            disposed.clear();
        }
        QCOMPARE(disposed, QStringList({"early", "late"}));
    }

    // Two reads, and an event-loop pass, give one creation. Disposal happens only when the
    // container is destroyed.
    void providersAreCreatedOnFirstUseAndLiveForTheContainer() {
        {
            ProviderContainer c;
            QCOMPARE(counters->created, 0);
            QCOMPARE(c.read(createdProvider), QStringLiteral("made"));
            QCOMPARE(c.read(createdProvider), QStringLiteral("made"));
            processPendingEvents();
            QCOMPARE(counters->created, 1);
            QCOMPARE(counters->createdDisposed, 0);
        }
        QCOMPARE(counters->createdDisposed, 1);
    }

    void eachContainerHasItsOwnState() {
        ProviderContainer first;
        ProviderContainer second;
        set(first, aProvider, 7);
        QCOMPARE(first.read(aProvider), 7);
        QCOMPARE(second.read(aProvider), 0);
    }

    // The overrides apply only to the container given them. The unchanged authLabelProvider still
    // sees the overridden flag and returns "off".
    void overridesReplaceADefinitionInOneContainer() {
        ProviderContainer overridden(
            {firebaseEnabledProvider.overrideWithValue(false), bProvider.overrideWithValue(40)});
        ProviderContainer plain;
        QCOMPARE(overridden.read(authLabelProvider), QStringLiteral("off"));
        QCOMPARE(overridden.read(bProvider), 40);
        QCOMPARE(plain.read(authLabelProvider), QStringLiteral("on"));
        QCOMPARE(plain.read(bProvider), 0);
    }

    // Equal arguments share one member, so a separate copy of the same string does not re-run the
    // builder. A member's state set through its notifier does not touch the other depths.
    void familiesGiveOneProviderPerArgument() {
        ProviderContainer c;
        const QString qref = QStringLiteral("qref://demo/shots/hero.image");
        QCOMPARE(c.read(itemNameProvider(qref)), QStringLiteral("hero.image"));
        QCOMPARE(c.read(itemNameProvider(QString(qref))), QStringLiteral("hero.image"));
        QCOMPARE(counters->family, 1);
        QCOMPARE(c.read(itemNameProvider("qref://demo/x.video")), QStringLiteral("x.video"));
        QCOMPARE(counters->family, 2);

        c.read(zoomPerDepthProvider(1).notifier()).setState(0.9);
        QCOMPARE(c.read(zoomPerDepthProvider(1)), 0.9);
        QCOMPARE(c.read(zoomPerDepthProvider(2)), 0.5);
    }

    // Invalidating the family disposes both created members, so the two reads rebuild them: 2 + 2
    // = 4 runs. The zoom family is not touched.
    void aFamilyIsInvalidatedAsAWhole() {
        ProviderContainer c;
        c.read(itemNameProvider("qref://demo/a.image"));
        c.read(itemNameProvider("qref://demo/b.image"));
        c.read(zoomPerDepthProvider(1));
        c.invalidate(itemNameProvider);
        QCOMPARE(c.read(itemNameProvider("qref://demo/a.image")), QStringLiteral("a.image"));
        QCOMPARE(c.read(itemNameProvider("qref://demo/b.image")), QStringLiteral("b.image"));
        QCOMPARE(counters->family, 4);
    }

    // The override replaces the builder for every argument in that container. The single count
    // comes from the read in the plain container.
    void aFamilyIsOverriddenAsAWhole() {
        ProviderContainer c({itemNameProvider.overrideWith(
            [](Ref&, const QString& qref) { return QStringLiteral("fake ") + qref; })});
        ProviderContainer plain;
        QCOMPARE(c.read(itemNameProvider("q1")), QStringLiteral("fake q1"));
        QCOMPARE(c.read(itemNameProvider("q2")), QStringLiteral("fake q2"));
        QCOMPARE(plain.read(itemNameProvider("qref://demo/a.image")), QStringLiteral("a.image"));
        QCOMPARE(counters->family, 1);
    }

    // Each row holds a read that makes a provider depend on itself, together with the name the
    // error message must contain.
    void readingAProviderDuringItsOwnEvaluationIsAnError_data() {
        QTest::addColumn<SelfRead>("read");
        QTest::addColumn<QString>("provider");
        QTest::newRow("read of itself")
            << SelfRead([](ProviderContainer& c) { c.read(selfReadingProvider); })
            << "selfReadingProvider";
        QTest::newRow("watch of itself")
            << SelfRead([](ProviderContainer& c) { c.read(selfWatchingProvider); })
            << "selfWatchingProvider";
        QTest::newRow("a cycle through another provider")
            << SelfRead([](ProviderContainer& c) { c.read(cycleAProvider); }) << "cycleAProvider";
        QTest::newRow("a notifier reading its own provider while created")
            << SelfRead([](ProviderContainer& c) { c.read(selfReadingNotifierProvider); })
            << "selfReadingNotifierProvider";
    }

    // The error must be CircularDependencyError, and its message must name the provider and
    // contain the fixed phrase.
    void readingAProviderDuringItsOwnEvaluationIsAnError() {
        QFETCH(SelfRead, read);
        QFETCH(QString, provider);
        ProviderContainer c;
        try {
            read(c);
            QFAIL("no error");
        } catch (const CircularDependencyError& e) {
            const QString message = QString::fromUtf8(e.what());
            QVERIFY2(message.contains(provider), qPrintable(message));
            QVERIFY2(message.contains("was read during its own evaluation"), qPrintable(message));
        }
    }

    // waitUntil polls until loading ends. The failure is stored in the AsyncValue, and
    // requireValue() throws it again.
    void aFutureProviderAwaitingItsOwnFutureFails() {
        ProviderContainer c;
        auto sub = c.listen(selfFutureProvider, [](const auto&, const auto&) {});
        QVERIFY(quovex::test::waitUntil([&] { return !c.read(selfFutureProvider).isLoading(); }));
        const AsyncValue<int> value = c.read(selfFutureProvider);
        QVERIFY(value.hasError());
        QVERIFY_THROWS_EXCEPTION(CircularDependencyError, value.requireValue());
    }

    // invalidate disposes at once and the next read rebuilds. On a provider never created, it does
    // not run its builder.
    void invalidateReEvaluatesWithoutAChange() {
        ProviderContainer c;
        c.read(createdProvider);
        c.invalidate(createdProvider);
        QCOMPARE(counters->createdDisposed, 1);
        c.read(createdProvider);
        QCOMPARE(counters->created, 2);
        c.invalidate(lazyProvider);  // never created: nothing happens
        QCOMPARE(counters->lazy, 0);
    }

    void aProviderCanSetAnotherThroughItsNotifier() {
        ProviderContainer c;
        c.read(bumpingProvider);
        QCOMPARE(c.read(bProvider), 1);
    }

    // holdFirst keeps the first notifier alive so the reference first stays valid. bump changes
    // only its state, so the watcher is not re-run. a = 10 builds a new notifier starting at 10
    // and unmounts the old one, whose bump then throws.
    void watchersOfANotifierHearAboutANewNotifier() {
        ProviderContainer c;
        auto sub = c.listen(notifierWatcherProvider, [](const auto&, const auto&) {});
        auto& first = c.read(ownedProvider.notifier());
        const std::shared_ptr<OwnedNotifier> holdFirst = lastOwnedNotifier.lock();
        first.bump();  // the state changes, the notifier does not
        processPendingEvents();
        QCOMPARE(counters->notifierWatcher, 1);
        set(c, aProvider, 10);
        processPendingEvents();
        QCOMPARE(counters->notifierWatcher, 2);
        QCOMPARE(c.read(notifierWatcherProvider), 10);
        QVERIFY(!first.mounted());
        QVERIFY_THROWS_EXCEPTION(std::logic_error, first.bump());
    }

    // Old notifiers go once nothing holds them; one still held stays usable
    // as an unmounted object.
    void aRebuiltStateNotifierProviderReleasesItsOldNotifiers() {
        ProviderContainer c;
        auto sub = c.listen(ownedProvider, [](const auto&, const auto&) {});
        c.read(ownedProvider);
        std::shared_ptr<OwnedNotifier> held = lastOwnedNotifier.lock();
        for (int i = 1; i <= 50; ++i) {
            set(c, aProvider, i);
            processPendingEvents();
        }
        QCOMPARE(c.read(ownedProvider), 50);
        QCOMPARE(OwnedNotifier::alive, 2);
        QVERIFY(!held->mounted());
        held.reset();
        QCOMPARE(OwnedNotifier::alive, 1);
    }

    // rename replaces the state, but a change to a re-runs build() on the same object and
    // overwrites it with "tally 3". That is two builds in total.
    void aNotifierIsRebuiltInPlaceWhenWhatItWatchesChanges() {
        ProviderContainer c;
        TallyNotifier& tally = c.read(tallyProvider.notifier());
        QCOMPARE(c.read(tallyProvider), QStringLiteral("tally 0"));
        tally.rename("renamed");
        QCOMPARE(c.read(tallyProvider), QStringLiteral("renamed"));
        set(c, aProvider, 3);
        QCOMPARE(c.read(tallyProvider), QStringLiteral("tally 3"));
        QCOMPARE(&c.read(tallyProvider.notifier()), &tally);
        QCOMPARE(tally.builds, 2);
    }

    // With a = 1 the builder throws: the text reaches onError and read() rethrows it. With a = 2
    // it recovers, and values hears only 2.
    void aFailingEvaluationReachesListenersAndRecovers() {
        ProviderContainer c;
        const Provider<int> failing(
            [](Ref& ref) {
                if (ref.watch(aProvider) == 1) {
                    throw std::runtime_error("bad input");
                }
                return ref.watch(aProvider);
            },
            "failing");
        QStringList errors;
        QList<int> values;
        ListenOptions options;
        options.onError = [&](std::exception_ptr e) { errors << errorText(e); };
        auto sub = c.listen(
            failing, [&](const auto&, const int& v) { values << v; }, options);
        set(c, aProvider, 1);
        processPendingEvents();
        QCOMPARE(errors, QStringList({"bad input"}));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, c.read(failing));
        set(c, aProvider, 2);
        processPendingEvents();
        QCOMPARE(values, QList<int>({2}));
        QCOMPARE(c.read(failing), 2);
    }

    // The first listener throws. The error is logged with the provider's name and the message, and
    // the second listener still runs.
    void aThrowingListenerDoesNotStopTheOthers() {
        ProviderContainer c;
        LogCapture log;
        int second = 0;
        auto a =
            c.listen(aProvider, [](const auto&, const auto&) { throw std::runtime_error("x"); });
        auto b = c.listen(aProvider, [&](const auto&, const auto&) { ++second; });
        set(c, aProvider, 1);
        QCOMPARE(second, 1);
        QVERIFY(log.contains("Uncaught error in a listener of aProvider: x"));
    }

    // shared_from_this keeps the Ref object alive after its container is destroyed. Using it then
    // throws ProviderDisposedError.
    void usingARefAfterItsContainerIsGoneFails() {
        Ref* kept = nullptr;
        std::shared_ptr<Ref> alive;
        const Provider<int> grabbing(
            [&](Ref& ref) {
                kept = &ref;
                alive = ref.shared_from_this();
                return 1;
            },
            "grabbing");
        {
            ProviderContainer c;
            c.read(grabbing);
        }
        QVERIFY(kept);
        QVERIFY_THROWS_EXCEPTION(ProviderDisposedError, kept->read(aProvider));
    }

  private:
    Counters counters_;
};

QTEST_GUILESS_MAIN(RefSemanticsTest)
#include "test_ref_semantics.moc"
