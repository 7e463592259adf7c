// The project list: its two-minute cache, the retries after an expired token
// and a broken connection, and the stored project names, over the anonymous
// (and, for the token, the signed-in) session against local fakes.
#include <QtTest>

#include <atomic>

#include "app/providers/project_names_provider.h"
#include "app/providers/projects_provider.h"
#include "app/providers/refresh_trigger_provider.h"
#include "app/providers/selection_providers.h"
#include "platform/log/debug_log.h"
#include "tests/app/providers/service_answers.h"
#include "tests/app/providers/session_fixture.h"
#include "tests/app/providers/signed_in_user.h"

using namespace quovex::app;
using namespace quovex::platform;
using namespace quovex::platform::state;
using namespace std::chrono_literals;
using quovex::sdk::Project;
using quovex::test::awaitTask;
using quovex::test::projectsNamed;
using quovex::test::SessionFixture;
using quovex::test::waitUntil;

// Registers grpc::StatusCode with Qt's meta-type system so it can be a QTest data column and be
// read back with QFETCH in the data-driven cases below.
Q_DECLARE_METATYPE(grpc::StatusCode)

namespace {

using ProjectsRequest = quovex::GetProjectsRequest;

// Keeps the list's order, so a comparison against a QStringList literal also checks the order the
// service sent.
QStringList namesOf(const QList<Project>& projects) {
    QStringList names;
    for (const Project& project : projects) {
        names.append(project.name());
    }
    return names;
}

// The listed names once the list has settled; "<loading>" when it does not.
QStringList settledNames(ProviderContainer& c) {
    // Starts as the marker so that a wait that never settles returns a list no expected value can
    // match; "settled" means not loading and holding a value, so an error without a value keeps
    // the wait going.
    QStringList names{QStringLiteral("<loading>")};
    waitUntil([&] {
        const auto value = c.read(projectsProvider);
        if (value.isLoading() || !value.hasValue()) {
            return false;
        }
        names = namesOf(*value.valueOrNull());
        return true;
    });
    return names;
}

void refresh(ProviderContainer& c) {
    // Bumps the refresh trigger by one and then runs pending events, so whatever reacts to the
    // trigger has started before the caller reads.
    c.read(quovexRefreshTriggerProvider.notifier()).update([](int n) { return n + 1; });
    processPendingEvents();
}

int projectCalls(SessionFixture& f) {
    // Counts every GetProjects call the fake service recorded since it started or since its last
    // clearRecordings.
    return int(f.service.calls("GetProjects").size());
}

// Fails the first `failures` calls with the status, then answers `names`.
void failFirst(SessionFixture& f, int failures, grpc::StatusCode code, const std::string& message,
               const QStringList& names) {
    // The counter is shared by every copy of the handler and is atomic so concurrent calls each
    // get their own index. With failures = 1, the first call reads 0, which is below 1, and fails;
    // the second reads 1 and gets the answer.
    auto count = std::make_shared<std::atomic<int>>(0);
    // Built once and captured by value, so each successful call is given the same response.
    const quovex::GetProjectsResponse answer = projectsNamed(names);
    f.service.setHandler<ProjectsRequest>(
        [count, failures, code, message, answer](const auto&, quovex::GetProjectsResponse* out) {
            if (count->fetch_add(1) < failures) {
                return grpc::Status(code, message);
            }
            *out = answer;
            return grpc::Status::OK;
        });
}

// Runs the 50 ms wait before the retry on a new channel.
void passTheRetryDelay(SessionFixture& f) {
    // Waits until the retry's timer is armed on the fake clock; moving the clock before that would
    // let the delay pass with nothing waiting on it.
    QVERIFY(waitUntil([&] { return f.clock.activeTimerCount() > 0; }));
    // 49 ms is one short of the delay: only the first call may have reached the service by then,
    // which proves the retry does not start early. The last 1 ms then fires it.
    f.clock.advance(49ms);
    processPendingEvents();
    QCOMPARE(projectCalls(f), 1);
    f.clock.advance(1ms);
}

}  // namespace

// Each case builds its own SessionFixture with a fake service, control plane, clock and store,
// starts a session, and holds a listener on projectsProvider for the whole case.
class ProjectsProviderTest : public QObject {
    Q_OBJECT
  private slots:
    // The rows straddle the two-minute limit: a refresh 119 s after the fetch must reuse the
    // cached list (1 call), and one at 120 s must fetch again (2 calls).
    void aFetchedListIsKeptForTwoMinutes_data() {
        QTest::addColumn<int>("secondsLater");
        QTest::addColumn<int>("calls");
        QTest::newRow("119 s later: cached") << 119 << 1;
        QTest::newRow("120 s later: fetched") << 120 << 2;
    }

    void aFetchedListIsKeptForTwoMinutes() {
        QFETCH(int, secondsLater);
        QFETCH(int, calls);
        SessionFixture f;
        f.service.setResponse<ProjectsRequest>(projectsNamed({"demo", "ads"}));
        // The deadline is set when the call starts, somewhere between these
        // two moments however long a loaded machine takes (the session's
        // start may already ask for the list).
        const auto before = std::chrono::system_clock::now();
        f.startAnonymous();
        ProviderContainer& c = f.container();
        auto watch = c.listen(projectsProvider, [](const auto&, const auto&) {});
        QCOMPARE(settledNames(c), QStringList({"demo", "ads"}));
        const auto after = std::chrono::system_clock::now();
        QCOMPARE(projectCalls(f), 1);
        const auto call = f.service.calls("GetProjects").at(0);
        // The first call must carry a deadline more than 9 s after `before` and at most 12.5 s
        // after `after`.
        QVERIFY(call.deadline);
        // The service reckons the deadline from the time-out it is sent, on
        // gRPC's cached clock: up to a tick of a loaded machine past ours.
        QVERIFY(*call.deadline - after <= 12s + 500ms && *call.deadline - before > 9s);
        // The anonymous call must carry the tenant "studio" as x-tenant-id metadata.
        QCOMPARE(call.metadataValue("x-tenant-id"), "studio");

        // Selecting a project must not cause a fetch: the list stays the same and the count stays
        // at 1.
        c.read(selectedProjectNameProvider.notifier()).setState(QStringLiteral("demo"));
        QCOMPARE(settledNames(c), QStringList({"demo", "ads"}));
        QCOMPARE(projectCalls(f), 1);

        // Only the fixture's fake clock moves, so the cache's age is exact and does not depend on
        // how long the test has run.
        f.clock.advance(std::chrono::seconds(secondsLater));
        refresh(c);
        // Both rows show the same names, so only the call count tells a cached answer from a new
        // fetch; pending events run first so a late fetch is recorded before counting.
        QCOMPARE(settledNames(c), QStringList({"demo", "ads"}));
        processPendingEvents();
        QCOMPARE(projectCalls(f), calls);
    }

    // Two rows fail by status code alone; the other two use UNKNOWN and INTERNAL codes whose
    // messages describe a connection or handshake failure.
    void transportFailuresAreRetriedOnceOnANewChannel_data() {
        QTest::addColumn<grpc::StatusCode>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("unavailable") << grpc::StatusCode::UNAVAILABLE << QString();
        QTest::newRow("deadline exceeded") << grpc::StatusCode::DEADLINE_EXCEEDED << QString();
        QTest::newRow("error connecting")
            << grpc::StatusCode::UNKNOWN << QStringLiteral("Error connecting to the host");
        QTest::newRow("handshake")
            << grpc::StatusCode::INTERNAL << QStringLiteral("HandshakeException: bad certificate");
    }

    void transportFailuresAreRetriedOnceOnANewChannel() {
        QFETCH(grpc::StatusCode, code);
        QFETCH(QString, message);
        SessionFixture f;
        // Only the first call fails; the retry gets {"demo"}.
        failFirst(f, 1, code, message.toStdString(), {"demo"});
        f.startAnonymous();
        ProviderContainer& c = f.container();
        auto watch = c.listen(projectsProvider, [](const auto&, const auto&) {});
        // The first client is kept so the test can show that the retry built a new one.
        const auto firstClient = f.awaitClient();
        const auto beforeRetry = std::chrono::system_clock::now();
        passTheRetryDelay(f);
        QCOMPARE(settledNames(c), QStringList({"demo"}));
        processPendingEvents();
        const auto calls = f.service.calls("GetProjects");
        QCOMPARE(int(calls.size()), 2);
        // A different peer shows the retry went over a new connection.
        QVERIFY(calls[1].peer != calls[0].peer);
        QVERIFY(calls[1].deadline);
        // The retry's deadline is counted from when the retry starts, so it gets a full time-out
        // rather than what was left of the first call's.
        QVERIFY(*calls[1].deadline - beforeRetry > 9s);
        QVERIFY(c.read(_quovexClientInstanceProvider) != firstClient);
        // The fake control plane must have seen exactly two requests by this point.
        QCOMPARE(f.controlPlane.requestCount(), 2);
    }

    // PERMISSION_DENIED is not retried, so one call; UNAVAILABLE is retried once on a new channel
    // and fails again, so two calls.
    void failuresEndInTheCachedList_data() {
        QTest::addColumn<grpc::StatusCode>("code");
        QTest::addColumn<int>("calls");
        QTest::newRow("permission denied: no retry") << grpc::StatusCode::PERMISSION_DENIED << 1;
        QTest::newRow("a retry on a new channel that fails too")
            << grpc::StatusCode::UNAVAILABLE << 2;
    }

    void failuresEndInTheCachedList() {
        QFETCH(grpc::StatusCode, code);
        QFETCH(int, calls);
        SessionFixture f;
        f.service.setResponse<ProjectsRequest>(projectsNamed({"demo"}));
        f.startAnonymous();
        ProviderContainer& c = f.container();
        auto watch = c.listen(projectsProvider, [](const auto&, const auto&) {});
        QCOMPARE(settledNames(c), QStringList({"demo"}));

        // Drops the first fetch's recordings so projectCalls counts only the failing refresh.
        f.service.clearRecordings();
        f.service.setStatus<ProjectsRequest>(code, "refused");
        // 120 s ages the cached list out, so the refresh must go to the service.
        f.clock.advance(120s);
        // Created just before the refresh so it holds only this refresh's lines.
        LogCapture log;
        refresh(c);
        // Only the retried row has a retry delay to run.
        if (calls == 2) {
            passTheRetryDelay(f);
        }
        QVERIFY(waitUntil([&] { return log.contains("Failed to fetch projects: "); }));
        QCOMPARE(settledNames(c), QStringList({"demo"}));
        processPendingEvents();
        QCOMPARE(projectCalls(f), calls);
        // One failure line for the whole refresh, even in the row where two calls failed.
        QCOMPARE(log.lines().filter("Failed to fetch projects: ").size(), 1);
        // The line carries the numeric gRPC code, e.g. 7 for PERMISSION_DENIED or 14 for
        // UNAVAILABLE.
        QVERIFY(log.contains(
            QStringLiteral("Failed to fetch projects: gRPC Error (code: %1").arg(int(code))));
        // Why the list shown is a fallback, until a fetch succeeds again.
        const std::optional<QString> failure = c.read(projectsLoadFailureProvider);
        QVERIFY(failure && failure->contains("refused"));
        // A later successful fetch, again 120 s past the cached one, must clear the failure
        // reason.
        f.service.setResponse<ProjectsRequest>(projectsNamed({"demo"}));
        f.clock.advance(120s);
        refresh(c);
        QVERIFY(waitUntil([&] { return !c.read(projectsLoadFailureProvider); }));
    }

    void anEmptyAnswerKeepsTheCacheAndTheStoredNames() {
        SessionFixture f;
        f.service.setResponse<ProjectsRequest>(projectsNamed({"demo", "ads"}));
        f.startAnonymous();
        ProviderContainer& c = f.container();
        // projectNamesProvider is watched too, since the stored names are checked below.
        auto names = c.listen(projectNamesProvider, [](const auto&, const auto&) {});
        auto watch = c.listen(projectsProvider, [](const auto&, const auto&) {});
        QCOMPARE(settledNames(c), QStringList({"demo", "ads"}));
        const QString key = QString::fromLatin1(PROJECT_NAMES_PREFERENCE_KEY);
        // The stored names may appear after the list has settled, so the test waits for the key.
        QVERIFY(waitUntil([&] { return f.store->getStringList(key).has_value(); }));
        QCOMPARE(*f.store->getStringList(key), QStringList({"demo", "ads"}));

        // An empty response: the list itself settles empty, while the stored names and
        // projectNamesProvider keep the earlier two.
        f.service.setResponse<ProjectsRequest>(quovex::GetProjectsResponse());
        f.clock.advance(120s);
        refresh(c);
        QCOMPARE(settledNames(c), QStringList());
        QVERIFY(waitUntil([&] {
            const auto value = c.read(projectNamesProvider);
            return !value.isLoading() && value.hasValue();
        }));
        QCOMPARE(*c.read(projectNamesProvider).valueOrNull(), QStringList({"demo", "ads"}));
        QCOMPARE(*f.store->getStringList(key), QStringList({"demo", "ads"}));

        // The cached list is still there for the next failure.
        f.service.setStatus<ProjectsRequest>(grpc::StatusCode::NOT_FOUND);
        // Without any clock advance, this refresh must end in the earlier two names, not the empty
        // answer.
        refresh(c);
        QCOMPARE(settledNames(c), QStringList({"demo", "ads"}));
    }

    void storedNamesShowWhileTheServiceIsDown() {
        SessionFixture f;
        const QString key = QString::fromLatin1(PROJECT_NAMES_PREFERENCE_KEY);
        // The store holds names before the session starts, while every GetProjects call fails with
        // UNAVAILABLE.
        f.setPreference(key, QStringList{"alpha", "beta"});
        f.service.setStatus<ProjectsRequest>(grpc::StatusCode::UNAVAILABLE);
        f.startAnonymous();
        ProviderContainer& c = f.container();
        auto names = c.listen(projectNamesProvider, [](const auto&, const auto&) {});
        auto watch = c.listen(projectsProvider, [](const auto&, const auto&) {});
        QVERIFY(waitUntil([&] { return c.read(projectNamesProvider).hasValue(); }));
        QCOMPARE(*c.read(projectNamesProvider).valueOrNull(), QStringList({"alpha", "beta"}));
        // The in-memory cache must hold the same stored names.
        QCOMPARE(c.read(projectNamesMemoryCacheProvider), QStringList({"alpha", "beta"}));

        // Runs the first failure's retry delay; the retry fails too.
        passTheRetryDelay(f);
        // With no fetched list to fall back on, the list settles empty, yet the stored names are
        // neither shown as the list nor overwritten.
        QCOMPARE(settledNames(c), QStringList());
        QVERIFY(waitUntil([&] {
            const auto value = c.read(projectNamesProvider);
            return !value.isLoading() && value.hasValue();
        }));
        QCOMPARE(*c.read(projectNamesProvider).valueOrNull(), QStringList({"alpha", "beta"}));
        QCOMPARE(*f.store->getStringList(key), QStringList({"alpha", "beta"}));
    }

    // A failed discovery leaves no client: the list says why, and a refresh
    // asks the control plane again at once instead of a minute later.
    void aFailedDiscoveryIsTheListsFailureUntilARefreshDiscoversTheTenant_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The reason is the text expected after "Tenant discovery failed: ".
        QTest::addColumn<QString>("reason");
        // In plain words: no class names, no decoder's text.
        const QString unreadable = QStringLiteral("the control plane's answer could not be read");
        QTest::newRow("server error")
            << 500 << QByteArrayLiteral("{\"error\":\"down\"}") << QStringLiteral("HTTP 500");
        // Both of the next bodies are expected to be reported with the same unreadable wording.
        QTest::newRow("garbage") << 200 << QByteArrayLiteral("\xff<html>") << unreadable;
        // The explicit length 3 keeps the leading NUL byte, which the constructor taking a bare C
        // string would stop at.
        QTest::newRow("a NUL byte first") << 200 << QByteArray("\0{}", 3) << unreadable;
        // With the Location header set below, each redirect points back at the fake itself, so
        // following them never ends.
        QTest::newRow("redirect loop")
            << 302 << QByteArray() << QStringLiteral("too many redirects");
    }

    void aFailedDiscoveryIsTheListsFailureUntilARefreshDiscoversTheTenant() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        SessionFixture f;
        f.service.setResponse<ProjectsRequest>(projectsNamed({"demo"}));
        quovex::test::FakeControlPlane::Answer failing{status, body};
        // Only the redirect row needs a Location header, aimed at a path of the fake control
        // plane.
        if (status == 302) {
            failing.headers = {{"Location", (f.controlPlane.baseUrl() + "/loop").toUtf8()}};
        }
        f.controlPlane.setDefaultAnswer(failing);
        // Every path gets the default answer, so each discovery request fails the same way.
        f.controlPlane.answerEveryPath();
        f.setPreference(QStringLiteral("settings_anonymous_tenant_id"), QStringLiteral("studio"));
        // Firebase is turned off, so the session is anonymous with the preset tenant id.
        f.start({firebaseEnabledProvider.overrideWithValue(false)});
        ProviderContainer& c = f.container();
        auto watch = c.listen(projectsProvider, [](const auto&, const auto&) {});
        QVERIFY(waitUntil([&] { return c.read(projectsLoadFailureProvider).has_value(); }));
        QCOMPARE(settledNames(c), QStringList());
        const QString shown = c.read(projectsLoadFailureProvider).value();
        QCOMPARE(shown, "Tenant discovery failed: " + reason);
        // With no client there is no GetProjects call at all.
        QCOMPARE(projectCalls(f), 0);

        // Well within the minute of the back-off.
        const int attempts = f.controlPlane.requestCount();
        // The control plane now answers with the fixture's anonymous record, so the next discovery
        // can succeed.
        f.controlPlane.setDefaultAnswer(
            {200, QByteArray::fromStdString(f.anonymousRecord().dump())});
        // One second is far less than the minute, so the new discovery comes from the refresh and
        // not from a timer.
        f.clock.advance(1s);
        refresh(c);
        QVERIFY(waitUntil([&] { return projectCalls(f) == 1; }));
        QCOMPARE(settledNames(c), QStringList({"demo"}));
        QCOMPARE(f.controlPlane.requestCount(), attempts + 1);
        QVERIFY(!c.read(projectsLoadFailureProvider));
        // Both the list's failure and the discovery failure must be cleared.
        QVERIFY(!c.read(tenantDiscoveryFailureProvider));
    }

    // ---- Signed in, against the emulator ----

    void anExpiredTokenIsRefreshedOnce_data() {
        // With 1 failure the refreshed token is accepted and the list shows {"demo"}; with 2 the
        // retry is refused and the list settles empty.
        QTest::addColumn<int>("failures");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("then accepted") << 1 << QStringList{"demo"};
        QTest::newRow("refused again") << 2 << QStringList();
    }

    void anExpiredTokenIsRefreshedOnce() {
        QFETCH(int, failures);
        QFETCH(QStringList, listed);
        // Needs a reachable auth emulator; the case is skipped with its reason otherwise.
        auto auth = quovex::test::signedInAuth();
        if (!auth) {
            QSKIP(qPrintable(quovex::test::FirebaseAuthEmulator::unavailableReason()));
        }
        SessionFixture f;
        // Seeds a cached record served at the fake service's authority.
        f.setCachedRecord(quovex::test::recordServedAt(f.serviceAuthority()));
        // Every call after the scripted failures is refused as well when
        // `failures` is 2: the retry must be the last call.
        failFirst(f, failures == 1 ? 1 : 1000, grpc::StatusCode::UNAUTHENTICATED, "expired",
                  {"demo"});
        f.start({firebaseAuthProvider.overrideWithValue(auth)});
        ProviderContainer& c = f.container();
        LogCapture log;
        auto watch = c.listen(projectsProvider, [](const auto&, const auto&) {});
        // Waits up to 15 s for the first call and its retry.
        QVERIFY(waitUntil([&] { return projectCalls(f) >= 2; }, 15s));
        QCOMPARE(settledNames(c), listed);
        // Twenty rounds of pending events give a third call the chance to be recorded before the
        // test asserts exactly two.
        processPendingEvents(20);
        QCOMPARE(projectCalls(f), 2);
        // The auth token refresh trigger must have been bumped exactly once.
        QCOMPARE(c.read(authTokenRefreshTriggerProvider), 1);
        const auto calls = f.service.calls("GetProjects");
        // The same peer: a retry after a token refresh reuses the channel, unlike the transport
        // retries.
        QCOMPARE(calls[1].peer, calls[0].peer);
        // The failure line is logged only in the row where the retry is refused.
        QCOMPARE(log.lines().filter("Failed to fetch projects after token refresh: ").size(),
                 failures == 1 ? 0 : 1);
    }
};

// Runs the test class without a GUI application; the moc include below is needed because a
// Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(ProjectsProviderTest)
#include "test_projects_provider.moc"
