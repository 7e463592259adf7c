/*
 * Tests the order in which event loop helpers run work. Microtasks run after the current
 * synchronous code but before Qt events already queued, and microtasks they schedule run in the
 * same drain. yieldToEventLoop resumes only after queued events. postTo runs a call on the thread
 * of its context object, and drops the call if that object dies first. One throwing microtask does
 * not stop those after it.
 */
#include <QtTest>

#include <QPointer>

#include "platform/async/event_loop.h"
#include "tests/support/await_task.h"

using namespace quovex::platform;

class EventLoopTest : public QObject {
    Q_OBJECT
  private slots:
    void microtasksRunAfterCurrentWorkBeforeQueuedEvents() {
        QStringList order;
        QMetaObject::invokeMethod(
            this, [&] { order << "queued"; }, Qt::QueuedConnection);
        scheduleMicrotask([&] {
            order << "microtask";
            scheduleMicrotask([&] { order << "nested microtask"; });
        });
        order << "sync";
        // Nothing has run yet, because both the queued call and the microtask wait for the loop.
        QCOMPARE(order, QStringList({"sync"}));
        processPendingEvents();
        // The nested microtask runs before the queued call, even though it was scheduled after
        // that call was queued.
        QCOMPARE(order, QStringList({"sync", "microtask", "nested microtask", "queued"}));
    }

    void yieldLetsQueuedEventsRunBeforeResuming() {
        QStringList order;
        auto task = [](QStringList& order) -> QCoro::Task<void> {
            order << "before yield";
            co_await yieldToEventLoop();
            order << "after yield";
        }(order);
        QMetaObject::invokeMethod(
            this, [&] { order << "queued"; }, Qt::QueuedConnection);
        scheduleMicrotask([&] { order << "microtask"; });
        order << "sync";
        // awaitTask turns the loop: the microtask runs first, then the queued call, and only then
        // does the task resume after its yield.
        quovex::test::awaitTask(std::move(task));
        QCOMPARE(order,
                 QStringList({"before yield", "sync", "microtask", "queued", "after yield"}));
    }

    void postedCallsRunOnTheContextThread() {
        QThread worker;
        QObject context;
        // The context is moved before the thread starts, so the posted call can only run on the
        // worker.
        context.moveToThread(&worker);
        worker.start();
        std::atomic<QThread*> ranOn{nullptr};
        postTo(&context, [&] { ranOn = QThread::currentThread(); });
        QVERIFY(quovex::test::waitUntil([&] { return ranOn.load() != nullptr; }));
        QCOMPARE(ranOn.load(), &worker);
        // The worker is stopped and joined before the QThread goes out of scope.
        worker.quit();
        worker.wait();
    }

    void postedCallsAreDroppedWhenTheContextDies() {
        bool ran = false;
        auto* context = new QObject();
        postTo(context, [&] { ran = true; });
        // The context is deleted before the loop gets a turn, so the posted call must be dropped
        // rather than run.
        delete context;
        processPendingEvents();
        QVERIFY(!ran);
    }

    void aThrowingMicrotaskDoesNotStopTheOthers() {
        bool secondRan = false;
        scheduleMicrotask([] { throw std::runtime_error("boom"); });
        scheduleMicrotask([&] { secondRan = true; });
        drainMicrotasks();
        QVERIFY(secondRan);
    }
};

QTEST_GUILESS_MAIN(EventLoopTest)
#include "test_event_loop.moc"
