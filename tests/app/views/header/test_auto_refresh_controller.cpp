/*
 * Exercises AutoRefreshController, which wraps a child widget, against a session fixture that has
 * a fake service and a fake clock the tests can advance. Every test first calls start(). It serves
 * projects P and Q, starts an anonymous session, stores the auto-refresh setting and builds the
 * controller, so that setting is the one the controller sees on construction. The tests then
 * change the project and space selection, the settings and the tenant. They read the effects off
 * three things: the EventStream calls the fake service recorded, its open and cancelled stream
 * counts, and the refresh trigger counter. init builds a fresh fixture for each test slot, and
 * cleanup releases the controller before the session it reads from.
 */
#include <QLabel>
#include <QtTest>

#include <chrono>
#include <memory>
#include <string>

#include "app/providers/navigation_providers.h"
#include "app/providers/refresh_trigger_provider.h"
#include "app/providers/selection_providers.h"
#include "app/providers/settings_provider.h"
#include "app/views/header/auto_refresh_controller.h"
#include "platform/async/event_loop.h"
#include "platform/log/debug_log.h"
#include "tests/app/providers/session_fixture.h"

using namespace quovex::app;
using namespace std::chrono_literals;
using quovex::platform::LogCapture;
using quovex::test::SessionFixture;
using quovex::test::waitUntil;

namespace {

// Builds an event that carries only a qref URI, which is all the throttling tests push through the
// fake stream.
quovex::Event serviceEvent(const std::string& qref) {
    quovex::Event e;
    e.mutable_qref()->set_uri(qref);
    return e;
}

}  // namespace

class AutoRefreshControllerTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<SessionFixture> session;
    std::unique_ptr<AutoRefreshController> controller;
    // Passed to the controller's constructor, which becomes its Qt parent (showsItsChildUnchanged
    // checks this), so the label is deleted with the controller and never by the test.
    QLabel* child = nullptr;
    // Holds a listener on selectedProjectProvider from start() until cleanup closes it. Its
    // callback does nothing.
    quovex::platform::state::ProviderSubscription projectWatch;

    quovex::platform::state::ProviderContainer& container() { return session->container(); }
    // The refresh counter. Tests record it before acting and compare later values against that, so
    // only increments matter.
    int trigger() { return container().read(quovexRefreshTriggerProvider); }
    SettingsNotifier& settings() { return container().read(settingsProvider.notifier()); }

    // Lists every EventStream request the service ever recorded, in order, including cancelled
    // ones. Its size therefore counts subscriptions opened, not streams that are still live.
    std::vector<std::string> streamFilters() {
        std::vector<std::string> filters;
        for (const auto& call : session->service.calls("EventStream")) {
            filters.push_back(call.requestAs<quovex::EventStreamRequest>().qref_filter());
        }
        return filters;
    }

    // The interval is in seconds: with 60, each 60s advance of the fake clock gives one tick. The
    // default of 300 only matters where a test checks the timer.
    void start(bool autoRefresh, int interval = 300) {
        quovex::GetProjectsResponse projects;
        projects.add_projects()->set_name("P");
        projects.add_projects()->set_name("Q");
        session->service.setResponse<quovex::GetProjectsRequest>(projects);
        session->startAnonymous();
        QVERIFY(session->awaitClient());
        // The setting is written and flushed before the controller exists, so the controller
        // starts from this state rather than reacting to a change.
        settings().setAutoRefresh(autoRefresh, interval);
        awaitTaskDone();
        child = new QLabel("page");
        controller = std::make_unique<AutoRefreshController>(container(), child);
        projectWatch = container().listen(selectedProjectProvider, [](const auto&, const auto&) {});
        // Lets the controller act on the initial provider state before the test body starts.
        quovex::platform::processPendingEvents();
    }

    void awaitTaskDone() { quovex::test::awaitTask(settings().flush()); }

    void selectProject(const QString& name, QStringList path = {}) {
        container().read(selectedProjectNameProvider.notifier()).setState(name);
        container().read(selectedSpacePathProvider.notifier()).setState(path);
    }

    // Waits for exactly n open streams. The bool goes to QVERIFY, so a count that never settles at
    // n fails the test.
    bool streamsOpen(int n) {
        return waitUntil([&] { return session->service.openStreamCount() == n; });
    }

  private slots:
    void init() { session = std::make_unique<SessionFixture>(); }

    // The controller and the listener go first, while the container they read from still exists,
    // and the session is torn down last.
    void cleanup() {
        controller.reset();
        projectWatch.close();
        session.reset();
    }

    // With auto-refresh off, the controller only reparents the label and opens no event stream.
    void showsItsChildUnchanged() {
        start(false);
        QCOMPARE(child->parentWidget(), controller.get());
        QCOMPARE(child->text(), "page");
        QCOMPARE(session->service.calls("EventStream").size(), 0u);
    }

    void qrefFilter_data() {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QString>("filter");
        QTest::newRow("project") << QStringList() << "qref://P/**";
        QTest::newRow("space") << QStringList({"a", "b"}) << "qref://P/a/b/**";
    }
    void qrefFilter() {
        QFETCH(QStringList, path);
        QFETCH(QString, filter);
        QCOMPARE(AutoRefreshController::buildQrefFilter("P", path), filter);
    }

    void projectThenSpaceReplacesTheSubscription() {
        start(true);
        selectProject("P");
        QVERIFY(streamsOpen(1));
        QCOMPARE(streamFilters(), std::vector<std::string>({"qref://P/**"}));

        // Changing the space opens a second stream with the narrower filter, cancels the first,
        // and leaves exactly one open.
        container().read(selectedSpacePathProvider.notifier()).setState(QStringList{"a", "b"});
        QVERIFY(waitUntil([&] { return streamFilters().size() == 2; }));
        QCOMPARE(streamFilters().back(), "qref://P/a/b/**");
        QVERIFY(streamsOpen(1));
        QVERIFY(waitUntil([&] { return session->service.cancelledStreamCount() == 1; }));

        // An equal but new path list finds the same filter running.
        container().read(selectedSpacePathProvider.notifier()).setState(QStringList{"a", "b"});
        // Gives a resubscription time to be recorded, so the unchanged count of 2 shows that none
        // happened.
        quovex::platform::processPendingEvents();
        QTest::qWait(50);
        QCOMPARE(streamFilters().size(), 2u);
    }

    // Interval 0 keeps the timer out of the way, so every increment here comes from pushed events.
    void eventsAreThrottledOnTheLeadingEdge() {
        start(true, 0);
        selectProject("P");
        QVERIFY(streamsOpen(1));
        const int before = trigger();
        for (int i = 0; i < 10; ++i) {
            session->service.pushEvent(serviceEvent("qref://P/x.image"));
        }
        QVERIFY(waitUntil([&] { return trigger() == before + 1; }));
        // A further wait after the first increment shows that no trailing increment follows the
        // burst of ten.
        QTest::qWait(100);
        QCOMPARE(trigger(), before + 1);

        // Advancing the fake clock 600ms ends the throttle window, so the next single event raises
        // the counter again.
        session->clock.advance(600ms);
        session->service.pushEvent(serviceEvent("qref://P/x.image"));
        QVERIFY(waitUntil([&] { return trigger() == before + 2; }));
    }

    // With interval 0, a whole hour of fake time produces no tick.
    void intervalZeroHasNoTimer() {
        start(true, 0);
        const int before = trigger();
        session->clock.advance(3600s);
        QCOMPARE(trigger(), before);
    }

    // No project is selected, so no stream opens, yet the timer still raises the counter once per
    // 60s.
    void theTimerTicksWithoutAClientOrProject() {
        start(true, 60);
        const int before = trigger();
        session->clock.advance(60s);
        QCOMPARE(trigger(), before + 1);
        session->clock.advance(60s);
        QCOMPARE(trigger(), before + 2);
        QCOMPARE(session->service.openStreamCount(), 0);
    }

    void changingTheIntervalRestartsOnlyTheTimer() {
        start(true, 300);
        selectProject("P");
        QVERIFY(streamsOpen(1));
        const int before = trigger();
        // 200s into a 300s interval, the interval becomes 60. One tick 60s later means the timer
        // restarted. The stream keeps its single call and stays open.
        session->clock.advance(200s);
        settings().setAutoRefresh(true, 60);
        quovex::platform::processPendingEvents();
        session->clock.advance(60s);
        QCOMPARE(trigger(), before + 1);
        QCOMPARE(streamFilters().size(), 1u);
        QCOMPARE(session->service.openStreamCount(), 1);
    }

    // Turning auto-refresh off closes the stream and stops the timer. Over 120s there are no ticks
    // and no new stream calls.
    void switchingOffStopsBothAndNeverReconnects() {
        start(true, 60);
        selectProject("P");
        QVERIFY(streamsOpen(1));
        settings().setAutoRefresh(false);
        quovex::platform::processPendingEvents();
        QVERIFY(streamsOpen(0));
        const int before = trigger();
        session->clock.advance(120s);
        QCOMPARE(trigger(), before);
        QCOMPARE(streamFilters().size(), 1u);
    }

    void aFailedStreamIsRetriedEveryFiveSeconds() {
        start(true, 0);
        session->service.setStatus<quovex::EventStreamRequest>(grpc::StatusCode::UNAVAILABLE,
                                                               "gone");
        LogCapture log;
        selectProject("P");
        // The first failure is logged. The retry then comes only once the full 5s have passed on
        // the fake clock: 4900ms is not enough, and another 100ms opens the second call.
        QVERIFY(waitUntil([&] { return log.contains("Event stream error: "); }));
        QCOMPARE(streamFilters().size(), 1u);
        session->clock.advance(4900ms);
        QCOMPARE(streamFilters().size(), 1u);
        session->clock.advance(100ms);
        QVERIFY(waitUntil([&] { return streamFilters().size() == 2; }));
        // The second failure also logs, and 5s after it a third call follows, so retries continue
        // at the same spacing.
        QVERIFY(waitUntil([&] { return log.lines().count() >= 2; }));
        session->clock.advance(5s);
        QVERIFY(waitUntil([&] { return streamFilters().size() == 3; }));
    }

    void aNewEmptyPathIsANewPath() {
        // Two empty lists are two objects: the new one resubscribes at once,
        // without waiting for the retry after the failed stream.
        start(true, 0);
        session->service.setStatus<quovex::EventStreamRequest>(grpc::StatusCode::UNAVAILABLE,
                                                               "gone");
        LogCapture log;
        selectProject("P");
        QVERIFY(waitUntil([&] { return log.contains("Event stream error: "); }));
        QCOMPARE(streamFilters().size(), 1u);
        container().read(selectedSpacePathProvider.notifier()).setState(QStringList());
        QVERIFY(waitUntil([&] { return streamFilters().size() == 2; }));
        // The new subscription still uses the project-wide filter, because an empty path adds no
        // segments.
        QCOMPARE(streamFilters().back(), "qref://P/**");
    }

    void aStormGivesAtMostTwoIncrementsPerSecond() {
        start(true, 0);
        selectProject("P");
        QVERIFY(streamsOpen(1));
        const int before = trigger();
        // Ten bursts of 100 events. After each of the first nine, the clock moves 100ms (i = 99,
        // 199 … 899), 900ms in all, so the whole storm fits inside about one second.
        for (int i = 0; i < 1000; ++i) {
            session->service.pushEvent(serviceEvent("qref://P/x.image"));
            if (i % 100 == 99 && i < 999) {
                session->clock.advance(100ms);
            }
        }
        QVERIFY(waitUntil([&] { return trigger() > before; }));
        QTest::qWait(200);
        // About one second of fake time allows at most two increments, however many events
        // arrived.
        QVERIFY(trigger() - before <= 2);
    }

    // The stream of a replaced client would hear the old tenant's events.
    void theStreamFollowsTheClientAndEndsWithIt() {
        start(true, 0);
        selectProject("P");
        QVERIFY(streamsOpen(1));
        // Clears what the service recorded, so streamFilters counts only the calls made after the
        // tenant change.
        session->service.clearRecordings();
        settings().setAnonymousTenantId(QStringLiteral("acme"));
        QVERIFY(waitUntil([&] { return streamFilters().size() == 1; }));
        QVERIFY(streamsOpen(1));
        // The old client's stream is cancelled, and the one new call carries the same filter with
        // the new tenant in its metadata.
        QVERIFY(waitUntil([&] { return session->service.cancelledStreamCount() == 1; }));
        const auto call = session->service.calls("EventStream").back();
        QCOMPARE(call.requestAs<quovex::EventStreamRequest>().qref_filter(), "qref://P/**");
        QCOMPARE(call.metadataValue("x-tenant-id"), "acme");

        // Clearing the tenant id leaves no stream open afterwards.
        settings().setAnonymousTenantId(std::nullopt);
        QVERIFY(streamsOpen(0));
    }

    // Selecting a project name absent from the served list (P, Q) closes the running stream and
    // opens none in its place.
    void anUnknownProjectStopsTheOldStream() {
        start(true, 0);
        selectProject("P");
        QVERIFY(streamsOpen(1));
        selectProject("does-not-exist");
        QVERIFY(streamsOpen(0));
    }
};

QTEST_MAIN(AutoRefreshControllerTest)
#include "test_auto_refresh_controller.moc"
