/*
 * Checks PerfLogger from the outside: timeAsync hands back the timed action's result or exception
 * unchanged and writes no log line on success, and sinceStartMs counts from its own first call on
 * a swapped-in fake clock. The async cases drive tasks with Completer futures and pumped events
 * instead of real waiting.
 */
#include <QtTest>

#include "app/core/perf/perf_logger.h"
#include "platform/async/fake_clock.h"
#include "platform/async/shared_future.h"
#include "platform/log/debug_log.h"
#include "tests/support/await_task.h"

using quovex::app::PerfLogger;
using namespace quovex::platform;
using quovex::test::awaitTask;

class PerfLoggerTest : public QObject {
    Q_OBJECT
  private slots:
    void timeAsyncReturnsTheResultAndPrintsNothing() {
        LogCapture log;
        Completer<QStringList> names;
        const QString captured = QStringLiteral("captured");
        auto timed = SharedFuture<QStringList>::fromTask(PerfLogger::timeAsync(
            "projectsProvider.client.projects", [names, captured]() -> QCoro::Task<QStringList> {
                QStringList result = co_await names.future();
                result.append(captured);  // the action's captures live until it ends
                co_return result;
            }));
        // The action is still waiting on the completer's future, so the timed future cannot have
        // settled yet.
        QVERIFY(!timed.isReady());
        // Completing a copy of the completer settles the same future the action awaits;
        // processPendingEvents then lets the coroutine resume and finish.
        Completer<QStringList>(names).complete({"demo"});
        processPendingEvents();
        QCOMPARE(timed.value(), QStringList({"demo", "captured"}));
        // A successful timed action leaves the captured log empty.
        QVERIFY(log.lines().isEmpty());
    }

    void timeAsyncPassesTheFailureOn() {
        auto failing = PerfLogger::timeAsync("PagedItems.loadFirstPage", []() -> QCoro::Task<void> {
            co_await SharedFuture<void>::ready();
            throw std::runtime_error("Failed to load items");
        });
        // awaitTask rethrows what the task threw, so the action's std::runtime_error reaches the
        // caller as the same type through timeAsync.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(std::move(failing)));
    }

    void sinceStartMsCountsFromItsFirstCall() {
        FakeClock clock;
        clock.advance(std::chrono::seconds(30));  // time before the first call does not count
        PerfLogger::useClock(clock);
        // The first call after useClock reads 0 and fixes the start; later calls give milliseconds
        // since then: 1500, then 1501.
        QCOMPARE(PerfLogger::sinceStartMs(), 0);
        clock.advance(std::chrono::milliseconds(1500));
        QCOMPARE(PerfLogger::sinceStartMs(), 1500);
        clock.advance(std::chrono::milliseconds(1));
        QCOMPARE(PerfLogger::sinceStartMs(), 1501);
    }
};

QTEST_GUILESS_MAIN(PerfLoggerTest)
#include "test_perf_logger.moc"
