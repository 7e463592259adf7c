/*
 * Tests SharedFuture and Completer. A completer sets one outcome, a value or an error, and every
 * copy of its future and every awaiting coroutine receives it. Waiters resume as microtasks after
 * the completing call returns, even when the future is already complete. Dropping the last
 * completer breaks the promise. Completing twice, or reading a pending future, throws
 * std::logic_error.
 */
#include <QtTest>

#include "platform/async/shared_future.h"
#include "tests/support/await_task.h"

using namespace quovex::platform;
using quovex::test::awaitTask;

namespace {

// Resumptions are counted through the pointer. On an error the co_await rethrows, so that waiter
// never reaches the increment.
QCoro::Task<int> awaitValue(SharedFuture<int> future, int* resumed) {
    const int value = co_await future;
    ++*resumed;
    co_return value;
}

}  // namespace

class SharedFutureTest : public QObject {
    Q_OBJECT
  private slots:
    void everyWaiterReceivesTheOneOutcome_data() {
        QTest::addColumn<bool>("fails");
        QTest::newRow("value") << false;
        QTest::newRow("error") << true;
    }

    void everyWaiterReceivesTheOneOutcome() {
        QFETCH(bool, fails);
        Completer<int> completer;
        int resumed = 0;
        std::vector<SharedFuture<int>> waiters;
        // Three coroutines await copies of the same future.
        for (int i = 0; i < 3; ++i) {
            waiters.push_back(
                SharedFuture<int>::fromTask(awaitValue(completer.future(), &resumed)));
        }
        QCOMPARE(resumed, 0);
        if (fails) {
            completer.completeError(std::make_exception_ptr(std::runtime_error("lost")));
        } else {
            completer.complete(42);
        }
        processPendingEvents();
        for (const auto& waiter : waiters) {
            QVERIFY(waiter.isReady());
            if (fails) {
                QVERIFY_THROWS_EXCEPTION(std::runtime_error, waiter.value());
            } else {
                QCOMPARE(waiter.value(), 42);
            }
        }
        // An error is rethrown from each co_await, so no waiter reaches its increment.
        QCOMPARE(resumed, fails ? 0 : 3);
    }

    void waitersResumeAfterTheCompletingCallReturns() {
        Completer<int> completer;
        int resumed = 0;
        auto waiter = SharedFuture<int>::fromTask(awaitValue(completer.future(), &resumed));
        completer.complete(1);
        // complete has returned, but no waiter has resumed yet.
        QCOMPARE(resumed, 0);
        drainMicrotasks();
        QCOMPARE(resumed, 1);
        QCOMPARE(waiter.value(), 1);
    }

    // Even a completed future resumes its waiter as a microtask, after the
    // microtasks queued before the await.
    void aCompletedFutureResumesAfterEarlierMicrotasks() {
        int resumed = 0;
        int resumedWhenEarlierRan = -1;
        // This microtask is queued before the await, so it runs before the resumption and records
        // 0.
        scheduleMicrotask([&] { resumedWhenEarlierRan = resumed; });
        auto waiter =
            SharedFuture<int>::fromTask(awaitValue(SharedFuture<int>::ready(7), &resumed));
        QCOMPARE(resumed, 0);
        drainMicrotasks();
        QCOMPARE(resumedWhenEarlierRan, 0);
        QCOMPARE(resumed, 1);
        QCOMPARE(waiter.value(), 7);
    }

    void waitersAreReleasedWhenTheLastCompleterGoesAway() {
        int resumed = 0;
        SharedFuture<int> waiter;
        {
            Completer<int> completer;
            // Two completers share one promise, and it breaks only when both are gone at the end
            // of the block.
            Completer<int> copy = completer;
            waiter = SharedFuture<int>::fromTask(awaitValue(completer.future(), &resumed));
        }
        processPendingEvents();
        QVERIFY(waiter.hasError());
        QVERIFY_THROWS_EXCEPTION(BrokenPromiseError, waiter.value());
    }

    void completingTwiceIsAnError() {
        Completer<void> completer;
        completer.complete();
        QVERIFY_THROWS_EXCEPTION(std::logic_error, completer.complete());
        QVERIFY_THROWS_EXCEPTION(std::logic_error,
                                 completer.completeError(std::make_exception_ptr(1)));
    }

    void copiesAreTheSameFuture() {
        Completer<int> a;
        Completer<int> b;
        // Futures compare by identity: two futures from one completer are equal, while futures
        // from different completers are not.
        QVERIFY(a.future() == a.future());
        QVERIFY(!(a.future() == b.future()));
    }

    void thenCallbacksRunAsMicrotasks() {
        Completer<QString> completer;
        QStringList seen;
        completer.future().then([&] { seen << "first"; });
        completer.complete(QStringLiteral("x"));
        // A callback added after completion also waits for the drain and runs in the order it was
        // added.
        completer.future().then([&] { seen << "late"; });
        QVERIFY(seen.isEmpty());
        drainMicrotasks();
        QCOMPARE(seen, QStringList({"first", "late"}));
    }

    void readingAPendingFutureIsAnError() {
        Completer<int> completer;
        QVERIFY_THROWS_EXCEPTION(std::logic_error, completer.future().value());
        // A default-constructed future counts as pending too, so then throws.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, SharedFuture<int>().then([] {}));
    }

    void fromTaskKeepsTheTasksException() {
        auto failing = []() -> QCoro::Task<int> {
            // Awaiting a ready future still suspends until a microtask resumes it, so the throw
            // happens after a resume, and awaitTask still sees std::out_of_range.
            co_await SharedFuture<void>::ready();
            throw std::out_of_range("range");
        };
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, awaitTask(failing()));
    }
};

QTEST_GUILESS_MAIN(SharedFutureTest)
#include "test_shared_future.moc"
