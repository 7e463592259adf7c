// The update check against a loopback release feed, and its version rules.
#include <QtTest>

#include "app/services/update_service.h"
#include "platform/async/fake_clock.h"
#include "platform/async/shared_future.h"
#include "platform/log/debug_log.h"
#include "tests/support/await_task.h"
#include "tests/support/deep_json.h"
#include "tests/support/fake_control_plane.h"

using namespace quovex::app;
using namespace std::chrono_literals;
using quovex::test::awaitTask;
using quovex::test::FakeControlPlane;
using quovex::test::waitUntil;
using Answer = FakeControlPlane::Answer;

// Registers the answer list as a metatype, which QTest needs before a data column can hold that
// type.
Q_DECLARE_METATYPE(QList<FakeControlPlane::Answer>)

namespace {

// The first request of every check, for the latest release. The header test compares it, after any
// API prefix, with the path the feed saw.
const QByteArray RELEASE_PATH = "/repos/quovexlabs/quovex-browser/releases/latest";
// The second request, for one page of up to 100 tags. The rows make it only after the release
// request got 404.
const QByteArray TAGS_PATH = "/repos/quovexlabs/quovex-browser/tags?per_page=100";

// Builds an answer from a status and a body only. The answer's other fields keep their defaults.
Answer json(int status, const QByteArray& body) {
    return {status, body};
}

// The outcome as one text: the result's fields, or the failure's text.
QString outcome(QCoro::Task<AppUpdateCheckResult> task) {
    // Waits at most 10 s. A result reads as "version update|current url", for example "1.4.2
    // update WEB/.../tag/browser-v1.4.2".
    try {
        const AppUpdateCheckResult result = awaitTask(std::move(task), 10s);
        return QStringLiteral("%1 %2 %3")
            .arg(result.latestVersion, result.updateAvailable ? "update" : "current",
                 result.releaseUrl.toString());
    } catch (const std::exception& error) {
        // Turns a failure into its text, so the table can list failures and results in one string
        // column.
        return QString::fromUtf8(error.what());
    }
}

// The rows of the answers table (outside the class: moc misreads its literals).
void addAnswerRows() {
    QTest::addColumn<QString>("current");
    // The answers are queued in order, and each request the service sends takes the next one.
    QTest::addColumn<QList<Answer>>("answers");
    // "WEB" stands for the feed's base address.
    QTest::addColumn<QString>("expected");
    // The release list under the web base. The rows expect it whenever the feed gives no usable
    // release page: it is missing, empty, off the web base, or the version came from tags.
    const QString fallback = QStringLiteral("WEB/quovexlabs/quovex-browser/releases");
    // A page under the web base. The release row expects it to be returned unchanged.
    const QByteArray page = "WEB/quovexlabs/quovex-browser/releases/tag/browser-v1.4.2";

    // 1.4.2 from "browser-v1.4.2" is above 1.4.1, so an update is reported together with the given
    // page.
    QTest::newRow("release") << "1.4.1"
                             << QList<Answer>{json(200, R"({"tag_name":"browser-v1.4.2",)"
                                                        R"("html_url":")" +
                                                            page + "\"}")}
                             << "1.4.2 update " + QString::fromLatin1(page);
    // "+15" is stripped from the current version and " v1.4.2 " is trimmed, so 1.4.2 equals 1.4.2
    // and the result is "current".
    QTest::newRow("release, same version with a build suffix")
        << "1.4.2+15" << QList<Answer>{json(200, R"({"tag_name":" v1.4.2 "})")}
        << "1.4.2 current " + fallback;
    // "-rc.1" is dropped from the tag, giving 2.0.0, which is above 1.0.0. Without html_url the
    // fallback address is used.
    QTest::newRow("release without html_url")
        << "1.0.0" << QList<Answer>{json(200, R"({"tag_name":"v2.0.0-rc.1"})")}
        << "2.0.0 update " + fallback;
    // "1.4" has only two pieces, so no version is read. The result then falls back to 0.0.0,
    // reported as current, and the empty html_url gives the fallback.
    QTest::newRow("release with an unusable tag")
        << "1.0.0" << QList<Answer>{json(200, R"({"tag_name":"1.4","html_url":""})")}
        << "0.0.0 current " + fallback;
    // Each html_url here has another scheme, another host, the feed's authority placed before an
    // "@", or cannot be parsed. Each is replaced by the fallback, and the update is still
    // reported.
    for (const char* hostile :
         {"javascript:alert(1)", "file:///etc/passwd", "https://evil.example/releases",
          "http://127.0.0.1:1/quovexlabs", "https://WEBHOST@evil.example/x", "not an address"}) {
        // The row name includes the address so that each row is distinct.
        QTest::newRow(qPrintable(QStringLiteral("hostile html_url %1").arg(hostile)))
            << "1.0.0"
            << QList<Answer>{json(
                   200, QByteArray(R"({"tag_name":"v1.0.1","html_url":")") + hostile + "\"}")}
            << "1.0.1 update " + fallback;
    }
    // After the 404 the tags decide. "nightly" is not a version, and the highest of 1.2.0 and
    // 1.3.0 is above 1.2.5.
    QTest::newRow("no release, tags")
        << "1.2.5"
        << QList<Answer>{json(404, "{}"), json(200, R"([{"name":"v1.2.0"},)"
                                                    R"({"name":"browser-v1.3.0"},)"
                                                    R"({"name":"nightly"}])")}
        << "1.3.0 update " + fallback;
    // Only " v2.0.0 " counts. A bare string, a number as name, a blank name, another key, "V",
    // "vv", "browser-" without "v", non-ASCII digits and an oversized number all fail to give a
    // higher version.
    QTest::newRow("no release, odd tags")
        << "1.0.0"
        << QList<Answer>{json(404, "{}"),
                         json(200, R"([1,"v9.0.0",{"name":5},{"name":"  "},{"title":"v8.0.0"},)"
                                   R"({"name":"V3.0.0"},{"name":"vv3.0.0"},)"
                                   R"({"name":"browser-3.0.0"},{"name":"v١.٢.٣"},)"
                                   R"({"name":"v99999999999999999999.0.0"},)"
                                   R"({"name":" v2.0.0 "}])")}
        << "2.0.0 update " + fallback;
    // An empty tag list gives 0.0.0, reported as current, instead of a failure.
    QTest::newRow("no release, no tags")
        << "1.0.0" << QList<Answer>{json(404, "{}"), json(200, "[]")}
        << "0.0.0 current " + fallback;
    // A tags failure is a failure, not "up to date".
    QTest::newRow("no release, tags refused")
        << "1.0.0" << QList<Answer>{json(404, "{}"), json(403, R"({"message":"rate"})")}
        << "Exception: Update check failed: HTTP 403";
    // A tags answer that is an object is rejected, even when it carries a name.
    QTest::newRow("no release, tags not a list")
        << "1.0.0" << QList<Answer>{json(404, "{}"), json(200, R"({"name":"v2.0.0"})")}
        << "Exception: Update check failed: The tags answer is not a JSON list";
    // A 403 on the release request is a failure. Only a 404 moves on to the tags.
    QTest::newRow("rate limited") << "1.0.0" << QList<Answer>{json(403, "{}")}
                                  << "Exception: Update check failed: HTTP 403";
    // The body "oops" is not read. The status alone decides.
    QTest::newRow("server error") << "1.0.0" << QList<Answer>{json(500, "oops")}
                                  << "Exception: Update check failed: HTTP 500";
    // The release answer must be a JSON object.
    QTest::newRow("an array")
        << "1.0.0" << QList<Answer>{json(200, "[1,2]")}
        << "Exception: Update check failed: The release answer is not a JSON object";
    // A tag_name of the wrong type fails the check instead of being skipped.
    QTest::newRow("mistyped tag_name")
        << "1.0.0" << QList<Answer>{json(200, R"({"tag_name":5})")}
        << "Exception: Update check failed: The release's \"tag_name\" is not a text";
    // html_url of the wrong type fails too, unlike a missing or empty one.
    QTest::newRow("mistyped html_url")
        << "1.0.0" << QList<Answer>{json(200, R"({"tag_name":"v1.0.0","html_url":[]})")}
        << "Exception: Update check failed: The release's \"html_url\" is not a text";
    // 2 MiB of spaces goes over the 1 MB cap, which fails the check before any parsing.
    QTest::newRow("oversize") << "1.0.0"
                              << QList<Answer>{json(200, QByteArray(2 * 1024 * 1024, ' '))}
                              << "Exception: Update check failed: The answer is larger than 1 MB";
    // A redirect to another host is not followed, and its 302 is reported as the failure.
    QTest::newRow("cross-origin redirect")
        << "1.0.0"
        << QList<Answer>{{302, "", 0ms, false, {{"Location", "http://localhost:9/elsewhere"}}}}
        << "Exception: Update check failed: HTTP 302";
    // A redirect with a relative path on the same origin is followed. The second queued answer
    // serves "/moved/latest".
    QTest::newRow("same-origin redirect")
        << "1.0.0"
        << QList<Answer>{{301, "", 0ms, false, {{"Location", "/moved/latest"}}},
                         json(200, R"({"tag_name":"v1.0.0"})")}
        << "1.0.0 current " + fallback;
}

}  // namespace

// All test functions share one loopback feed. Its request count only grows, so tests compare it
// with the count taken at their start.
class UpdateServiceTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        // Listens on a free loopback port. baseUrl() then gives its address.
        QVERIFY(feed_.listen());
        // Lets the queued answers serve any path, such as a redirect target.
        feed_.answerEveryPath();
    }

    void answersGiveAResultOrAFailure_data() { addAnswerRows(); }

    void answersGiveAResultOrAFailure() {
        QFETCH(QString, current);
        QFETCH(QList<Answer>, answers);
        QFETCH(QString, expected);
        const QString web = feed_.baseUrl();
        // Copies each answer, so the row data stays unchanged.
        for (Answer answer : answers) {
            // "WEBHOST" is replaced before "WEB". Otherwise its prefix would be replaced first and
            // the host would never be substituted.
            answer.body.replace("WEBHOST", QUrl(web).authority().toUtf8());
            answer.body.replace("WEB", web.toUtf8());
            feed_.enqueue(answer);
        }
        // Both bases point at the feed, so the fallback and the release page resolve to the feed's
        // address.
        UpdateService service({.apiBaseUrl = web, .webBaseUrl = web});
        QCOMPARE(outcome(service.checkForUpdates(current)), QString(expected).replace("WEB", web));
    }

    void undecodableAnswersFailInPlainWords_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not JSON") << QByteArray("<html>rate limited</html>");
        // "\xff\xfe" is not valid UTF-8 inside the tag text.
        QTest::newRow("bad UTF-8") << QByteArray("{\"tag_name\":\"v1.\xff\xfe.0\"}");
        // Arrays nested deeper than the parser accepts.
        QTest::newRow("deep nesting") << quovex::test::nestedArrays();
        QTest::newRow("deep nesting in a member")
            << quovex::test::withNestedMember(R"({"tag_name":"v1.0.0"})", "html_url");
    }

    // The user reads plain words; the parser's text, which quotes the
    // answer, stays in the debug line.
    void undecodableAnswersFailInPlainWords() {
        QFETCH(QByteArray, body);
        // Each row's body comes back as a 200 answer to the release request.
        feed_.enqueue(json(200, body));
        UpdateService service({.apiBaseUrl = feed_.baseUrl(), .webBaseUrl = feed_.baseUrl()});
        // Captures log lines from here on, including the debug line checked below.
        quovex::platform::LogCapture log;
        QCOMPARE(outcome(service.checkForUpdates("1.0.0")),
                 QString("Exception: Update check failed: the release feed's answer could not be "
                         "read"));
        const QStringList lines =
            log.lines().filter("[Update] The release feed's answer could not be read: ");
        // Exactly one debug line per failed read.
        QCOMPARE(lines.size(), 1);
        // The parser's own wording differs by failure: a syntax error says "parse error", and a
        // depth limit mentions nesting.
        QVERIFY2(lines[0].contains("parse error") || lines[0].contains("nest"),
                 qPrintable(lines[0]));
    }

    void requestsCarryTheFeedsHeadersAndNoCredential() {
        // A 404 followed by an empty list makes the check send both of its requests.
        feed_.enqueue(json(404, "{}"));
        feed_.enqueue(json(200, "[]"));
        const int before = feed_.requestCount();
        UpdateService service(
            {.apiBaseUrl = feed_.baseUrl() + "/prefix", .webBaseUrl = feed_.baseUrl()});
        // Only "0.0.0 current" is compared, because the fallback address follows after it.
        QCOMPARE(outcome(service.checkForUpdates("1.0.0")).left(13), "0.0.0 current");
        QCOMPARE(feed_.requestCount(), before + 2);
        const FakeControlPlane::Request& release = feed_.requests()[before];
        const FakeControlPlane::Request& tags = feed_.requests()[before + 1];
        // The path prefix of the API base is kept in front of each request path.
        QCOMPARE(release.path, "/prefix" + RELEASE_PATH);
        QCOMPARE(tags.path, "/prefix" + TAGS_PATH);
        for (const FakeControlPlane::Request& request : {release, tags}) {
            QCOMPARE(request.method, QByteArray("GET"));
            QCOMPARE(request.headers.value("accept"), QByteArray("application/vnd.github+json"));
            QCOMPARE(request.headers.value("user-agent"), QByteArray("quovex-browser"));
            // Neither request may carry a credential or a cookie.
            QVERIFY(!request.headers.contains("authorization"));
            QVERIFY(!request.headers.contains("cookie"));
        }
    }

    void aSilentFeedTimesOutAfterThirtySeconds() {
        quovex::platform::FakeClock clock;
        // An answer that never replies, so only the check's timer can end it.
        feed_.enqueue({.hang = true});
        const int before = feed_.requestCount();
        UpdateService service(
            {.apiBaseUrl = feed_.baseUrl(), .webBaseUrl = feed_.baseUrl(), .clock = &clock});
        // Starts the check without awaiting it, so the test can advance the fake clock meanwhile.
        auto check = quovex::platform::SharedFuture<AppUpdateCheckResult>::fromTask(
            service.checkForUpdates("1.0.0"));
        // The timer can only be cut short once the request has been sent.
        QVERIFY(waitUntil([&] { return feed_.requestCount() == before + 1; }));
        clock.advance(29s);
        // Gives the event loop time to deliver a timeout, if one were due, before checking that
        // none came.
        QTest::qWait(20);
        QVERIFY(!check.isReady());
        // Now 30 s have passed on the fake clock, and the check fails.
        clock.advance(1s);
        QVERIFY(waitUntil([&] { return check.isReady(); }));
        QVERIFY(check.hasError());
        try {
            std::rethrow_exception(check.error());
        } catch (const std::exception& error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("Exception: Update check failed: timeout"));
        }
    }

    void aRefusedConnectionFailsWithItsText() {
        // Nothing listens on port 1 of the loopback address, so the connection is refused. The web
        // base is never used.
        UpdateService service(
            {.apiBaseUrl = "http://127.0.0.1:1", .webBaseUrl = "https://github.com"});
        QCOMPARE(outcome(service.checkForUpdates("1.0.0")),
                 QStringLiteral("Exception: Update check failed: Connection refused"));
    }

    void anInsecureBaseSendsNothing_data() {
        QTest::addColumn<QString>("api");
        QTest::addColumn<QString>("web");
        QTest::addColumn<QString>("variable");
        // An http API base is rejected with the name of the environment variable that sets it.
        QTest::newRow("api") << "http://example.com"
                             << "https://github.com"
                             << "QUOVEX_RELEASE_API_URL";
        // The web base is checked too, even when the API base is valid.
        QTest::newRow("web") << feed_.baseUrl() << "http://example.com"
                             << "QUOVEX_RELEASE_WEB_URL";
    }

    void anInsecureBaseSendsNothing() {
        QFETCH(QString, api);
        QFETCH(QString, web);
        QFETCH(QString, variable);
        const int before = feed_.requestCount();
        UpdateService service({.apiBaseUrl = api, .webBaseUrl = web});
        const QString text = outcome(service.checkForUpdates("1.0.0"));
        QVERIFY2(text.startsWith(variable + " must be an https address"), qPrintable(text));
        // Gives any stray request time to reach the feed before the count is compared.
        QTest::qWait(20);
        QCOMPARE(feed_.requestCount(), before);
    }

    void theBaseAddressesComeFromTheEnvironment_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // A null value leaves the variable unset.
        QTest::newRow("unset") << QString() << "https://api.github.com";
        QTest::newRow("blank") << "  "
                               << "https://api.github.com";
        // The value is trimmed and its trailing slash dropped. The "/api/v3" path stays.
        QTest::newRow("trimmed, slash dropped, prefix kept") << " https://git.example/api/v3/ "
                                                             << "https://git.example/api/v3";
    }

    void theBaseAddressesComeFromTheEnvironment() {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        // An empty environment, so the process's own variables can't affect the result.
        QProcessEnvironment environment;
        if (!value.isNull()) {
            environment.insert("QUOVEX_RELEASE_API_URL", value);
        }
        QCOMPARE(
            configuredReleaseUrl(RELEASE_API_URL_VARIABLE, DEFAULT_RELEASE_API_URL, environment),
            expected);
    }

    void versionRules_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        QTest::newRow("build suffix stripped") << "1.4.2+15"
                                               << "1.4.2" << 0;
        QTest::newRow("numeric, not textual") << "1.10.0"
                                              << "1.9.9" << 1;
        QTest::newRow("pre-release reads as .0") << "1.4.2-beta"
                                                 << "1.4.1" << -1;
        QTest::newRow("missing pieces are 0") << "2"
                                              << "2.0.0" << 0;
        QTest::newRow("overflow compares as 0") << "1.99999999999999999999.0"
                                                << "1.0.0" << 0;
        QTest::newRow("equal") << "3.2.1"
                               << "3.2.1" << 0;
        QTest::newRow("lower patch") << "3.2.0"
                                     << "3.2.1" << -1;
    }

    void versionRules() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        // Only the first side goes through stripBuild. The second side is always a plain version.
        const int compared = update_versions::compareSemver(update_versions::stripBuild(a), b);
        // Reduces the result to its sign. The table gives -1, 0 or 1.
        QCOMPARE(compared < 0 ? -1 : (compared > 0 ? 1 : 0), order);
    }

    // A tag is accepted bare or after "v" or "browser-v", needs three numeric pieces, and loses
    // any suffix after them.
    void tagsNormalise_data() {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("version");
        QTest::newRow("browser-v") << "browser-v1.4.2"
                                   << "1.4.2";
        QTest::newRow("v with suffix") << "v2.0.0-rc.1"
                                       << "2.0.0";
        QTest::newRow("bare") << "1.2.3"
                              << "1.2.3";
        QTest::newRow("two pieces") << "1.4" << QString();
        QTest::newRow("capital V") << "V1.2.3" << QString();
        QTest::newRow("double v") << "vv1.2.3" << QString();
        QTest::newRow("browser- without v") << "browser-1.2.3" << QString();
        QTest::newRow("non-ASCII digits") << "v١.٢.٣" << QString();
        QTest::newRow("nightly") << "nightly" << QString();
    }

    void tagsNormalise() {
        QFETCH(QString, tag);
        QFETCH(QString, version);
        // An unreadable tag gives an empty optional, which compares as a null QString, the value
        // the data rows use.
        QCOMPARE(update_versions::normalizeVersionFromTag(tag).value_or(QString()), version);
    }

  private:
    // The loopback feed shared by every test function.
    FakeControlPlane feed_;
};

QTEST_MAIN(UpdateServiceTest)
#include "test_update_service.moc"
