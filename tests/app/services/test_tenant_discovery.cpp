// The signed-in user's discovery record: the preference entry, the shared
// cache file, discovery on the background worker, the failure banner and the
// background refresh of stale records.
#include <QtTest>

#include <memory>

#include "app/services/tenant_discovery.h"
#include "platform/async/fake_clock.h"
#include "platform/log/debug_log.h"
#include "tests/support/await_task.h"
#include "tests/support/deep_json.h"
#include "tests/support/discovery_fixtures.h"
#include "tests/support/fake_control_plane.h"
#include "tests/support/task_outcome.h"

using namespace quovex::app;
using namespace std::chrono_literals;
using quovex::platform::LogCapture;
using quovex::test::awaitTask;
using quovex::test::FakeControlPlane;
using quovex::test::freshDiscoveryRecord;
using quovex::test::waitUntil;
using Json = nlohmann::ordered_json;

namespace {

// The preference key under which the resolved record is stored as JSON text.
const QString ENTRY = QString::fromLatin1(DISCOVERY_RECORD_PREFERENCE_KEY);
const QString TOKEN = QStringLiteral("id-token-1");

// Compact JSON text, the form used both for stored entries and for answer bodies.
QByteArray text(const Json& json) {
    return QByteArray::fromStdString(json.dump());
}

// The parsed record a fresh fixture for tenantId becomes, the value resolve() is compared with.
DiscoveryRecord record(const QString& tenantId) {
    return DiscoveryRecord::fromJson(freshDiscoveryRecord(tenantId));
}

// Only the "__default__" member is read as the record; "other" checks that extra members are
// ignored.
QByteArray sharedCacheOf(const QString& tenantId) {
    return text(Json{{"other", Json::object()}, {"__default__", freshDiscoveryRecord(tenantId)}});
}

// A fresh record whose guardrails nest far too deep.
QByteArray nestedTooDeep(const QString& tenantId) {
    // A record that is otherwise valid, so only the depth limit can make it fail.
    return quovex::test::withNestedMember(text(freshDiscoveryRecord(tenantId)), "guardrails");
}

// A preference file, a shared cache location and a control plane, all in a
// scratch directory. The workers are destroyed last, after the control plane
// has closed its connections.
struct Scene {
    // Declared first, so the scratch directory outlives the preference store and the fake that use
    // it.
    QTemporaryDir dir;
    std::shared_ptr<quovex::platform::PreferenceStore> preferences;
    QThreadPool workers;
    FakeControlPlane plane;
    QProcessEnvironment environment;

    Scene() {
        plane.listen();
        preferences =
            awaitTask(quovex::platform::PreferenceStore::open(dir.filePath("preferences.json")));
        // HOME points into the scratch directory, so the shared cache lookup never reaches a real
        // home directory.
        environment.insert("HOME", dir.filePath("home"));
    }

    // Each call builds a new TenantDiscovery from the scene's current fields, so a test can
    // replace environment or the clock before resolving.
    TenantDiscovery discovery(quovex::platform::Clock* clock = &quovex::platform::systemClock()) {
        return TenantDiscovery({.preferences = preferences,
                                .controlPlaneUrl = plane.baseUrl(),
                                .clock = clock,
                                .environment = environment,
                                .workers = &workers,
                                .onFailure = [this](const QString& why) { reason = why; }});
    }

    // What the last failed discovery told in plain words.
    std::optional<QString> reason;

    // Resolves with the system clock, waiting at most 15 s.
    std::optional<DiscoveryRecord> resolve() {
        return awaitTask(discovery().resolveRecord(TOKEN), 15s);
    }

    // Creates any missing parent directories, so paths such as home/.quovex/... can be written
    // into a fresh scratch directory.
    void write(const QString& relativePath, const QByteArray& contents) {
        const QString path = dir.filePath(relativePath);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    // Stores a record as the preference entry, in the same text form that discovery itself saves.
    void store(const Json& json) {
        awaitTask(preferences->setString(ENTRY, QString::fromStdString(json.dump())));
    }

    std::optional<QString> stored() const { return preferences->getString(ENTRY); }

    // The control plane answers discovery with the record of `tenantId`.
    void answerWith(const QString& tenantId) {
        plane.setDefaultAnswer({200, text(freshDiscoveryRecord(tenantId))});
    }
};

// Rebuilds the exact log lines of the failure banner: a top rule of 60 box-drawing bars, the
// error, a hint chosen by tenantNotFound, and a bottom rule.
QStringList banner(const QString& error, bool tenantNotFound) {
    const QString bars(60, QChar(0x2550));
    QStringList lines{QStringLiteral("╔") + bars, "║ Tenant discovery failed!",
                      "║ Error: " + error};
    if (tenantNotFound) {
        lines << "║ The control-plane could not map this account to a tenant."
              << "║ If you recently used anonymous browsing, clear any tenant"
              << "║ overrides and try again. Otherwise, your account may not"
              << "║ be linked to a tenant in the production database.";
    } else {
        lines << "║ This usually means your Firebase account is not linked to"
              << "║ a tenant in the production Quovex database.";
    }
    lines << QStringLiteral("╚") + bars;
    return lines;
}

}  // namespace

class TenantDiscoveryTest : public QObject {
    Q_OBJECT
  private slots:
    // A fresh preference entry is used as it is, ahead of the shared file, with no request and no
    // background refresh.
    void thePreferenceEntryWinsOverTheSharedFile() {
        Scene scene;
        scene.store(freshDiscoveryRecord("from-preferences"));
        scene.write("home/.quovex/discovery-cache.json", sharedCacheOf("from-file"));
        QCOMPARE(scene.resolve(), record("from-preferences"));
        QCOMPARE(scene.workers.activeThreadCount(), 0);  // a fresh record is not refreshed
        QCOMPARE(scene.plane.requestCount(), 0);
    }

    // Each row stores an entry that cannot become a record. The shared file is then skipped and
    // discovery runs.
    void aBadEntryGivesNoRecordSoDiscoveryRuns_data() {
        QTest::addColumn<int>("kind");  // 0: text, 1: an int entry
        QTest::addColumn<QString>("entry");
        QTest::newRow("not JSON") << 0 << "{\"tenant_id\": ";
        QTest::newRow("not a record") << 0 << "{\"tenant_id\": \"t\"}";
        // The int row ignores the entry column; setInt stores 7 under the same key.
        QTest::newRow("not a string") << 1 << "";
        QTest::newRow("nested too deep") << 0 << QString::fromUtf8(nestedTooDeep("cached"));
    }

    void aBadEntryGivesNoRecordSoDiscoveryRuns() {
        QFETCH(int, kind);
        QFETCH(QString, entry);
        Scene scene;
        if (kind == 0) {
            awaitTask(scene.preferences->setString(ENTRY, entry));
        } else {
            awaitTask(scene.preferences->setInt(ENTRY, 7));
        }
        scene.write("home/.quovex/discovery-cache.json", sharedCacheOf("from-file"));
        scene.answerWith("discovered");

        // The shared file holds a valid record, yet the result is the discovered one.
        QCOMPARE(scene.resolve(), record("discovered"));  // the file is not consulted
        QCOMPARE(scene.plane.requestCount(), 1);
        const FakeControlPlane::Request& request = scene.plane.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/api/discovery/tenant"));
        // Discovery sends the identity token as a bearer token with an empty JSON object as the
        // body.
        QCOMPARE(request.headers.value("authorization"), "Bearer " + TOKEN.toUtf8());
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(request.body, QByteArray("{}"));
        // The discovered record replaces the bad entry in the preferences.
        QCOMPARE(scene.stored(), QString::fromStdString(record("discovered").toJson().dump()));
    }

    // Each row sets the environment, optionally writes a file, and says whether the record comes
    // from that file or from discovery.
    void theSharedCacheFile_data() {
        QTest::addColumn<QStringList>("variables");  // NAME=value, %DIR% is the scratch directory
        QTest::addColumn<QString>("file");           // where the file is written, empty for none
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("fromFile");
        const QStringList home{"HOME=%DIR%/home"};
        const QString homeFile = "home/.quovex/discovery-cache.json";
        const QByteArray valid = sharedCacheOf("from-file");
        QTest::newRow("in the home directory") << home << homeFile << valid << true;
        QTest::newRow("no file") << home << QString() << valid << false;
        // The shared file is read only as plain JSON, so an enciphered value is not accepted.
        QTest::newRow("enciphered") << home << homeFile << QByteArray("enc:v1:AAECAw==") << false;
        QTest::newRow("blank") << home << homeFile << QByteArray(" \n\t ") << false;
        QTest::newRow("not JSON") << home << homeFile << QByteArray("{\"__default__\":") << false;
        QTest::newRow("not an object") << home << homeFile << QByteArray("[1, 2]") << false;
        QTest::newRow("default is a string")
            << home << homeFile << QByteArray(R"({"__default__": "tenant"})") << false;
        QTest::newRow("no default")
            << home << homeFile << text(Json{{"eu", freshDiscoveryRecord("x")}}) << false;
        QTest::newRow("default not a record")
            << home << homeFile << QByteArray(R"({"__default__": {"tenant_id": 1}})") << false;
        QTest::newRow("nested too deep")
            << home << homeFile << "{\"__default__\": " + nestedTooDeep("from-file") + "}" << false;
        // The variable names the file directly and is trimmed before use.
        QTest::newRow("named by the variable, trimmed")
            << QStringList{"HOME=%DIR%/home", "QUOVEX_DISCOVERY_CACHE_FILE= %DIR%/custom.json "}
            << "custom.json" << valid << true;
        // With the variable set, the home file is not read, even though the variable's file does
        // not exist.
        QTest::newRow("the variable wins over home")
            << QStringList{"HOME=%DIR%/home", "QUOVEX_DISCOVERY_CACHE_FILE=%DIR%/custom.json"}
            << homeFile << valid << false;
        // A variable holding only spaces counts as unset.
        QTest::newRow("a blank variable falls back to home")
            << QStringList{"HOME=%DIR%/home", "QUOVEX_DISCOVERY_CACHE_FILE=   "} << homeFile
            << valid << true;
        QTest::newRow("home trimmed")
            << QStringList{"HOME=  %DIR%/home  "} << homeFile << valid << true;
        // A HOME holding only spaces means no file at all; it does not fall back to USERPROFILE.
        QTest::newRow("blank HOME means no file")
            << QStringList{"HOME=  ", "USERPROFILE=%DIR%/profile"}
            << "profile/.quovex/discovery-cache.json" << valid << false;
        // Without HOME, USERPROFILE comes before HOMEPATH.
        QTest::newRow("USERPROFILE without HOME")
            << QStringList{"USERPROFILE=%DIR%/profile", "HOMEPATH=%DIR%/path"}
            << "profile/.quovex/discovery-cache.json" << valid << true;
        QTest::newRow("HOMEPATH last") << QStringList{"HOMEPATH=%DIR%/path"}
                                       << "path/.quovex/discovery-cache.json" << valid << true;
        // With none of the variables set, no home file is found.
        QTest::newRow("no home at all") << QStringList{} << homeFile << valid << false;
    }

    void theSharedCacheFile() {
        QFETCH(QStringList, variables);
        QFETCH(QString, file);
        QFETCH(QByteArray, contents);
        QFETCH(bool, fromFile);
        Scene scene;
        // Starts from an empty environment, so only the row's variables are seen.
        scene.environment = QProcessEnvironment();
        for (const QString& variable : variables) {
            // Splits at the first '=' and keeps the value's spaces, so the trimming rows test the
            // service rather than this loop.
            const QString value = variable.section('=', 1).replace("%DIR%", scene.dir.path());
            scene.environment.insert(variable.section('=', 0, 0), value);
        }
        if (!file.isEmpty()) {
            scene.write(file, contents);
        }
        scene.answerWith("discovered");

        const std::optional<DiscoveryRecord> resolved = scene.resolve();
        if (fromFile) {
            QCOMPARE(resolved, record("from-file"));
            QCOMPARE(scene.plane.requestCount(), 0);
            // A record read from the shared file is used but not saved as the preference entry.
            QVERIFY(!scene.stored());  // the shared file's record is never copied
        } else {
            QCOMPARE(resolved, record("discovered"));
            QCOMPARE(scene.plane.requestCount(), 1);
        }
    }

    // The banner holds the detail; the user reads the reason in plain words.
    void aFailedDiscoveryIsToldInPlainWords_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reason");
        // The reason passed to onFailure is short: the HTTP status, or a fixed phrase when the
        // body cannot become a record.
        const QString unreadable = "the control plane's answer could not be read";
        QTest::newRow("forbidden") << 403 << QByteArray("Forbidden: no tenant") << "HTTP 403";
        QTest::newRow("server error") << 500 << QByteArray(R"({"error":"down"})") << "HTTP 500";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << unreadable;
        // A NUL byte ahead of an otherwise valid body still makes the answer unreadable.
        QTest::newRow("a NUL byte first") << 200 << QByteArray("\0{}", 3) << unreadable;
        QTest::newRow("not an object") << 200 << QByteArray("[]") << unreadable;
        QTest::newRow("not a record") << 200 << QByteArray(R"({"tenant_id":"t"})") << unreadable;
        // One byte over 1 MB is refused by size, before any parsing.
        QTest::newRow("past 1 MB")
            << 200 << QByteArray(1024 * 1024 + 1, ' ') << "the control plane's answer is too large";
    }

    void aFailedDiscoveryIsToldInPlainWords() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        Scene scene;
        scene.plane.setDefaultAnswer({status, body});
        QCOMPARE(scene.resolve(), std::nullopt);
        QCOMPARE(scene.reason, std::optional<QString>(reason));
    }

    // Each row gives the answer and the error line the banner must show. No record is returned and
    // nothing is stored.
    void aFailedDiscoveryWritesTheBannerAndGivesNoRecord_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("tenantNotFound");
        QTest::newRow("forbidden") << 403 << QByteArray("Forbidden: no tenant")
                                   << "Discovery failed: HTTP 403: Forbidden: no tenant" << false;
        QTest::newRow("tenant not found")
            << 403 << QByteArray(R"({"error":"tenant_not_found"})")
            << R"(Discovery failed: HTTP 403: {"error":"tenant_not_found"})" << true;
        QTest::newRow("answer not an object")
            << 200 << QByteArray("[]") << "The discovery answer must be a JSON object" << false;
        QTest::newRow("answer nested too deep")
            << 200 << nestedTooDeep("t") << "JSON nested deeper than 256 levels" << false;
        // The identity token echoed back in a body is replaced before the body reaches the log.
        QTest::newRow("token echoed in the body")
            << 401 << QByteArray(R"({"echo":"Bearer id-token-1"})")
            << R"(Discovery failed: HTTP 401: {"echo":"Bearer [redacted]"})" << false;
        QTest::newRow("answer past 1 MB")
            << 200 << QByteArray(1024 * 1024 + 1, ' ') << "The answer is larger than 1 MB" << false;
        // The 1 MB limit holds for error answers as well, so a huge error body never reaches the
        // banner.
        QTest::newRow("error answer past 1 MB")
            << 403 << QByteArray(1024 * 1024 + 1, 'x') << "The answer is larger than 1 MB" << false;
        // About 400 lines of markup: the banner collapses whitespace, keeps 300 characters and
        // adds an ellipsis.
        QByteArray page = "<html>\n<body>\n";
        for (int i = 0; i < 400; ++i) {
            page += "<p>upstream " + QByteArray::number(i) + " failed</p>\n";
        }
        QTest::newRow("long page on many lines")
            << 502 << page
            << "Discovery failed: HTTP 502: " + QString::fromUtf8(page).simplified().left(300) + "…"
            << false;
        // A JSON object lacking required members reports the first missing one.
        QTest::newRow("answer not a record")
            << 200 << QByteArray(R"({"tenant_id":"t"})") << "\"region\" is missing" << false;
    }

    void aFailedDiscoveryWritesTheBannerAndGivesNoRecord() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(bool, tenantNotFound);
        Scene scene;
        scene.plane.setDefaultAnswer({status, body});
        LogCapture log;
        QCOMPARE(scene.resolve(), std::nullopt);
        // The captured log must equal the banner exactly, with no other lines.
        QCOMPARE(log.lines(), banner(error, tenantNotFound));
        QVERIFY(!scene.stored());
    }

    // 307 and 308 would repeat the POST if followed, so each of the three status codes is checked.
    void aRedirectIsAFailedAnswerAndNotFollowed_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("302") << 302;
        QTest::newRow("307 keeps the method") << 307;
        QTest::newRow("308") << 308;
    }
    void aRedirectIsAFailedAnswerAndNotFollowed() {
        QFETCH(int, status);
        Scene scene;
        FakeControlPlane elsewhere;
        QVERIFY(elsewhere.listen());
        elsewhere.answerEveryPath();
        // The other server answers every path with a valid record, so following the redirect would
        // have returned a record.
        elsewhere.setDefaultAnswer({200, text(freshDiscoveryRecord("elsewhere"))});
        const QByteArray target = (elsewhere.baseUrl() + "/api/discovery/tenant").toUtf8();
        scene.plane.setDefaultAnswer(
            {.status = status, .body = "moved", .headers = {{"Location", target}}});
        LogCapture log;
        QCOMPARE(scene.resolve(), std::nullopt);
        QCOMPARE(log.lines(),
                 banner(QString("Discovery failed: HTTP %1: moved").arg(status), false));
        // The other server saw no request, which proves the redirect was not followed.
        QCOMPARE(elsewhere.requestCount(), 0);
        QVERIFY(!scene.stored());
    }

    // The control plane never answers, so only the 12,000 ms limit on the fake clock can end the
    // wait.
    void theWaitForTheWorkerIsLimitedToTwelveSeconds() {
        Scene scene;
        scene.plane.setDefaultAnswer({.hang = true});
        quovex::platform::FakeClock clock;
        LogCapture log;
        const auto outcome = quovex::test::startTask(scene.discovery(&clock).resolveRecord(TOKEN));
        QVERIFY(waitUntil([&] { return scene.plane.requestCount() == 1; }));
        clock.advance(11999ms);
        // Lets any early timeout run before checking that the task is still waiting at 11,999 ms.
        quovex::platform::processPendingEvents();
        QVERIFY(!outcome->finished);
        clock.advance(1ms);
        QVERIFY(waitUntil([&] { return outcome->finished; }));
        // The task finished with a value, and that value holds no record.
        QVERIFY(outcome->value && !*outcome->value);
        QCOMPARE(log.lines(), banner("Timed out after 12000 ms", false));
    }

    // Rows give the refresh and expiry times of the cached record. A record whose refresh time has
    // passed is refreshed, whether or not it has expired.
    void aStaleCachedRecordServesAtOnceAndIsRefreshedBehindTheUsersBack_data() {
        QTest::addColumn<QString>("refreshAt");
        QTest::addColumn<QString>("expiresAt");
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("fresh") << "2999-01-01T00:00:00Z"
                               << "2999-01-02T00:00:00Z" << false;
        QTest::newRow("due for refresh") << "2020-01-01T00:00:00Z"
                                         << "2999-01-02T00:00:00Z" << true;
        QTest::newRow("expired") << "2020-01-01T00:00:00Z"
                                 << "2020-01-02T00:00:00Z" << true;
    }

    void aStaleCachedRecordServesAtOnceAndIsRefreshedBehindTheUsersBack() {
        QFETCH(QString, refreshAt);
        QFETCH(QString, expiresAt);
        QFETCH(bool, refreshed);
        Scene scene;
        const Json cached = quovex::test::discoveryRecord("cached", refreshAt, expiresAt);
        scene.store(cached);
        // Answered late, so the session could only have the cached record.
        scene.plane.setDefaultAnswer({200, text(freshDiscoveryRecord("renewed")), 300ms});

        // The stale or expired cached record is returned as it is.
        QCOMPARE(scene.resolve(), DiscoveryRecord::fromJson(cached));
        if (!refreshed) {
            QCOMPARE(scene.workers.activeThreadCount(), 0);
            QCOMPARE(scene.plane.requestCount(), 0);
            return;
        }
        const QString renewed = QString::fromStdString(record("renewed").toJson().dump());
        // The refresh runs on the worker and replaces the entry once the renewed answer arrives.
        QVERIFY(waitUntil([&] { return scene.stored() == renewed; }));
        // Draining the workers and pending events before counting makes sure no second request is
        // still on its way.
        scene.workers.waitForDone();
        quovex::platform::processPendingEvents();
        QCOMPARE(scene.plane.requestCount(), 1);
        QCOMPARE(scene.plane.requests().first().headers.value("authorization"),
                 "Bearer " + TOKEN.toUtf8());
    }

    // A refresh that fails in the background writes no banner and leaves the cached entry in
    // place.
    void aFailedBackgroundRefreshSaysNothingAndKeepsTheEntry() {
        Scene scene;
        const Json cached =
            quovex::test::discoveryRecord("cached", "2020-01-01T00:00:00Z", "2020-01-02T00:00:00Z");
        scene.store(cached);
        scene.plane.setDefaultAnswer({500, QByteArray("down")});
        LogCapture log;
        QCOMPARE(scene.resolve(), DiscoveryRecord::fromJson(cached));
        QVERIFY(waitUntil([&] { return scene.plane.requestCount() == 1; }));
        scene.workers.waitForDone();
        quovex::platform::processPendingEvents();
        // A failed refresh logs nothing, unlike a failed discovery in the foreground.
        QVERIFY(log.lines().isEmpty());
        QCOMPARE(scene.stored(), QString::fromStdString(cached.dump()));
    }
};

QTEST_GUILESS_MAIN(TenantDiscoveryTest)
#include "test_tenant_discovery.moc"
