/*
 * Tests runInBackground. The callable runs on a thread other than the caller's, and the awaiting
 * coroutine resumes on the calling thread. Arguments are taken at call time, exceptions keep their
 * dynamic type, and results reach the caller by moves. Each test drives its task to the end with
 * awaitTask.
 */
#include <QtTest>

#include "platform/async/background_worker.h"
#include "tests/support/await_task.h"

using namespace quovex::platform;
using quovex::test::awaitTask;

namespace {

class DiscoveryFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

QCoro::Task<QPair<QThread*, QThread*>> threadsOfWork() {
    // The lambda runs on the worker and reports that thread; the code after co_await then records
    // the thread the coroutine resumed on.
    QThread* worker = co_await runInBackground([] { return QThread::currentThread(); });
    co_return qMakePair(worker, QThread::currentThread());
}

// Tracks how many copies stand behind a value: a copy adds one to its source's count and a move
// keeps it, so a value that was only ever moved reports 0.
struct Counted {
    Counted() = default;
    Counted(const Counted& other) : copies(other.copies + 1) {}
    Counted(Counted&& other) noexcept : copies(other.copies) {}
    int copies = 0;
};

// The copies made of a result on its way to the caller.
QCoro::Task<int> copiesOfAResult() {
    const Counted result = co_await runInBackground([] { return Counted(); });
    co_return result.copies;
}

}  // namespace

class BackgroundWorkerTest : public QObject {
    Q_OBJECT
  private slots:
    void theWorkRunsOffTheUiThreadAndTheCallerResumesOnIt() {
        const auto [worker, resumedOn] = awaitTask(threadsOfWork());
        QVERIFY(worker != QThread::currentThread());
        QCOMPARE(resumedOn, QThread::currentThread());
    }

    void argumentsAreCopiedAndTheResultReturned() {
        QString text = QStringLiteral("tenant");
        auto task = runInBackground([](QString value, int times) { return value.repeated(times); },
                                    text, 3);
        // The caller's string is cleared after the call, so a "tenanttenanttenant" result shows
        // that the work kept its own copy of "tenant".
        text.clear();
        QCOMPARE(awaitTask(std::move(task)), QStringLiteral("tenanttenanttenant"));
    }

    void theWorksExceptionReachesTheCallerWithItsType() {
        // The return type is written out so the task yields an int, although the body only throws.
        auto failing = runInBackground([]() -> int { throw DiscoveryFailure("no tenant"); });
        try {
            awaitTask(std::move(failing));
            QFAIL("no exception");
        } catch (const DiscoveryFailure& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("no tenant"));
        }
    }

    // A large result (a listing's records) reaches the caller by moves: a
    // copy would be made, and its original freed, on the caller's thread.
    void theResultIsMovedNotCopied() { QCOMPARE(awaitTask(copiesOfAResult()), 0); }

    void workWithoutResult() {
        // The flag is atomic because the worker thread writes it and this thread reads it.
        std::atomic<bool> ran{false};
        awaitTask(runInBackground([&ran] { ran = true; }));
        QVERIFY(ran);
    }
};

QTEST_GUILESS_MAIN(BackgroundWorkerTest)
#include "test_background_worker.moc"
