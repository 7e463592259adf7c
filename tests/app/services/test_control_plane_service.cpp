// Public (anonymous) discovery against a loopback control plane.
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "app/services/control_plane_service.h"
#include "app/services/tenant_discovery.h"
#include "platform/async/fake_clock.h"
#include "platform/net/http_rules.h"
#include "tests/support/await_task.h"
#include "tests/support/deep_json.h"
#include "tests/support/discovery_fixtures.h"
#include "tests/support/fake_control_plane.h"
#include "tests/support/task_outcome.h"

using namespace quovex::app;
using namespace std::chrono_literals;
using quovex::test::awaitTask;
using quovex::test::FakeControlPlane;
using quovex::test::waitUntil;

namespace {

// The message of the ControlPlaneException a discovery ended with.
QString failureMessage(QCoro::Task<DiscoveryRecord> task) {
    // Waits up to ten seconds for the discovery and returns the text of its ControlPlaneException.
    // Any other std::exception comes back under a prefix, so a QCOMPARE shows the unexpected type
    // and its text instead of an empty string. A discovery that succeeds yields "no failure",
    // which no expected message equals.
    try {
        awaitTask(std::move(task), 10s);
    } catch (const ControlPlaneException& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QStringLiteral("not a ControlPlaneException: ") + QString::fromUtf8(error.what());
    }
    return QStringLiteral("no failure");
}

// The plain reason of the failure a discovery ended with.
QString failureReason(QCoro::Task<DiscoveryRecord> task) {
    try {
        awaitTask(std::move(task), 10s);
    } catch (...) {
        // catch (...) sends every exception type to discoveryReason, so the reason is tested for
        // transport, HTTP and decoding failures alike, not only for ControlPlaneException.
        return discoveryReason(std::current_exception());
    }
    return QStringLiteral("no failure");
}

}  // namespace

class ControlPlaneServiceTest : public QObject {
    Q_OBJECT
  private slots:
    // The fake plane listens once for every test function and is shared by them. Its request log
    // and queued answers carry over from one test to the next, so tests compare against a count
    // taken before they run.
    void initTestCase() { QVERIFY(plane_.listen()); }

    void aTenantIsDiscoveredByItsHint() {
        // One queued answer serves the next request that reaches the plane.
        plane_.enqueue({200, QByteArray(quovex::test::FULL_DISCOVERY_RECORD)});
        ControlPlaneService service({.controlPlaneUrl = plane_.baseUrl()});
        // Other tests have already logged requests, so only the difference of exactly one request
        // is checked.
        const int before = plane_.requestCount();
        const DiscoveryRecord record =
            awaitTask(service.discoverPublicTenant(QStringLiteral("my-studio")));
        QCOMPARE(record.tenantId(), QStringLiteral("tenant-1"));
        QCOMPARE(plane_.requestCount(), before + 1);
        const FakeControlPlane::Request& request = plane_.requests().last();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/api/discovery/tenant"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        // Public discovery is anonymous, so no authorization header may be sent.
        QVERIFY(!request.headers.contains("authorization"));
        // The body is compared byte for byte: compact JSON with the hint under "tenant_hint".
        QCOMPARE(request.body, QByteArray(R"({"tenant_hint":"my-studio"})"));
    }

    void failuresCarryTheControlPlanesWords_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown tenant") << 404 << QByteArray(R"({"error":"tenant_not_found"})")
                                        << "Public discovery failed: tenant_not_found";
        QTest::newRow("body not JSON") << 404 << QByteArray("<html>Not Found</html>")
                                       << "Public discovery failed: <html>Not Found</html>";
        QTest::newRow("message member") << 500 << QByteArray(R"({"message":"database down"})")
                                        << "Public discovery failed: database down";
        // The "error" member wins over "message" even when it comes after it in the body.
        QTest::newRow("error before message")
            << 400 << QByteArray(R"({"message":"m","error":"e"})") << "Public discovery failed: e";
        // With neither member, the whole body text becomes the detail.
        QTest::newRow("neither member") << 403 << QByteArray(R"({"detail":"no"})")
                                        << R"(Public discovery failed: {"detail":"no"})";
        // An "error" that is not a string is written back as compact JSON.
        QTest::newRow("error is an object") << 400 << QByteArray(R"({"error":{"code":7}})")
                                            << R"(Public discovery failed: {"code":7})";
        // At most 300 characters of the answer, on one line.
        const QByteArray deepError = quovex::test::withNestedMember("{}", "error");
        // The fixture must be longer than 300 and hold no spaces, so whitespace folding cannot
        // shorten it and left(300) is exactly the expected text.
        QVERIFY(deepError.size() > 300 && !deepError.contains(' '));
        QTest::newRow("error nested too deep")
            << 404 << deepError
            << "Public discovery failed: " + QString::fromUtf8(deepError.left(300)) + "…";
        // The page mixes \n, \t, \r\n and runs of spaces. simplified() folds each run into one
        // space and trims the ends, which matches the one-line form the message is expected to
        // use. The 400 paragraphs push it far past 300 characters.
        QByteArray page = "<html>\n<body>\n\t<h1>Bad   gateway</h1>\r\n";
        for (int i = 0; i < 400; ++i) {
            page += "<p>upstream " + QByteArray::number(i) + " failed</p>\n";
        }
        const QString pageLine = QString::fromUtf8(page).simplified();
        QTest::newRow("long page on many lines")
            << 502 << page << "Public discovery failed: " + pageLine.left(300) + "…";
        // 5000 'e' are followed by an escaped newline. After the cut to 300 only 'e' remain, so
        // the ellipsis follows them directly.
        QTest::newRow("long error member")
            << 500 << QByteArray("{\"error\":\"") + QByteArray(5000, 'e') + "\\n\"}"
            << "Public discovery failed: " + QString(300, 'e') + "…";
        // The decoded line break inside a short error becomes one space, and no ellipsis is added
        // because the text is under 300 characters.
        QTest::newRow("short text with a line break")
            << 500 << QByteArray("{\"error\":\"database\\ndown\"}")
            << "Public discovery failed: database down";
        // A 200 answer is still rejected when the record nests too deeply, and the message names
        // the 256-level limit.
        QTest::newRow("record nested too deep")
            << 200
            << quovex::test::withNestedMember(quovex::test::FULL_DISCOVERY_RECORD, "guardrails")
            << "Public discovery failed: JSON nested deeper than 256 levels";
        // 1048577 spaces: one byte over the limit. anAnswerOfOneMegabyteIsRead shows that 1048576
        // bytes pass.
        QTest::newRow("answer past 1 MB")
            << 200 << QByteArray(1024 * 1024 + 1, ' ')
            << "Public discovery failed: The answer is larger than 1 MB";
        QTest::newRow("record lacks the tenant")
            << 200 << QByteArray(R"({"region":{}})")
            << "Public discovery failed: \"tenant_id\" is missing";
    }

    // Each row queues its answer before a fresh service sends the single request that consumes it.
    void failuresCarryTheControlPlanesWords() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        plane_.enqueue({status, body});
        ControlPlaneService service({.controlPlaneUrl = plane_.baseUrl()});
        QCOMPARE(failureMessage(service.discoverPublicTenant(QStringLiteral("t"))), message);
    }

    void anUndecodableAnswerAndAnUnreachableServiceFailToo() {
        // A 200 answer that is not JSON reaches the decoder, and the decoder's parse_error text
        // becomes the detail.
        plane_.enqueue({200, QByteArray("<html>")});
        ControlPlaneService service({.controlPlaneUrl = plane_.baseUrl()});
        QVERIFY(failureMessage(service.discoverPublicTenant(QStringLiteral("t")))
                    .startsWith("Public discovery failed: [json.exception.parse_error"));

        // Listening on port 0 takes a free port. Closing the server right away leaves nothing
        // listening there, so the connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const QString url = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
        closed.close();
        ControlPlaneService nowhere({.controlPlaneUrl = url});
        QCOMPARE(failureMessage(nowhere.discoverPublicTenant(QStringLiteral("t"))),
                 QStringLiteral("Public discovery failed: Connection refused"));
    }

    // The user reads what went wrong in plain words; the detail (the
    // control plane's own words, the decoder's text) is the message's.
    void failuresAreSaidInPlainWords_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reason");
        const QString unreadable = QStringLiteral("the control plane's answer could not be read");
        QTest::newRow("server error")
            << 500 << QByteArray(R"({"message":"database down"})") << "HTTP 500";
        QTest::newRow("an HTML page") << 200 << QByteArray("<html>") << unreadable;
        // A complete record after a leading NUL is still unreadable; the NUL is neither skipped
        // nor taken for the end.
        QTest::newRow("a NUL byte first")
            << 200 << QByteArray("\0", 1) + QByteArray(quovex::test::FULL_DISCOVERY_RECORD)
            << unreadable;
        // A missing tenant is only "unreadable" here, while the message names the missing member.
        QTest::newRow("a record without its tenant")
            << 200 << QByteArray(R"({"region":{}})") << unreadable;
        QTest::newRow("nested too deep") << 200 << quovex::test::nestedArrays() << unreadable;
        // The body is unused: this row is answered through the default answer in the test
        // function.
        QTest::newRow("a redirect loop") << 302 << QByteArray() << "too many redirects";
    }

    void failuresAreSaidInPlainWords() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        // Every redirect causes another request, and a queued answer serves only one. The default
        // answer therefore keeps sending 302 to the same path until the client gives up.
        if (status == 302) {
            plane_.setDefaultAnswer(
                {.status = 302, .headers = {{"Location", "/api/discovery/tenant"}}});
        } else {
            plane_.enqueue({status, body});
        }
        ControlPlaneService service({.controlPlaneUrl = plane_.baseUrl()});
        QCoro::Task<DiscoveryRecord> discovery = service.discoverPublicTenant(QStringLiteral("t"));
        const QString shown = failureReason(std::move(discovery));
        // The default answer is restored before QCOMPARE, which returns on failure and would
        // otherwise leave the redirect loop in place for later tests.
        plane_.setDefaultAnswer({404, QByteArrayLiteral("{\"error\":\"not scripted\"}")});
        QCOMPARE(shown, reason);
    }

    void aNulByteIsNotTakenForTheEndOfTheAnswer() {
        // Read as a C string, this answer would be empty and the decoder would report "end of
        // input". The test requires that the NUL itself is reported.
        plane_.enqueue({200, QByteArray("\0{}", 3)});
        ControlPlaneService service({.controlPlaneUrl = plane_.baseUrl()});
        const QString message = failureMessage(service.discoverPublicTenant(QStringLiteral("t")));
        QVERIFY2(!message.contains("end of input"), qPrintable(message));
        QVERIFY2(message.contains("NUL"), qPrintable(message));
    }

    void aConnectionRefusedOrClosedIsSaidAsSuch() {
        QTcpServer closing;
        QVERIFY(closing.listen(QHostAddress::LocalHost, 0));
        // The server accepts each connection and aborts it at once, so the request sees a closed
        // connection rather than a refusal. The loop drains every connection pending when the
        // signal fires.
        connect(&closing, &QTcpServer::newConnection, &closing, [&closing] {
            while (QTcpSocket* socket = closing.nextPendingConnection()) {
                socket->abort();
                socket->deleteLater();
            }
        });
        ControlPlaneService closed(
            {.controlPlaneUrl = QStringLiteral("http://127.0.0.1:%1").arg(closing.serverPort())});
        QCOMPARE(failureReason(closed.discoverPublicTenant(QStringLiteral("t"))),
                 QStringLiteral("the connection was closed"));

        QTcpServer gone;
        QVERIFY(gone.listen(QHostAddress::LocalHost, 0));
        const QString url = QStringLiteral("http://127.0.0.1:%1").arg(gone.serverPort());
        gone.close();
        ControlPlaneService nowhere({.controlPlaneUrl = url});
        QCOMPARE(failureReason(nowhere.discoverPublicTenant(QStringLiteral("t"))),
                 QStringLiteral("the connection was refused"));
    }

    // A failure without a body of its own still says what went wrong.
    void aRedirectLoopFailsWithItsReason() {
        // Same redirect loop as the "a redirect loop" row, but this test checks the full message
        // rather than the plain reason.
        plane_.setDefaultAnswer(
            {.status = 302, .headers = {{"Location", "/api/discovery/tenant"}}});
        ControlPlaneService service({.controlPlaneUrl = plane_.baseUrl()});
        const QString message = failureMessage(service.discoverPublicTenant(QStringLiteral("t")));
        // Restored before the checks, because QVERIFY2 returns on failure.
        plane_.setDefaultAnswer({404, QByteArrayLiteral("{\"error\":\"not scripted\"}")});
        QVERIFY2(message.startsWith("Public discovery failed: HTTP 302"), qPrintable(message));
        // The message must carry more than the status line, because the redirect answers have no
        // body to supply a detail.
        QVERIFY2(message.size() > QStringLiteral("Public discovery failed: HTTP 302").size(),
                 qPrintable(message));
    }

    void anAnswerOfOneMegabyteIsRead() {
        QByteArray body(quovex::test::FULL_DISCOVERY_RECORD);
        // Spaces pad the record to exactly 1024 * 1024 bytes. Trailing whitespace is valid JSON,
        // so this shows the size limit includes its bound.
        body += QByteArray(1024 * 1024 - body.size(), ' ');
        plane_.enqueue({200, body});
        ControlPlaneService service({.controlPlaneUrl = plane_.baseUrl()});
        QCOMPARE(awaitTask(service.discoverPublicTenant("t")).tenantId(),
                 QStringLiteral("tenant-1"));
    }

    // The same rule for the configured address and for each client of it.
    void plainHttpOnlyToThisMachine_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://control.example" << true;
        QTest::newRow("loopback address") << "http://127.0.0.1:8080" << true;
        // The host name is compared without regard to case.
        QTest::newRow("localhost") << "http://LocalHost:8080" << true;
        QTest::newRow("IPv6 loopback") << "http://[::1]:8080" << true;
        QTest::newRow("another host") << "http://control.example" << false;
        // The host must be exactly localhost; a longer name that begins with it does not count.
        QTest::newRow("a name that starts like localhost") << "http://localhost.example" << false;
        QTest::newRow("another loopback address") << "http://127.0.0.2" << false;
        QTest::newRow("another scheme") << "ftp://control.example" << false;
        QTest::newRow("no scheme") << "control.example" << false;
    }
    void plainHttpOnlyToThisMachine() {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        using quovex::platform::InsecureTransportError;
        // A fresh environment holding only the variable, so the test does not depend on the
        // process's own environment.
        QProcessEnvironment environment;
        environment.insert("QUOVEX_CONTROL_PLANE_URL", url);
        if (allowed) {
            QCOMPARE(configuredControlPlaneUrl(environment), url);
            // Constructing without an exception is the check: both types accept the address.
            ControlPlaneService service({.controlPlaneUrl = url});
            TenantDiscovery discovery({.controlPlaneUrl = url});
            return;
        }
        QVERIFY_THROWS_EXCEPTION(InsecureTransportError, configuredControlPlaneUrl(environment));
        QVERIFY_THROWS_EXCEPTION(InsecureTransportError,
                                 ControlPlaneService({.controlPlaneUrl = url}));
        QVERIFY_THROWS_EXCEPTION(InsecureTransportError, TenantDiscovery({.controlPlaneUrl = url}));
    }

    void theTextFormNamesTheException() {
        // what() puts the class name before the message.
        QCOMPARE(QString::fromUtf8(ControlPlaneException("Public discovery failed: x").what()),
                 QStringLiteral("ControlPlaneException: Public discovery failed: x"));
    }

    void theWholeRequestIsLimitedToThreeSeconds() {
        // With hang set, the plane takes the request and never answers, so only the timeout can
        // end it.
        plane_.enqueue({.hang = true});
        quovex::platform::FakeClock clock;
        // The timeout runs on the injected FakeClock, so the test steps time instead of waiting
        // three real seconds.
        ControlPlaneService service({.controlPlaneUrl = plane_.baseUrl(), .clock = &clock});
        const int before = plane_.requestCount();
        const auto outcome =
            quovex::test::startTask(service.discoverPublicTenant(QStringLiteral("t")));
        // The clock is advanced only after the request reaches the plane, so the timer has already
        // started.
        QVERIFY(waitUntil([&] { return plane_.requestCount() == before + 1; }));
        // At 2999 ms, running due events must still leave the discovery unfinished.
        clock.advance(2999ms);
        quovex::platform::processPendingEvents();
        QVERIFY(!outcome->finished);
        // The last millisecond reaches three seconds and fires the timeout.
        clock.advance(1ms);
        QVERIFY(waitUntil([&] { return outcome->finished; }));
        try {
            std::rethrow_exception(outcome->error);
        } catch (const ControlPlaneException& error) {
            // The timeout message names the full request URL.
            QCOMPARE(error.message(), "Public discovery failed: timeout (url=" + plane_.baseUrl() +
                                          "/api/discovery/tenant)");
        }
    }

  private:
    // Shared by every test function; see initTestCase.
    FakeControlPlane plane_;
};

// Runs the tests under a QCoreApplication, giving an event loop without a GUI.
QTEST_GUILESS_MAIN(ControlPlaneServiceTest)
#include "test_control_plane_service.moc"
