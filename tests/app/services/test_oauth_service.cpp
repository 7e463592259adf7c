/*
 * Tests drive OAuthService's OAuth 1.0a flow against FakeXApi, with RecordingDesktop's onOpen hook
 * acting as the browser that follows the authorize URL and then loads the loopback callback. Flow
 * bundles one attempt: it starts the fake server, picks a localhost port, builds the service on a
 * FakeClock so the callback and idle limits move only when a test calls advance, and records the
 * opened URLs and the page the callback server returns. Tests check the resulting SocialAccount,
 * the order of paths requested at the fake server, the callback page, whether the loopback port
 * was released, and that no log line carries token markers or the consumer secret.
 */
#include <QtTest>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <memory>

#include "app/services/oauth_callback_server.h"
#include "app/services/oauth_service.h"
#include "platform/async/fake_clock.h"
#include "platform/desktop/recording_desktop.h"
#include "platform/log/debug_log.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_x_api.h"

using namespace quovex;
using namespace quovex::app;
using namespace std::chrono_literals;
using test::FakeXApi;

// Registering FakeXApi::Answer as a metatype lets badTokenAnswersEndTheFlow_data use it as a QTest
// column and QFETCH read it back.
Q_DECLARE_METATYPE(FakeXApi::Answer)

namespace {

// Listening on port 0 lets the system pick an unused localhost port; the probe closes when it goes
// out of scope, so the service can bind that port afterwards.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Returns true only if a fresh listen on the port succeeds; tests use it to prove the callback
// server has closed its socket.
bool portIsFree(quint16 port) {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, port);
}

using Outcome = platform::SharedFuture<std::optional<SocialAccount>>;

// One connection attempt against the fake X with a stand-in browser.
struct Flow {
    // approve loads X's callback unchanged; deny replaces the whole query with denied=<request
    // token>; wrongToken swaps in another oauth_token; noVerifier drops oauth_verifier; nothing
    // never loads the callback.
    enum class Browser { approve, deny, wrongToken, noVerifier, nothing };

    // The chosen port goes into x.config so the service's callback URL points there; inactivity
    // becomes the service's HTTP inactivity limit, which stalledConnectionIsGivenUp shortens to
    // 300 ms.
    explicit Flow(std::chrono::milliseconds inactivity = xhttp::DEFAULT_INACTIVITY_LIMIT) {
        QVERIFY(x.listen());
        port = freePort();
        service = std::make_shared<OAuthService>(
            x.config(port), OAuthService::Options{.clock = &clock, .inactivityLimit = inactivity});
        // Every URL the service asks the desktop to open passes through onOpen, so the browser
        // setting decides what happens next.
        desktop.onOpen = [this](const QUrl& url) { onOpen(url); };
    }

    // Wrapping the task in a SharedFuture lets a test poll isReady and read value while the task
    // runs on the event loop.
    Outcome start() { return Outcome::fromTask(service->authenticateTwitter()); }

    // Returns nullopt both when the flow yields no account and when it has not finished within
    // limit (5 s by default), so callers read either as failure.
    std::optional<SocialAccount> run(std::chrono::milliseconds limit = 5s) {
        const Outcome outcome = start();
        if (!test::waitUntil([&] { return outcome.isReady(); }, limit)) {
            return std::nullopt;
        }
        return outcome.value();
    }

    // x.approve turns the authorize URL into the callback URL the fake X would redirect to; an
    // invalid result means no callback is visited. For deny, the token echoed in denied comes from
    // the authorize URL, not the callback.
    void onOpen(const QUrl& url) {
        opened.append(url);
        QUrl callback = x.approve(url);
        if (!callback.isValid() || browser == Browser::nothing) {
            return;
        }
        QUrlQuery query(callback);
        if (browser == Browser::deny) {
            query.clear();
            query.addQueryItem("denied", QUrlQuery(url).queryItemValue("oauth_token"));
        } else if (browser == Browser::wrongToken) {
            query.removeAllQueryItems("oauth_token");
            query.addQueryItem("oauth_token", "someone-elses-token");
        } else if (browser == Browser::noVerifier) {
            query.removeAllQueryItems("oauth_verifier");
        }
        callback.setQuery(query);
        visit(callback);
    }

    // The browser loads `url`; its page lands in `page`.
    void visit(const QUrl& url) {
        // The request is asynchronous: pageStatus and page are set only when finished fires, which
        // is why tests poll them. The reply is its own context object and deletes itself later.
        QNetworkReply* reply = http.get(QNetworkRequest(url));
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
            pageStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            page = reply->readAll();
            reply->deleteLater();
        });
    }

    // Paths come out in the order the fake server recorded the requests, so comparisons check the
    // sequence of steps, not only their presence.
    QStringList stepsAtX() const {
        QStringList steps;
        for (const auto& request : x.requests()) {
            steps.append(QString::fromLatin1(request.path));
        }
        return steps;
    }

    // x and clock are declared before service, so they exist when service is built from x.config
    // and &clock, and outlive it on destruction.
    FakeXApi x;
    platform::FakeClock clock;
    platform::RecordingDesktop desktop;
    QNetworkAccessManager http;
    quint16 port = 0;
    std::shared_ptr<OAuthService> service;
    Browser browser = Browser::approve;
    QList<QUrl> opened;
    // Stays empty until a callback response arrives; tests wait for it to become non-empty.
    QByteArray page;
    int pageStatus = 0;
};

}  // namespace

class TestOAuthService : public QObject {
    Q_OBJECT

  private slots:
    void connectsAnAccountThroughTheBrowserAndLoopback() {
        Flow flow;
        // The fake then issues tokens and verifiers that begin with these markers, e.g. an access
        // token starting "MARKTOKEN-access-", so any "MARK" in the page or log shows a credential
        // leaked.
        flow.x.setTokenMarkers("MARKTOKEN", "MARKSECRET", "MARKVERIFIER");
        platform::LogCapture log;
        const std::optional<SocialAccount> account = flow.run();
        QVERIFY(account);
        QCOMPARE(account->platform(), QString("twitter"));
        QCOMPARE(account->username(), QString("@jane"));
        QCOMPARE(account->displayName(), QString("Jane"));
        QCOMPARE(account->avatarUrl(), std::optional<QString>("https://pbs.x.test/jane.png"));
        QVERIFY(account->accessToken().startsWith("MARKTOKEN-access-"));
        QVERIFY(account->accessTokenSecret()->startsWith("MARKSECRET-access-"));
        // OAuth 1.0a gives neither an expiry nor a refresh token, so both must stay empty.
        QVERIFY(!account->expiresAt());
        QVERIFY(!account->refreshToken());

        // Request token first, access token only after the callback, then the account lookup, each
        // signed.
        QCOMPARE(flow.stepsAtX(), QStringList({"/oauth/request_token", "/oauth/access_token",
                                               "/1.1/account/verify_credentials.json"}));
        for (const auto& request : flow.x.requests()) {
            QVERIFY(request.signatureValid);
        }
        QCOMPARE(flow.opened.size(), 1);
        QCOMPARE(flow.opened[0].path(), QString("/oauth/authorize"));
        QVERIFY(QUrlQuery(flow.opened[0])
                    .queryItemValue("oauth_token")
                    .startsWith("MARKTOKEN-request-"));
        // The page can arrive after the outcome is ready, so it is waited on separately.
        QVERIFY(test::waitUntil([&] { return !flow.page.isEmpty(); }));
        QCOMPARE(flow.pageStatus, 200);
        QVERIFY(flow.page.contains("Success!"));
        QVERIFY(flow.page.contains("<title>Quovex Authentication</title>"));
        QVERIFY(!flow.page.contains("MARK"));
        QVERIFY(!flow.service->isWaitingForCallback());
        // After success the callback server must have released the loopback port.
        QVERIFY(portIsFree(flow.port));
        for (const QString& line : log.lines()) {
            QVERIFY2(!line.contains("MARK") && !line.contains(FakeXApi::CONSUMER_SECRET),
                     qPrintable(line));
        }
    }

    // The browser column is an int because the Flow::Browser enum is not a registered metatype; a
    // denial and a missing verifier log the same text, only the token mismatch has its own.
    void callbackWithoutAgreementEndsWithNothing_data() {
        QTest::addColumn<int>("browser");
        QTest::addColumn<QString>("logged");
        QTest::newRow("denied") << int(Flow::Browser::deny) << "Failed to get OAuth verifier";
        QTest::newRow("wrong token") << int(Flow::Browser::wrongToken) << "OAuth token mismatch";
        QTest::newRow("no verifier")
            << int(Flow::Browser::noVerifier) << "Failed to get OAuth verifier";
    }

    void callbackWithoutAgreementEndsWithNothing() {
        QFETCH(int, browser);
        QFETCH(QString, logged);
        Flow flow;
        flow.browser = Flow::Browser(browser);
        platform::LogCapture log;
        QVERIFY(!flow.run());
        QVERIFY(test::waitUntil([&] { return !flow.page.isEmpty(); }));
        // A mismatched token is a failure too, never a success page.
        QVERIFY(flow.page.contains("Failed"));
        QVERIFY(!flow.page.contains("Success!"));
        QVERIFY(log.contains(logged));
        // After a bad callback the service never asks for an access token, so only the request
        // token step reaches the fake server.
        QCOMPARE(flow.stepsAtX(), QStringList({"/oauth/request_token"}));
        QVERIFY(portIsFree(flow.port));
    }

    void otherPathsAndStuckConnectionsLeaveTheFlowWaiting() {
        Flow flow;
        QUrl callback;
        // Only records the callback without loading it, so the test decides when and how the
        // loopback is reached.
        flow.desktop.onOpen = [&](const QUrl& url) { callback = flow.x.approve(url); };
        const Outcome outcome = flow.start();
        // A valid callback means the authorize URL was opened, by which point the callback server
        // is listening.
        QVERIFY(test::waitUntil([&] { return callback.isValid(); }));

        // A request to any other path, here a favicon, gets 404 and leaves the flow waiting.
        QUrl icon = callback;
        icon.setPath("/favicon.ico");
        icon.setQuery(QString());
        flow.visit(icon);
        QVERIFY(test::waitUntil([&] { return flow.pageStatus != 0; }));
        QCOMPARE(flow.pageStatus, 404);

        // A head that never ends, and one that is too big, are closed.
        QTcpSocket idle;
        idle.connectToHost(QHostAddress::LocalHost, flow.port);
        QVERIFY(idle.waitForConnected(2000));
        // The request line has no terminating blank line, so the head never ends and the server
        // keeps waiting for more.
        idle.write("GET /callback?oauth_token=x HTTP/1.1\r\n");
        QTcpSocket big;
        big.connectToHost(QHostAddress::LocalHost, flow.port);
        QVERIFY(big.waitForConnected(2000));
        // Sends more than MAX_HEAD_BYTES without ending the head; the server must close this one
        // at once, with no clock advance.
        big.write("GET /callback?" + QByteArray(OAuthCallbackServer::MAX_HEAD_BYTES + 16, 'a'));
        QVERIFY(test::waitUntil([&] { return big.state() == QAbstractSocket::UnconnectedState; }));
        // The idle connection survives until the fake clock moves by IDLE_LIMIT, so no real
        // waiting is involved.
        QCOMPARE(idle.state(), QAbstractSocket::ConnectedState);
        flow.clock.advance(OAuthCallbackServer::IDLE_LIMIT);
        QVERIFY(test::waitUntil([&] { return idle.state() == QAbstractSocket::UnconnectedState; }));

        // Speculative connections beyond the cap give way to the newest.
        std::vector<std::unique_ptr<QTcpSocket>> speculative;
        // These MAX_OPEN open connections fill the cap; the real callback then arrives as one
        // more, and the server must give up an older connection to serve it.
        for (int i = 0; i < OAuthCallbackServer::MAX_OPEN; ++i) {
            speculative.push_back(std::make_unique<QTcpSocket>());
            speculative.back()->connectToHost(QHostAddress::LocalHost, flow.port);
            QVERIFY(speculative.back()->waitForConnected(2000));
        }
        // None of the stray, oversized or idle connections has completed the flow.
        QVERIFY(!outcome.isReady());
        flow.page.clear();
        flow.visit(callback);
        QVERIFY(test::waitUntil([&] { return outcome.isReady(); }));
        QVERIFY(outcome.value());
        QVERIFY(flow.page.contains("Success!"));
    }

    void silenceForFiveMinutesEndsTheFlow() {
        Flow flow;
        flow.browser = Flow::Browser::nothing;
        platform::LogCapture log;
        const Outcome outcome = flow.start();
        QVERIFY(test::waitUntil([&] { return flow.service->isWaitingForCallback(); }));
        QVERIFY(!portIsFree(flow.port));
        // One second short of CALLBACK_LIMIT the flow is still waiting; the next second reaches
        // the limit exactly and ends it.
        flow.clock.advance(OAuthService::CALLBACK_LIMIT - 1s);
        QVERIFY(!outcome.isReady());
        flow.clock.advance(1s);
        QVERIFY(test::waitUntil([&] { return outcome.isReady(); }));
        QVERIFY(!outcome.value());
        // A timeout logs the same message as a denied or verifier-less callback.
        QVERIFY(log.contains("Failed to get OAuth verifier"));
        QVERIFY(!flow.service->isWaitingForCallback());
        QVERIFY(portIsFree(flow.port));
    }

    void takenPortEndsTheFlowWithoutOpeningTheBrowser() {
        Flow flow;
        QTcpServer squatter;
        // Holding the port first makes the callback server fail to listen, so the flow must end
        // before asking the desktop to open anything.
        QVERIFY(squatter.listen(QHostAddress::LocalHost, flow.port));
        platform::LogCapture log;
        QVERIFY(!flow.run());
        QVERIFY(log.contains("OAuth 1.0a flow error: "));
        QVERIFY(flow.desktop.requestedUrls.isEmpty());
        QVERIFY(!flow.service->isWaitingForCallback());
    }

    void secondFlowFailsWhileTheFirstWaitsOn() {
        Flow flow;
        QUrl callback;
        flow.desktop.onOpen = [&](const QUrl& url) { callback = flow.x.approve(url); };
        // Starting a second flow while the first waits must fail at once and leave the first
        // listener and its callback usable.
        const Outcome first = flow.start();
        QVERIFY(test::waitUntil([&] { return callback.isValid(); }));
        const Outcome second = flow.start();
        QVERIFY(test::waitUntil([&] { return second.isReady(); }));
        QVERIFY(!second.value());
        QVERIFY(flow.service->isWaitingForCallback());
        QVERIFY(!first.isReady());
        flow.visit(callback);
        QVERIFY(test::waitUntil([&] { return first.isReady(); }));
        QVERIFY(first.value());
    }

    void browserThatCannotOpenEndsTheFlow() {
        Flow flow;
        // With openSucceeds false the desktop reports that opening failed; the flow ends and must
        // release the port.
        flow.desktop.openSucceeds = false;
        platform::LogCapture log;
        QVERIFY(!flow.run());
        QVERIFY(log.contains("Could not open browser for authentication"));
        QVERIFY(portIsFree(flow.port));
    }

    // Username is "@" plus the screen name, else "@" plus the user id, else "@unknown". Display
    // name comes from the details lookup ("Jane"); when that lookup fails with 503 it falls back
    // to the screen name, else "Twitter User". For example, row "no details, no name" has id 42,
    // no screen name and failed details, giving "@42" and "Twitter User". The avatar exists only
    // when details succeed.
    void accountNamesFollowWhatXGave_data() {
        QTest::addColumn<std::optional<QString>>("userId");
        QTest::addColumn<std::optional<QString>>("screenName");
        QTest::addColumn<bool>("detailsFail");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("displayName");
        const std::optional<QString> none;
        QTest::newRow("screen name")
            << std::optional<QString>("42") << std::optional<QString>("jane") << false << "@jane"
            << "Jane";
        QTest::newRow("user id only") << std::optional<QString>("42") << none << false << "@42"
                                      << "Jane";
        QTest::newRow("neither") << none << none << false << "@unknown"
                                 << "Jane";
        QTest::newRow("no details")
            << std::optional<QString>("42") << std::optional<QString>("jane") << true << "@jane"
            << "jane";
        QTest::newRow("no details, no name")
            << std::optional<QString>("42") << none << true << "@42"
            << "Twitter User";
    }

    void accountNamesFollowWhatXGave() {
        QFETCH(std::optional<QString>, userId);
        QFETCH(std::optional<QString>, screenName);
        QFETCH(bool, detailsFail);
        QFETCH(QString, username);
        QFETCH(QString, displayName);
        Flow flow;
        flow.x.setAccount(userId, screenName);
        if (detailsFail) {
            flow.x.setDetails({.status = 503, .body = "{}"});
        }
        const std::optional<SocialAccount> account = flow.run();
        QVERIFY(account);
        QCOMPARE(account->username(), username);
        QCOMPARE(account->displayName(), displayName);
        QCOMPARE(account->avatarUrl().has_value(), !detailsFail);
    }

    void detailsWithANameThatIsNotTextEndTheFlow() {
        Flow flow;
        // A name that is present but numeric ends the whole flow with an error instead of falling
        // back to the screen name.
        flow.x.setDetails({.status = 200, .body = R"({"name":17})"});
        platform::LogCapture log;
        QVERIFY(!flow.run());
        QVERIFY(log.contains("Twitter OAuth 1.0a error: "));
    }

    // Details that are not JSON are logged by position
    // only: the parser's own text would quote X's answer.
    void unreadableDetailsAreLoggedWithoutTheirBytes() {
        Flow flow;
        // The body is cut off mid-string; the account is still built with the fallback name
        // "jane", and the log must name the error without quoting these bytes.
        flow.x.setDetails({.status = 200, .body = "{\"name\":\"MARKDETAILS private words"});
        platform::LogCapture log;
        const std::optional<SocialAccount> account = flow.run();
        QVERIFY(account);
        QCOMPARE(account->displayName(), QString("jane"));
        QVERIFY(log.contains("Twitter user info error: "));
        for (const QString& line : log.lines()) {
            QVERIFY2(!line.contains("MARKDETAILS"), qPrintable(line));
        }
    }

    // A flow given up frees its port at once and takes no later step, even
    // when the browser comes back afterwards.
    void aCancelledFlowFreesThePortAndStops() {
        Flow flow;
        flow.browser = Flow::Browser::nothing;
        const Outcome outcome = flow.start();
        QVERIFY(test::waitUntil([&] { return !flow.opened.isEmpty(); }));
        QVERIFY(flow.service->isWaitingForCallback());
        // cancelPendingFlow frees the port synchronously, before the outcome resolves to empty.
        flow.service->cancelPendingFlow();
        QVERIFY(!flow.service->isWaitingForCallback());
        QVERIFY(portIsFree(flow.port));
        QVERIFY(test::waitUntil([&] { return outcome.isReady(); }));
        QVERIFY(!outcome.value());
        QCOMPARE(flow.stepsAtX(), QStringList{"/oauth/request_token"});
        // A flow after it runs as usual.
        flow.browser = Flow::Browser::approve;
        QVERIFY(flow.run());
    }

    // Failing bodies carry LEAKED markers that must never reach the log. The size row sends 1 MB
    // plus 10 bytes, just past the limit; the access-token 500 row sends JSON instead of
    // form-encoded text.
    void badTokenAnswersEndTheFlow_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<FakeXApi::Answer>("answer");
        QTest::addColumn<QString>("logged");
        QTest::newRow("request token 401")
            << "/oauth/request_token"
            << FakeXApi::Answer{.status = 401,
                                .body = "oauth_token=LEAKED1&oauth_token_secret=LEAKED2"}
            << "Request token failed: 401 - ";
        QTest::newRow("request token without secret")
            << "/oauth/request_token" << FakeXApi::Answer{.status = 200, .body = "oauth_token=abc"}
            << "Twitter OAuth 1.0a error: ";
        QTest::newRow("request token over 1 MB")
            << "/oauth/request_token"
            << FakeXApi::Answer{.status = 200, .body = QByteArray(1024 * 1024 + 10, 'a')}
            << "Request token error: The answer is larger than 1 MB";
        QTest::newRow("access token 500")
            << "/oauth/access_token"
            << FakeXApi::Answer{.status = 500, .body = R"({"oauth_verifier":"LEAKED3"})"}
            << "Access token failed: 500 - ";
        QTest::newRow("access token bad utf-8")
            << "/oauth/access_token" << FakeXApi::Answer{.status = 200, .body = "\xff\xfe=\xc3"}
            << "Twitter OAuth 1.0a error: ";
    }

    void badTokenAnswersEndTheFlow() {
        QFETCH(QString, step);
        QFETCH(FakeXApi::Answer, answer);
        QFETCH(QString, logged);
        Flow flow;
        flow.x.queue(step, answer);
        platform::LogCapture log;
        QVERIFY(!flow.run());
        QVERIFY2(log.contains(logged), qPrintable(log.lines().join('\n')));
        QVERIFY(!log.contains("LEAKED"));
    }

    void redirectsAreNotFollowed() {
        Flow flow;
        FakeXApi elsewhere;
        QVERIFY(elsewhere.listen());
        // The fake answers 302 with a Location on a second fake server; the service must treat 302
        // as a failure and send nothing to elsewhere.
        flow.x.queue("/oauth/request_token",
                     FakeXApi::Answer{
                         .status = 302,
                         .body = {},
                         .headers = {{"Location",
                                      (elsewhere.baseUrl() + "/oauth/request_token").toUtf8()}}});
        platform::LogCapture log;
        QVERIFY(!flow.run());
        QVERIFY(log.contains("Request token failed: 302"));
        QVERIFY(elsewhere.requests().isEmpty());
    }

    void stalledConnectionIsGivenUp() {
        Flow flow(300ms);
        // hang makes the fake accept the request but never answer, so only the 300 ms inactivity
        // limit can end it; the wait allows up to 10 s.
        flow.x.queue("/oauth/request_token", FakeXApi::Answer{.hang = true});
        platform::LogCapture log;
        const Outcome outcome = flow.start();
        QVERIFY(test::waitUntil([&] { return outcome.isReady(); }, 10s));
        QVERIFY(!outcome.value());
        QVERIFY(log.contains("Request token error: "));
    }

    void requestTokenAsksForTheLoopbackCallback() {
        FakeXApi x;
        QVERIFY(x.listen());
        // Without a port, config yields the default callback on port 8642.
        auto service = std::make_shared<OAuthService>(x.config());
        QCOMPARE(service->callbackUrl(), QString("http://localhost:8642/callback"));
        x.queue("/oauth/request_token", FakeXApi::Answer{.status = 401, .body = "no"});
        QVERIFY(!test::awaitTask(service->authenticateTwitter()));
        const auto requests = x.requestsFor("/oauth/request_token");
        QCOMPARE(requests.size(), 1);
        QVERIFY(requests[0].signatureValid);
        using Pair = std::pair<QString, QString>;
        // oauth_callback must be the first OAuth parameter, and the request token call sends an
        // empty body.
        QCOMPARE(requests[0].oauth.first(),
                 Pair("oauth_callback", "http://localhost:8642/callback"));
        QCOMPARE(requests[0].bodySize, 0);
    }

    void linkedInIsNotOfferedYet() {
        FakeXApi x;
        auto service = std::make_shared<OAuthService>(x.config());
        try {
            // authenticateLinkedIn must throw; the text is compared exactly, including its
            // "Exception: " prefix.
            test::awaitTask(service->authenticateLinkedIn());
            QFAIL("no error");
        } catch (const std::exception& error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                     QString("Exception: LinkedIn integration coming soon! We are setting up API "
                             "access."));
        }
    }
};

// GUILESS_MAIN runs the tests under a QCoreApplication, enough for sockets and
// QNetworkAccessManager.
QTEST_GUILESS_MAIN(TestOAuthService)
#include "test_oauth_service.moc"
