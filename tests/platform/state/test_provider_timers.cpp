// Long timers inside providers, driven by a fake clock: the pattern of a
// provider that keeps refresh timers while a user is signed in.
#include <QtTest>

#include "platform/async/fake_clock.h"
#include "platform/state/state.h"

using namespace quovex::platform;
using namespace quovex::platform::state;
using namespace std::chrono_literals;

namespace {

// Each timer callback appends a "name:kind" label here, so a test can check which timers fired and
// in what order.
struct Refreshes {
    QStringList checks;  // "user:forced"
};
// Points at the running test's member. init() sets it before each test, so the timer lambdas,
// which capture only the user name, record into a fresh list.
Refreshes* refreshes = nullptr;

inline const auto currentUserProvider = StateProvider<std::optional<QString>>(
    [](Ref&) { return std::optional<QString>(); }, "currentUserProvider");

// Two timer slots, restarted on every user change and cancelled on disposal.
inline const auto tokenRefreshTimersProvider = Provider<std::monostate>(
    [](Ref& ref) {
        Clock* clock = ref.watch(clockProvider);
        // The pair sits behind a shared_ptr so the listener and the dispose callback use the same
        // two Timer objects after the build lambda has returned.
        auto timers = std::make_shared<std::pair<Timer, Timer>>();
        ref.listen(
            currentUserProvider,
            [clock, timers](const auto&, const std::optional<QString>& user) {
                // Both slots are cancelled first, so switching users or signing out never leaves
                // the previous user's timers running.
                timers->first.cancel();
                timers->second.cancel();
                // When signed out, no timers are started, so activeTimerCount() falls to 0 in the
                // sign-out test.
                if (!user) {
                    return;
                }
                // The name is copied out of the optional so each timer lambda owns its own
                // QString.
                const QString name = *user;
                // A single check fires 15 s after each user change. A forced refresh then repeats
                // every 2700 s until it is cancelled.
                timers->first =
                    clock->singleShot(15s, [name] { refreshes->checks << name + ":check"; });
                timers->second =
                    clock->periodic(2700s, [name] { refreshes->checks << name + ":forced"; });
            },
            ListenOptions{.fireImmediately = true});
        // Disposal cancels both slots, so destroying the container leaves no active timers on the
        // clock.
        ref.onDispose([timers] {
            timers->first.cancel();
            timers->second.cancel();
        });
        return std::monostate{};
    },
    "tokenRefreshTimersProvider");

// Writes through the state notifier; passing std::nullopt signs the user out.
void signIn(ProviderContainer& c, std::optional<QString> user) {
    c.read(currentUserProvider.notifier()).setState(std::move(user));
}

}  // namespace

class ProviderTimersTest : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        refreshes_ = Refreshes{};
        refreshes = &refreshes_;
    }

    // The user is set before the provider is built, and fireImmediately starts the timers at once.
    // Advancing 14999 ms fires nothing; 1 ms more reaches exactly 15 s. The next 5400 s reach 2700
    // s and 5400 s after the start, which gives two forced refreshes.
    void timersRunOnTheInjectedClock() {
        FakeClock clock;
        ProviderContainer c({clockProvider.overrideWithValue(&clock)});
        signIn(c, QStringLiteral("ada"));
        // The subscription keeps the provider built; dropping keepAlive would end the test's hold
        // on it.
        auto keepAlive = c.listen(tokenRefreshTimersProvider, [](const auto&, const auto&) {});
        clock.advance(14999ms);
        QVERIFY(refreshes->checks.isEmpty());
        clock.advance(1ms);
        QCOMPARE(refreshes->checks, QStringList({"ada:check"}));
        clock.advance(2700s * 2);
        QCOMPARE(refreshes->checks, QStringList({"ada:check", "ada:forced", "ada:forced"}));
    }

    // ada signs in at 0 s and bob at 10 s. At 20 s ada's check, due at 15 s, has been cancelled.
    // bob's check fires at 25 s. After sign-out, 10000 s pass with no forced refresh.
    void aUserChangeRestartsTheTimersAndSignOutStopsThem() {
        FakeClock clock;
        ProviderContainer c({clockProvider.overrideWithValue(&clock)});
        auto keepAlive = c.listen(tokenRefreshTimersProvider, [](const auto&, const auto&) {});
        QCOMPARE(clock.activeTimerCount(), 0);
        signIn(c, QStringLiteral("ada"));
        clock.advance(10s);
        signIn(c, QStringLiteral("bob"));
        clock.advance(10s);
        QVERIFY(refreshes->checks.isEmpty());  // ada's 15 s check was cancelled
        clock.advance(5s);
        QCOMPARE(refreshes->checks, QStringList({"bob:check"}));
        signIn(c, std::nullopt);
        QCOMPARE(clock.activeTimerCount(), 0);
        clock.advance(10000s);
        QCOMPARE(refreshes->checks, QStringList({"bob:check"}));
    }

    void disposingTheContainerCancelsTheTimers() {
        FakeClock clock;
        {
            ProviderContainer c({clockProvider.overrideWithValue(&clock)});
            signIn(c, QStringLiteral("ada"));
            // A plain read also builds the provider, which starts one single-shot timer and one
            // periodic timer.
            c.read(tokenRefreshTimersProvider);
            QCOMPARE(clock.activeTimerCount(), 2);
        }
        // Leaving the scope destroys the container, and its onDispose callback cancels both
        // timers.
        QCOMPARE(clock.activeTimerCount(), 0);
        clock.advance(3000s);
        QVERIFY(refreshes->checks.isEmpty());
    }

    void theDefaultClockIsTheSystemClock() {
        // With no override, clockProvider resolves to the shared system clock.
        ProviderContainer c;
        QCOMPARE(c.read(clockProvider), &systemClock());
    }

  private:
    Refreshes refreshes_;
};

QTEST_GUILESS_MAIN(ProviderTimersTest)
#include "test_provider_timers.moc"
