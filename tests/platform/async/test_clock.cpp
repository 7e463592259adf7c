/*
 * Tests Timer handles on the fake and the system clock, and withTimeout. On the fake clock, timers
 * fire only inside advance, in due order, and nowMs reads each timer's due time while its callback
 * runs. A timer stops when it is cancelled, when its handle is destroyed, or when its handle is
 * overwritten. sleep and withTimeout are driven by the same advance. Destroying a fake clock while
 * a sleep is pending breaks that sleep's promise.
 */
#include <QtTest>

#include "platform/async/fake_clock.h"
#include "platform/async/timeout.h"
#include "tests/support/await_task.h"

using namespace quovex::platform;
using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

class ClockTest : public QObject {
    Q_OBJECT
  private slots:
    // Each step advances the fake clock and checks how often the timer has fired so far.
    void fakeTimersFireWhenDue_data() {
        QTest::addColumn<qint64>("intervalMs");
        QTest::addColumn<bool>("periodic");
        QTest::addColumn<QList<qint64>>("advances");
        QTest::addColumn<QList<int>>("firedAfterEach");

        // 14999 ms leaves the timer 1 ms short, the next 1 ms fires it, and the long advance after
        // that adds nothing because a one-shot is spent.
        QTest::newRow("15 s one-shot fires once, not early")
            << qint64(15000) << false << QList<qint64>{14999, 1, 100000} << QList<int>{0, 1, 1};
        // The first tick comes at 2699999 + 1 ms and the second after another 2700000 ms; 5400000
        // ms covers two more intervals, so four in all.
        QTest::newRow("2700 s periodic ticks at every interval")
            << qint64(2700000) << true << QList<qint64>{2699999, 1, 2700000, 5400000}
            << QList<int>{0, 1, 2, 4};
        // A single 600000 ms advance spans ten 60000 ms intervals and fires once for each, so
        // missed ticks are not merged.
        QTest::newRow("60 s periodic in one long advance")
            << qint64(60000) << true << QList<qint64>{600000} << QList<int>{10};
        QTest::newRow("5 s one-shot in small steps")
            << qint64(5000) << false << QList<qint64>{2500, 2499, 1} << QList<int>{0, 0, 1};
        // A zero delay is due at once but still waits for an advance, even one of 0 ms.
        QTest::newRow("zero delay fires on the next advance")
            << qint64(0) << false << QList<qint64>{0} << QList<int>{1};
    }

    void fakeTimersFireWhenDue() {
        QFETCH(qint64, intervalMs);
        QFETCH(bool, periodic);
        QFETCH(QList<qint64>, advances);
        QFETCH(QList<int>, firedAfterEach);
        FakeClock clock;
        int fired = 0;
        // The returned handle is kept, since letting it go would stop the timer.
        Timer timer = periodic ? clock.periodic(Ms(intervalMs), [&] { ++fired; })
                               : clock.singleShot(Ms(intervalMs), [&] { ++fired; });
        for (int i = 0; i < advances.size(); ++i) {
            clock.advance(Ms(advances[i]));
            QCOMPARE(fired, firedAfterEach[i]);
        }
        // A periodic timer stays active after its ticks, while a fired one-shot does not.
        QCOMPARE(timer.isActive(), periodic);
    }

    void cancelledOrDroppedTimersNeverFire() {
        FakeClock clock;
        int fired = 0;
        Timer cancelled = clock.singleShot(10ms, [&] { ++fired; });
        cancelled.cancel();
        {
            // The handle goes out of scope here, so its periodic timer must never tick.
            Timer dropped = clock.periodic(10ms, [&] { ++fired; });
        }
        Timer replaced = clock.singleShot(10ms, [&] { ++fired; });
        // Assigning over the handle stops the 10 ms timer, leaving only the 30 ms one, which adds
        // 100 when it fires.
        replaced = clock.singleShot(30ms, [&] { fired += 100; });
        clock.advance(20ms);
        QCOMPARE(fired, 0);
        // Of the four timers created, only the replacement still counts as active.
        QCOMPARE(clock.activeTimerCount(), 1);
        // At a total of 30 ms the replacement becomes due and fires.
        clock.advance(10ms);
        QCOMPARE(fired, 100);
    }

    void timersFireInDueOrderWithTheClockAtTheirDueTime() {
        FakeClock clock;
        const qint64 start = clock.nowMs();
        QList<QPair<QString, qint64>> fired;
        Timer b = clock.singleShot(200ms, [&] { fired.append({"b", clock.nowMs() - start}); });
        Timer a = clock.singleShot(100ms, [&] { fired.append({"a", clock.nowMs() - start}); });
        // The handle lives outside the callback so that the timer it starts is not dropped when
        // the callback returns.
        Timer chained;
        Timer c = clock.singleShot(50ms, [&] {
            fired.append({"c", clock.nowMs() - start});
            // A timer started by a callback fires within the same advance when due.
            chained = clock.singleShot(100ms, [&] {
                fired.append({"chained", clock.nowMs() - start});
            });
        });
        // c fires at 50 and starts chained, due at 50 + 100 = 150, which falls between a at 100
        // and b at 200. The clock still ends at the full 1000 ms.
        clock.advance(1000ms);
        const QList<QPair<QString, qint64>> expected{
            {"c", 50}, {"a", 100}, {"chained", 150}, {"b", 200}};
        QCOMPARE(fired, expected);
        QCOMPARE(clock.nowMs() - start, 1000);
    }

    void aTimerMayCancelItselfWhileFiring() {
        FakeClock clock;
        int ticks = 0;
        Timer timer;
        // The callback cancels through its own handle on the second tick, so the other eight
        // intervals in the 100 ms advance never fire.
        timer = clock.periodic(10ms, [&] {
            if (++ticks == 2) {
                timer.cancel();
            }
        });
        clock.advance(100ms);
        QCOMPARE(ticks, 2);
    }

    void sleepResumesInsideAdvance() {
        FakeClock clock;
        bool resumed = false;
        // The clock and the flag are passed as parameters rather than captured, because parameters
        // live in the coroutine frame while captures would die with the temporary lambda. The task
        // runs at once up to the sleep.
        auto task = [](FakeClock& clock, bool& resumed) -> QCoro::Task<void> {
            co_await clock.sleep(50ms);
            resumed = true;
        }(clock, resumed);
        clock.advance(49ms);
        QVERIFY(!resumed);
        clock.advance(1ms);
        QVERIFY(resumed);
    }

    void aSleeperOfADestroyedFakeClockIsReleased() {
        auto clock = std::make_unique<FakeClock>();
        // With an hour still left on the sleep, resetting the clock can only end it with a
        // BrokenPromiseError.
        auto sleeper = SharedFuture<void>::fromTask(clock->sleep(1h));
        clock.reset();
        // Pending events are run first so the test does not rely on the failure arriving during
        // the reset itself.
        processPendingEvents();
        QVERIFY(sleeper.hasError());
        QVERIFY_THROWS_EXCEPTION(BrokenPromiseError, std::rethrow_exception(sleeper.error()));
    }

    void setNowMovesTheWallClockOnly() {
        FakeClock clock;
        const qint64 monotonic = clock.monotonicMs();
        const QDateTime target(QDate(2030, 5, 6), QTime(7, 8, 9), Qt::UTC);
        int fired = 0;
        Timer timer = clock.singleShot(10ms, [&] { ++fired; });
        // Only the wall clock jumps: the monotonic reading and the pending timer stay untouched,
        // and a later advance moves both clocks, so now() then reads target + 10 ms.
        clock.setNow(target);
        QCOMPARE(clock.now(), target);
        QCOMPARE(clock.monotonicMs(), monotonic);
        QCOMPARE(fired, 0);
        clock.advance(10ms);
        QCOMPARE(clock.now(), target.addMSecs(10));
        QCOMPARE(fired, 1);
    }

    void systemClockTimersFireOnTheEventLoop() {
        int single = 0;
        int ticks = 0;
        Timer once = systemClock().singleShot(5ms, [&] { ++single; });
        Timer periodic = systemClock().periodic(2ms, [&] { ++ticks; });
        // These timers run on the real event loop, so the test waits for the one-shot and at least
        // three 2 ms ticks.
        QVERIFY(quovex::test::waitUntil([&] { return single == 1 && ticks >= 3; }));
        QVERIFY(!once.isActive());
        periodic.cancel();
        const int stopped = ticks;
        // The 20 ms wait spans ten 2 ms intervals, and a cancelled timer must tick in none of
        // them.
        QTest::qWait(20);
        QCOMPARE(ticks, stopped);
        // The system clock's now() must agree with the real UTC time to within one second.
        QVERIFY(qAbs(systemClock().now().msecsTo(QDateTime::currentDateTimeUtc())) < 1000);
    }

    void withTimeoutGivesTheResultOrFails_data() {
        QTest::addColumn<qint64>("completesAtMs");
        QTest::addColumn<qint64>("limitMs");
        QTest::addColumn<bool>("timesOut");
        // Against a 3000 ms limit, 2999 ms completes first and 3001 ms loses by 1 ms. A value of
        // -1 means the operation is never completed.
        QTest::newRow("completes first") << qint64(2999) << qint64(3000) << false;
        QTest::newRow("limit reached first") << qint64(3001) << qint64(3000) << true;
        QTest::newRow("never completes") << qint64(-1) << qint64(8000) << true;
    }

    void withTimeoutGivesTheResultOrFails() {
        QFETCH(qint64, completesAtMs);
        QFETCH(qint64, limitMs);
        QFETCH(bool, timesOut);
        FakeClock clock;
        Completer<QString> operation;
        Timer completion;
        if (completesAtMs >= 0) {
            completion = clock.singleShot(Ms(completesAtMs), [&] { operation.complete("done"); });
        }
        auto result =
            SharedFuture<QString>::fromTask(withTimeout(operation.future(), Ms(limitMs), clock));
        // At limit - 1 ms, only the row completing at 2999 ms is ready; the others have neither
        // completed nor timed out yet.
        clock.advance(Ms(limitMs - 1));
        QCOMPARE(result.isReady(), !timesOut);
        // A further 10 s passes the limit and every completion time. In the 3001 ms row, the late
        // completion leaves the result as a TimeoutError.
        clock.advance(Ms(10000));
        QVERIFY(result.isReady());
        if (timesOut) {
            QVERIFY_THROWS_EXCEPTION(TimeoutError, result.value());
        } else {
            QCOMPARE(result.value(), QStringLiteral("done"));
        }
    }
};

QTEST_GUILESS_MAIN(ClockTest)
#include "test_clock.moc"
