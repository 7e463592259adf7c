/*
 * Tests StreamController and Stream. Events and the end are delivered later, on the listening
 * thread, in the order they were added. A single-subscription stream holds its events until its
 * one listener arrives, while a broadcast stream drops what nobody hears. Cancelling or destroying
 * a subscription stops delivery at once and calls the controller's onCancel. An error ends a
 * subscription only when it asked to cancel on error, and onListen runs when the first listener
 * subscribes.
 */
#include <QtTest>

#include <thread>

#include "platform/async/stream.h"
#include "tests/support/await_task.h"

using namespace quovex::platform;

class StreamTest : public QObject {
    Q_OBJECT
  private slots:
    void eventsArriveLaterInOrderThenTheEnd() {
        StreamController<int> controller;
        QList<int> values;
        bool done = false;
        StreamSubscription sub =
            controller.stream().listen([&](int v) { values << v; }, {}, [&] { done = true; });
        controller.add(1);
        controller.add(2);
        controller.close();
        controller.add(3);  // after close: ignored
        // add and close only queue their events, so nothing has arrived before the loop runs.
        QVERIFY(values.isEmpty());
        processPendingEvents();
        QCOMPARE(values, QList<int>({1, 2}));
        QVERIFY(done);
        // Once the done event has been delivered, the subscription is no longer active.
        QVERIFY(!sub.isActive());
    }

    void aSingleSubscriptionStreamBuffersUntilListened() {
        Stream<QString> stream = Stream<QString>::fromValues({"a", "b"});
        // The events are produced before anyone listens; running the loop here shows they are held
        // for the listener rather than lost.
        processPendingEvents();
        QStringList seen;
        StreamSubscription sub = stream.listen([&](const QString& v) { seen << v; });
        processPendingEvents();
        QCOMPARE(seen, QStringList({"a", "b"}));
        // A second listen on a single-subscription stream throws.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, (void)stream.listen([](const QString&) {}));
    }

    void aBroadcastStreamDropsEventsWhileNobodyListens() {
        StreamController<int> controller(/*broadcast=*/true);
        // The 1 is added while nobody listens, so neither listener ever sees it.
        controller.add(1);
        QList<int> first;
        QList<int> second;
        StreamSubscription a = controller.stream().listen([&](int v) { first << v; });
        StreamSubscription b = controller.stream().listen([&](int v) { second << v; });
        controller.add(2);
        processPendingEvents();
        QCOMPARE(first, QList<int>({2}));
        QCOMPARE(second, QList<int>({2}));
    }

    void cancellingStopsDeliveryAtOnceAndTellsTheProducer() {
        StreamController<int> controller;
        int cancelled = 0;
        controller.setOnCancel([&] { ++cancelled; });
        QList<int> values;
        StreamSubscription sub = controller.stream().listen([&](int v) { values << v; });
        QVERIFY(controller.hasListener());
        controller.add(1);
        // The cancel comes before the queued 1 is delivered, so the 1 never arrives, and onCancel
        // runs exactly once.
        sub.cancel();
        processPendingEvents();
        QVERIFY(values.isEmpty());
        QCOMPARE(cancelled, 1);
        QVERIFY(!controller.hasListener());
    }

    void destroyingTheSubscriptionCancels() {
        StreamController<int> controller;
        int cancelled = 0;
        controller.setOnCancel([&] { ++cancelled; });
        {
            // The subscription is destroyed at the end of this block without an explicit cancel.
            StreamSubscription sub = controller.stream().listen([](int) {});
        }
        QCOMPARE(cancelled, 1);
    }

    void anErrorEndsASubscriptionThatCancelsOnError_data() {
        QTest::addColumn<bool>("cancelOnError");
        QTest::newRow("cancel on error") << true;
        QTest::newRow("keep listening") << false;
    }

    void anErrorEndsASubscriptionThatCancelsOnError() {
        QFETCH(bool, cancelOnError);
        StreamController<int> controller;
        QList<int> values;
        QStringList errors;
        StreamSubscription sub = controller.stream().listen([&](int v) { values << v; },
                                                            [&](std::exception_ptr e) {
                                                                try {
                                                                    std::rethrow_exception(e);
                                                                } catch (const std::exception& ex) {
                                                                    errors << ex.what();
                                                                }
                                                            },
                                                            {}, cancelOnError);
        controller.addError(std::make_exception_ptr(std::runtime_error("stream broke")));
        // The 5 follows the error and reaches the listener only when the error did not cancel.
        controller.add(5);
        processPendingEvents();
        QCOMPARE(errors, QStringList({"stream broke"}));
        QCOMPARE(values, cancelOnError ? QList<int>() : QList<int>({5}));
        QCOMPARE(sub.isActive(), !cancelOnError);
    }

    void eventsFromOtherThreadsArriveOnTheListeningThread() {
        StreamController<int> controller;
        QList<int> values;
        QSet<QThread*> threads;
        StreamSubscription sub = controller.stream().listen([&](int v) {
            values << v;
            threads << QThread::currentThread();
        });
        // The controller is fed and closed from a separate thread.
        std::thread producer([&] {
            for (int i = 0; i < 100; ++i) {
                controller.add(i);
            }
            controller.close();
        });
        producer.join();
        // Delivery happens on this thread's event loop, so the test waits for all 100 values after
        // the join.
        QVERIFY(quovex::test::waitUntil([&] { return values.size() == 100; }));
        QList<int> expected;
        for (int i = 0; i < 100; ++i) {
            expected << i;
        }
        QCOMPARE(values, expected);
        // Every value was handled on the listening thread, even though all were added on another.
        QCOMPARE(threads, QSet<QThread*>({QThread::currentThread()}));
    }

    void onListenRunsForTheFirstListener() {
        StreamController<int> controller;
        int started = 0;
        controller.setOnListen([&] { ++started; });
        // Setting the callback alone does not run it; only the first listen does.
        QCOMPARE(started, 0);
        StreamSubscription sub = controller.stream().listen([](int) {});
        QCOMPARE(started, 1);
    }
};

QTEST_GUILESS_MAIN(StreamTest)
#include "test_stream.moc"
