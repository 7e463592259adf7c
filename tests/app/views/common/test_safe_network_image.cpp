// The picture behind an availability check, on a scriptable loopback server:
// which addresses make requests, what the check sends and follows, and what
// is shown; only the newest check decides.
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include "app/views/common/image_availability.h"
#include "app/views/common/network_image.h"
#include "platform/async/event_loop.h"
#include "platform/async/fake_clock.h"
#include "tests/support/await_task.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/scripted_http_server.h"

using namespace quovex::app;
using Answer = quovex::test::ScriptedHttpServer::Answer;
using quovex::test::waitUntil;

namespace {

// A solid red 64×64 PNG from the fixtures, so every picture answer carries bytes the loader can
// really decode and draw.
QByteArray pngBytes() {
    return quovex::test::solidPng({64, 64}, Qt::red);
}

// The answer a check accepts and the loader can show: status 200, an image/png content type and
// the real PNG body.
Answer picture() {
    return {.status = 200, .headers = {{"Content-Type", "image/png"}}, .body = pngBytes()};
}
// A bare status with no headers and no body, for the refusal and failure scripts.
Answer status(int code) {
    return {.status = code};
}
// A 301 to `to` that also sets a cookie, so the test can see whether any later request of the
// check sends that cookie back.
Answer redirect(const QByteArray& to) {
    return {.status = 301, .headers = {{"Location", to}, {"Set-Cookie", "session=abc; Path=/"}}};
}

// Given to every image as its time-out; the silence test moves the fake clock by three of these,
// 9000 ms.
constexpr std::chrono::milliseconds TIMEOUT{3000};

}  // namespace

// One scripted server listens for the whole class; its answers and recorded requests are cleared
// before each test function, so data rows never see each other's traffic.
class SafeNetworkImageTest : public QObject {
    Q_OBJECT

    quovex::test::ScriptedHttpServer server_;

    // The image with its placeholder label, checking `url` on a fake clock.
    struct Shown {
        // Members are initialised in declaration order, so the placeholder exists before it is
        // handed to the image, and the spy attaches to `checked` before any event loop runs and
        // misses no verdict.
        Shown(std::optional<QString> url, quovex::platform::FakeClock& clock)
            : placeholder(new QLabel(QStringLiteral("A"))),
              image({.url = std::move(url),
                     .size = QSizeF(32, 32),
                     .borderRadius = 16,
                     .timeout = TIMEOUT},
                    placeholder, nullptr, clock),
              checks(&image, &SafeNetworkImage::checked) {
            // Shown so that isVisible on the placeholder reflects what the image decided; a widget
            // whose window is hidden reports false whatever it chose.
            image.show();
        }
        QLabel* placeholder;
        SafeNetworkImage image;
        // Each recorded emission's first argument is the check's verdict as a bool, read as
        // at(0).at(0).
        QSignalSpy checks;
    };

  private slots:
    // Failing to take a loopback port fails the whole class at once.
    void initTestCase() { QVERIFY(server_.listen()); }
    void init() {
        // Drops the previous row's scripts and request log; the loader is reset too, so a picture
        // fetched in one row cannot appear in the next without a request.
        server_.clear();
        ImageLoader::instance().clearForTesting();
    }

    // `none` marks the row whose address is absent altogether, as opposed to the empty and
    // all-space strings; every row, absent or not, must be rejected by the predicate.
    void unusableAddressesMakeNoRequest_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("none");
        QTest::newRow("none") << QString() << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("white space") << "   " << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("a file") << "file:///etc/passwd" << false;
        QTest::newRow("no host") << "http://" << false;
        QTest::newRow("ftp") << "ftp://127.0.0.1/a.png" << false;
        QTest::newRow("a bare path") << "/etc/passwd" << false;
    }
    void unusableAddressesMakeNoRequest() {
        QFETCH(QString, url);
        QFETCH(bool, none);
        // Nullopt for the absent row, and an engaged optional, even of an empty string, for all
        // the others.
        const std::optional<QString> given = none ? std::nullopt : std::optional<QString>(url);
        // The free predicate is asked first, so the widget and the function are held to the same
        // verdict.
        QVERIFY(!usableImageUrl(given));
        quovex::platform::FakeClock clock;
        Shown shown(given, clock);
        // One pass of pending events gives a check the chance to start, so the assertions below
        // would catch one if it had.
        quovex::platform::processPendingEvents();
        QVERIFY(shown.placeholder->isVisible());
        QVERIFY(!shown.image.showsImage());
        // No verdict at all: an unusable address never starts a check, rather than starting one
        // that ends false.
        QCOMPARE(shown.checks.count(), 0);
        QVERIFY(server_.requests().isEmpty());
    }

    // `script` picks the server setup, `available` is the verdict, `shown` whether the picture
    // ends up drawn, and `requests` the check's own request lines in order; anything after them
    // may only be the loader's GET.
    void theCheckDecidesWhatIsShown_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QStringList>("requests");
        QTest::newRow("HEAD 200") << "head200" << true << true << QStringList{"HEAD /a.png"};
        // A HEAD the server refuses with 405 is repeated as a GET.
        QTest::newRow("HEAD 405, GET 200")
            << "head405" << true << true << QStringList{"HEAD /a.png", "GET /a.png"};
        // A 404 is final: no GET follows it.
        QTest::newRow("HEAD 404: no GET")
            << "head404" << false << false << QStringList{"HEAD /a.png"};
        // A 500 to HEAD is retried as a GET, which fails too.
        QTest::newRow("HEAD 500, GET 500")
            << "both500" << false << false << QStringList{"HEAD /a.png", "GET /a.png"};
        // Five hops (/a.png to /r1, on through /r4, then /final.png) are followed, so six HEADs
        // reach the server.
        QTest::newRow("five redirects")
            << "five" << true << true << QStringList{"HEAD /a.png", "HEAD /r1", "HEAD /r2",
                                                     "HEAD /r3",    "HEAD /r4", "HEAD /final.png"};
        // The sixth hop, /r5 to /r6, is refused: /r6 is never asked for.
        QTest::newRow("a sixth redirect fails")
            << "six" << false << false << QStringList{"HEAD /a.png", "HEAD /r1", "HEAD /r2",
                                                      "HEAD /r3",    "HEAD /r4", "HEAD /r5"};
        // A page redirecting to itself is asked six times, the same cap as the chain above.
        QTest::newRow("a redirect loop")
            << "loop" << false << false << QStringList(6, "HEAD /a.png");
        QTest::newRow("a redirect to a file")
            << "toFile" << false << false << QStringList{"HEAD /a.png"};
        QTest::newRow("a redirect to ftp")
            << "toFtp" << false << false << QStringList{"HEAD /a.png"};
        // The 200 makes the check say yes, yet the body is no picture, so the placeholder stays.
        QTest::newRow("a 200 that is no picture")
            << "notImage" << true << false << QStringList{"HEAD /a.png"};
        // The 401 answers both HEAD and GET, so the check ends false after trying both.
        QTest::newRow("an authentication challenge")
            << "challenge" << false << false << QStringList{"HEAD /a.png", "GET /a.png"};
        // The check says yes, but a body announced at 2 × 1024³ = 2,147,483,648 bytes is not
        // shown.
        QTest::newRow("a body announced as 2 GB")
            << "huge" << true << false << QStringList{"HEAD /a.png", "GET /a.png"};
    }
    void theCheckDecidesWhatIsShown() {
        QFETCH(QString, script);
        QFETCH(bool, available);
        QFETCH(bool, shown);
        QFETCH(QStringList, requests);
        if (script == "head200") {
            // "*" matches any method, so a HEAD and a later GET get the same answer.
            server_.on("*", "/a.png", picture());
        } else if (script == "head405") {
            server_.on("HEAD", "/a.png", status(405));
            server_.on("GET", "/a.png", picture());
        } else if (script == "head404") {
            server_.on("*", "/a.png", status(404));
        } else if (script == "both500") {
            server_.on("*", "/a.png", status(500));
        } else if (script == "five" || script == "six") {
            server_.on("*", "/a.png", redirect("/r1"));
            // With "five", /r1 to /r4 exist and /r4 leads to /final.png: five hops. With "six",
            // /r5 exists too and points at the unregistered /r6: the sixth hop.
            const int last = script == "five" ? 4 : 5;
            for (int i = 1; i <= last; ++i) {
                server_.on("*", "/r" + QByteArray::number(i),
                           redirect(i == last ? QByteArray(script == "five" ? "/final.png" : "/r6")
                                              : "/r" + QByteArray::number(i + 1)));
            }
            server_.on("*", "/final.png", picture());
        } else if (script == "loop") {
            server_.on("*", "/a.png", redirect("/a.png"));
        } else if (script == "toFile") {
            server_.on("*", "/a.png", redirect("file:///etc/passwd"));
        } else if (script == "toFtp") {
            server_.on("*", "/a.png", redirect("ftp://127.0.0.1/a.png"));
        } else if (script == "notImage") {
            // No Content-Type header and a plain text body.
            server_.on("*", "/a.png", {.status = 200, .body = "not a picture"});
        } else if (script == "challenge") {
            server_.on("*", "/a.png",
                       {.status = 401, .headers = {{"WWW-Authenticate", "Basic realm=\"x\""}}});
        } else if (script == "huge") {
            // The 405 forces the GET, whose answer announces the huge length.
            server_.on("HEAD", "/a.png", status(405));
            server_.on("GET", "/a.png",
                       {.status = 200,
                        .headers = {{"Content-Type", "image/png"}},
                        .announcedBytes = 2LL * 1024 * 1024 * 1024});
        }
        quovex::platform::FakeClock clock;
        // Credentials in the address never leave with the request.
        QString url = server_.url("/a.png");
        // The address keeps its user and password and gains two leading spaces; the check is still
        // expected to run, so white space around a real address is tolerated, unlike the all-space
        // row.
        url.replace("http://", "  http://user:secret@");
        Shown view(url, clock);
        // Waits for exactly one verdict; a second one would show in the count checks below.
        QVERIFY(waitUntil([&] { return view.checks.count() == 1; }));
        QCOMPARE(view.checks.at(0).at(0).toBool(), available);
        if (available) {
            // Then the picture's loader asks for it (and may retry a closed
            // connection, which is its own business).
            QVERIFY(waitUntil([&] { return server_.requests().size() > requests.size(); }));
            if (shown) {
                QVERIFY(waitUntil([&] { return view.image.showsImage(); }));
            } else {
                // A picture that stays hidden gives no event to wait for, so a fixed 100 ms lets a
                // wrong display happen before the comparison.
                QTest::qWait(100);
            }
        }
        QCOMPARE(view.image.showsImage(), shown);
        QCOMPARE(view.placeholder->isVisible(), !shown);
        const QStringList seen = server_.requestLines();
        // Only the prefix is compared, since the loader may add requests after the check's.
        QVERIFY2(seen.mid(0, requests.size()) == requests, qPrintable(seen.join(", ")));
        // Extra lines are allowed only when the verdict was yes, and only as GETs.
        for (qsizetype i = requests.size(); i < seen.size(); ++i) {
            QVERIFY2(available && seen[i].startsWith("GET "), qPrintable(seen.join(", ")));
        }
        // The check's requests carry no credential and no cookie, not even
        // the one its own redirects set; the loader keeps its own jar.
        for (qsizetype i = 0; i < server_.requests().size(); ++i) {
            const auto& request = server_.requests()[i];
            QVERIFY(!request.headers.contains("authorization"));
            // Cookies are checked only within the check's own requests; the loader's later ones
            // may carry its own jar.
            if (i < requests.size()) {
                QVERIFY(!request.headers.contains("cookie"));
            }
        }
    }

    // The server takes the request and never answers: the cap of three
    // limits ends the check, with no GET after it.
    void silenceGivesThePlaceholder() {
        // The server takes the request and never sends anything back.
        server_.on("*", "/a.png", {.silent = true});
        quovex::platform::FakeClock clock;
        Shown view(server_.url("/a.png"), clock);
        // Waits until the HEAD is in, so the check's timer is already running when the clock
        // moves.
        QVERIFY(waitUntil([&] { return server_.requests().size() == 1; }));
        // 3 × 3000 ms = 9000 ms on the fake clock.
        clock.advance(3 * TIMEOUT);
        QVERIFY(waitUntil([&] { return view.checks.count() == 1; }));
        QCOMPARE(view.checks.at(0).at(0).toBool(), false);
        // Pending events run first, so a GET sent after the time-out would be recorded before the
        // comparison.
        quovex::platform::processPendingEvents();
        QCOMPARE(server_.requestLines(), QStringList{"HEAD /a.png"});
        QVERIFY(view.placeholder->isVisible());
    }

    // The older address answers late with a picture; the newer one is dead.
    void onlyTheNewestCheckDecides() {
        Answer late = picture();
        // This delay is real time on the server, not the fake clock, so the qWait below lets it
        // pass.
        late.delay = std::chrono::milliseconds(300);
        server_.on("*", "/old.png", late);
        server_.on("*", "/new.png", status(404));
        quovex::platform::FakeClock clock;
        Shown view(server_.url("/old.png"), clock);
        // Waits until the old HEAD has reached the server, so the old check is still in flight
        // when the address changes.
        QVERIFY(waitUntil([&] { return server_.requests().size() == 1; }));
        view.image.setUrl(server_.url("/new.png"));
        // The only verdict is the one for /new.png, whose 404 makes it false.
        QVERIFY(waitUntil([&] { return view.checks.count() == 1; }));
        QCOMPARE(view.checks.at(0).at(0).toBool(), false);
        // The old check's late answer changes nothing.
        QTest::qWait(500);
        QCOMPARE(view.checks.count(), 1);
        QVERIFY(!view.image.showsImage());
        // Not even the loader asked for the old picture.
        QVERIFY(!server_.requestLines().contains("GET /old.png"));
        // The same address again starts no new check.
        view.image.setUrl(server_.url("/new.png"));
        // Pending events run so that a second check, had one started, would have sent its HEAD.
        quovex::platform::processPendingEvents();
        QCOMPARE(server_.requestLines().count("HEAD /new.png"), 1);
    }
};

QTEST_MAIN(SafeNetworkImageTest)
#include "test_safe_network_image.moc"
