// The tests' own waits: they end on the event they wait for and sleep until
// it comes, and their limit is far above what a loaded machine needs.
#include <QtTest>

#include <QAbstractEventDispatcher>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include "tests/support/await_task.h"

using namespace std::chrono_literals;

namespace {

QCoro::Task<int> answerAfter(std::chrono::milliseconds delay) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
    co_return 42;
}

// As answerAfter, and says when it has answered.
QCoro::Task<int> noteAnswer(bool& answered, std::chrono::milliseconds delay) {
    const int answer = co_await answerAfter(delay);
    answered = true;
    co_return answer;
}

// How often the event loop woke up while `wait` ran: a wait that spins
// wakes up thousands of times, one that sleeps a few times per event.
int wakeUpsDuring(const std::function<void()>& wait) {
    int wakeUps = 0;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    const QMetaObject::Connection counting =
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&wakeUps] { ++wakeUps; });
    wait();
    QObject::disconnect(counting);
    return wakeUps;
}

}  // namespace

class AwaitTaskTest : public QObject {
    Q_OBJECT
  private slots:
    void aTaskIsAwaitedAsleepUntilItsEvent() {
        int answer = 0;
        const int wakeUps =
            wakeUpsDuring([&] { answer = quovex::test::awaitTask(answerAfter(300ms)); });
        QCOMPARE(answer, 42);
        QVERIFY2(wakeUps < 10, qPrintable(QString::number(wakeUps)));
    }

    void aConditionIsAwaitedWithoutSpinning() {
        bool done = false;
        QTimer::singleShot(300ms, [&done] { done = true; });
        const int wakeUps =
            wakeUpsDuring([&] { QVERIFY(quovex::test::waitUntil([&] { return done; })); });
        // One check every 10 ms at most, not one per turn of a busy loop.
        QVERIFY2(wakeUps < 300, qPrintable(QString::number(wakeUps)));
    }

    void aFailureIsRethrownAndTheLimitIsFarAboveAnyMachinesNeed() {
        auto failing = []() -> QCoro::Task<void> {
            co_await answerAfter(1ms);
            throw std::runtime_error("refused");
        };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, quovex::test::awaitTask(failing()));
        QVERIFY(quovex::test::TASK_WAIT_LIMIT >= 1min);
        bool answered = false;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 quovex::test::awaitTask(noteAnswer(answered, 500ms), 50ms));
        // The task given up on runs on; it ends before the test, so that
        // nothing it holds is left behind at exit.
        QVERIFY(quovex::test::waitUntil([&answered] { return answered; }));
    }
};

QTEST_GUILESS_MAIN(AwaitTaskTest)
#include "test_await_task.moc"
