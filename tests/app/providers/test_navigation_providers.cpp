// The selection, the breadcrumbs and the child spaces of each depth, over an
// anonymous session against the fake asset service.
#include <QtTest>

#include <atomic>

#include "app/providers/navigation_providers.h"
#include "platform/log/debug_log.h"
#include "tests/app/providers/service_answers.h"
#include "tests/app/providers/session_fixture.h"

using namespace quovex::app;
using namespace quovex::platform;
using namespace quovex::platform::state;
using quovex::sdk::Space;
using quovex::test::SessionFixture;
using quovex::test::waitUntil;

Q_DECLARE_METATYPE(grpc::StatusCode)

namespace {

// Builds one answer with a space per path, naming each by the part after its last '/'; for example
// "/demo/shots/seq010" gets the name "seq010". The answer for /demo also holds the grandchild
// /demo/shots/seq010, yet the tests expect depth 0 to offer only shots and assets.
quovex::GetChildSpacesResponse spacesAt(const QStringList& paths) {
    quovex::GetChildSpacesResponse response;
    for (const QString& path : paths) {
        quovex::SpaceResponse* space = response.add_spaces();
        space->set_path(path.toStdString());
        space->set_name(path.section(u'/', -1).toStdString());
    }
    return response;
}

// A service with project demo whose spaces are /demo/shots (with seq010 and
// seq020 in it) and /demo/assets.
class NavigationFixture : public SessionFixture {
  public:
    // Serves the single project demo, starts the anonymous session, and keeps a listener on the
    // selected project for the fixture's lifetime; the destructor closes it.
    NavigationFixture() {
        service.setResponse<quovex::GetProjectsRequest>(quovex::test::projectsNamed({"demo"}));
        // Echoes the requested path back, so a test can read which space was resolved from the
        // recorded requests.
        service.setHandler<quovex::GetSpaceRequest>(
            [](const quovex::GetSpaceRequest& request, quovex::SpaceResponse* out) {
                out->set_path(request.path_or_qref());
                return grpc::Status::OK;
            });
        answerSpaces();
        startAnonymous();
        project_ = container().listen(selectedProjectProvider, [](const auto&, const auto&) {});
    }

    // Fails the first `failures` child-space calls with `code`.
    void answerSpaces(int failures = 0, grpc::StatusCode code = grpc::StatusCode::OK) {
        // The count sits behind a shared pointer so that every copy of the handler lambda adds to
        // one counter. It is atomic so an increment stays whole if the fake service calls the
        // handler from another thread. Each call of answerSpaces installs a fresh counter starting
        // at zero.
        auto count = std::make_shared<std::atomic<int>>(0);
        service.setHandler<quovex::GetChildSpacesRequest>(
            [count, failures, code](const quovex::GetChildSpacesRequest& request,
                                    quovex::GetChildSpacesResponse* out) {
                // fetch_add returns the value before the increment, so with failures = 2 the calls
                // counted 0 and 1 fail and call 2 onward succeed; with failures = 0 nothing fails.
                if (count->fetch_add(1) < failures) {
                    return grpc::Status(code, "refused");
                }
                // Any parent other than these two gets an OK answer with no spaces.
                if (request.parent_path() == "/demo") {
                    *out = spacesAt({"/demo/shots", "/demo/shots/seq010", "/demo/assets"});
                } else if (request.parent_path() == "/demo/shots") {
                    *out = spacesAt({"/demo/shots/seq010", "/demo/shots/seq020"});
                }
                return grpc::Status::OK;
            });
    }

    // Sets the project name first, then the path, each through its provider's notifier.
    void select(const std::optional<QString>& project, const QStringList& path) {
        container().read(selectedProjectNameProvider.notifier()).setState(project);
        container().read(selectedSpacePathProvider.notifier()).setState(QStringList(path));
    }

    // The names offered at `depth` once its list has settled; "<failed>" for
    // a failure.
    QStringList offeredAt(int depth) {
        // Caches one listener per depth, so a depth's provider stays alive between calls and a
        // later invalidate of that depth refetches for a live listener.
        if (!watched_.contains(depth)) {
            watched_.insert(
                depth, std::make_shared<ProviderSubscription>(container().listen(
                           childSpacesAtDepthProvider(depth), [](const auto&, const auto&) {})));
        }
        // Starts as "<loading>" so that, if waitUntil gives up before the depth settles, the
        // comparison prints that marker instead of an empty list.
        QStringList names{QStringLiteral("<loading>")};
        waitUntil([&] {
            const auto value = container().read(childSpacesAtDepthProvider(depth));
            // A depth counts as settled only once it is no longer loading and holds either a value
            // or an error. The dereference below therefore only runs on a present value.
            if (value.isLoading() || (!value.hasValue() && !value.hasError())) {
                return false;
            }
            names.clear();
            if (value.hasError()) {
                names.append(QStringLiteral("<failed>"));
                return true;
            }
            for (const Space& space : *value.valueOrNull()) {
                names.append(space.name());
            }
            return true;
        });
        return names;
    }

    // Counts every recorded child-space call, failed ones included.
    int childCalls() { return int(service.calls("GetChildSpaces").size()); }

    // The depth listeners are dropped first and then the project listener is closed; both happen
    // before the base SessionFixture destructor runs.
    ~NavigationFixture() {
        watched_.clear();
        project_.close();
    }

  private:
    QHash<int, std::shared_ptr<ProviderSubscription>> watched_;
    ProviderSubscription project_;
};

}  // namespace

class NavigationProvidersTest : public QObject {
    Q_OBJECT
  private slots:
    // With no project there are no crumbs, and every depth settles empty without asking the
    // service.
    void nothingSelected() {
        NavigationFixture f;
        QCOMPARE(f.container().read(breadcrumbPathProvider), QStringList());
        QCOMPARE(f.offeredAt(0), QStringList());
        QCOMPARE(f.offeredAt(1), QStringList());
        QCOMPARE(f.childCalls(), 0);
    }

    void theCrumbsAndTheSpacesOfEachDepth() {
        NavigationFixture f;
        f.select(QStringLiteral("demo"), {"shots", "seq010"});
        QCOMPARE(f.container().read(breadcrumbPathProvider),
                 QStringList({"demo", "shots", "seq010"}));
        // Depth 0 lists the children of /demo and depth 1 those of /demo/shots; a depth is listed
        // only once offeredAt watches it.
        QCOMPARE(f.offeredAt(0), QStringList({"shots", "assets"}));
        QCOMPARE(f.offeredAt(1), QStringList({"seq010", "seq020"}));
        QCOMPARE(f.service.requests<quovex::GetSpaceRequest>().at(0).path_or_qref(), "/demo/shots");
        QCOMPARE(f.offeredAt(2), QStringList());
        // One call per watched depth: depth 2 asks for the children of /demo/shots/seq010, which
        // the handler answers with an empty list.
        QCOMPARE(f.childCalls(), 3);

        // Another segment at depth 1 asks every depth again.
        f.select(QStringLiteral("demo"), {"shots", "seq020"});
        // The lists stay the same because the fake answers by parent path alone; only the call
        // count shows the refetch.
        QCOMPARE(f.offeredAt(0), QStringList({"shots", "assets"}));
        QCOMPARE(f.offeredAt(1), QStringList({"seq010", "seq020"}));
        QCOMPARE(f.offeredAt(2), QStringList());
        QVERIFY(waitUntil([&] { return f.childCalls() == 6; }));
    }

    // The path ["shots"] reaches depths 0 and 1 only, so depth 2 settles empty with neither a
    // child-space call nor a GetSpace call.
    void noCallForADepthThePathDoesNotReach() {
        NavigationFixture f;
        f.select(QStringLiteral("demo"), {"shots"});
        QCOMPARE(f.offeredAt(2), QStringList());
        QCOMPARE(f.childCalls(), 0);
        QCOMPARE(f.service.calls("GetSpace").size(), 0u);
    }

    // "gone" is not in the served project list, so the selected project settles to a present value
    // holding an empty optional.
    void aProjectNotInTheListOffersNothing() {
        NavigationFixture f;
        f.select(QStringLiteral("gone"), {});
        QVERIFY(waitUntil([&] {
            const auto value = f.container().read(selectedProjectProvider);
            return value.hasValue() && !value.isLoading();
        }));
        QVERIFY(!f.container().read(selectedProjectProvider).valueOrNull()->has_value());
        QCOMPARE(f.offeredAt(0), QStringList());
        QCOMPARE(f.childCalls(), 0);
    }

    // Each row gives the depth to watch, the status code and the number of leading failures, then
    // the expected names, call count and log prefix; an empty prefix means no log line. Only the
    // watched depth is fetched, so the calls count that depth alone. An expired token is retried
    // once: one failure still lists after 2 calls, while two failures end as "<failed>" after 2
    // calls. UNAVAILABLE is not retried, so it fails after 1 call.
    void failuresAndTheExpiredTokenRetry_data() {
        QTest::addColumn<int>("depth");
        QTest::addColumn<grpc::StatusCode>("code");
        QTest::addColumn<int>("failures");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<int>("calls");
        QTest::addColumn<QString>("logged");
        const QStringList roots{"shots", "assets"};
        const QStringList children{"seq010", "seq020"};
        const QStringList failed{"<failed>"};
        const auto expired = grpc::StatusCode::UNAUTHENTICATED;
        const auto unavailable = grpc::StatusCode::UNAVAILABLE;
        QTest::newRow("depth 0, expired once") << 0 << expired << 1 << roots << 2 << QString();
        QTest::newRow("depth 0, expired twice")
            << 0 << expired << 2 << failed << 2
            << "Failed to fetch root spaces after token refresh: ";
        QTest::newRow("depth 0, unavailable: no retry")
            << 0 << unavailable << 1 << failed << 1 << "Failed to fetch root spaces: ";
        QTest::newRow("depth 1, expired once") << 1 << expired << 1 << children << 2 << QString();
        QTest::newRow("depth 1, expired twice")
            << 1 << expired << 2 << failed << 2
            << "Failed to fetch child spaces after token refresh: ";
        QTest::newRow("depth 1, unavailable: no retry")
            << 1 << unavailable << 1 << failed << 1 << "Failed to fetch child spaces at depth 1: ";
    }

    void failuresAndTheExpiredTokenRetry() {
        QFETCH(int, depth);
        QFETCH(grpc::StatusCode, code);
        QFETCH(int, failures);
        QFETCH(QStringList, offered);
        QFETCH(int, calls);
        QFETCH(QString, logged);
        NavigationFixture f;
        f.answerSpaces(failures, code);
        f.select(QStringLiteral("demo"), {"shots"});
        // The capture starts after the selection but before offeredAt, so it holds the lines of
        // the watched depth's fetch.
        LogCapture log;
        QCOMPARE(f.offeredAt(depth), offered);
        QCOMPARE(f.childCalls(), calls);
        if (logged.isEmpty()) {
            QCOMPARE(log.lines(), QStringList());
        } else {
            QCOMPARE(log.lines().size(), 1);
            QVERIFY(log.lines().at(0).startsWith(logged + "gRPC Error (code: "));
            // A failure is no empty level; asked again, it lists the spaces.
            f.container().invalidate(childSpacesAtDepthProvider(depth));
            QCOMPARE(f.offeredAt(depth), depth == 0 ? QStringList({"shots", "assets"})
                                                    : QStringList({"seq010", "seq020"}));
        }
    }
};

// Expands to a main that runs the slots with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(NavigationProvidersTest)
#include "test_navigation_providers.moc"
