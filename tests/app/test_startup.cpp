// Start-up: the banner, the order of its steps, the window, Firebase's outcome.
#include <QtTest>

#include "app/providers/auth_providers.h"
#include "app/quovex_asset_browser_app.h"
#include "app/startup.h"
#include "platform/async/event_loop.h"
#include "platform/log/debug_log.h"
#include "platform/video/video_engine.h"
#include "tests/support/await_task.h"
#include "tests/support/view_fixture.h"

using namespace quovex::app;

namespace {

// Writes a minimal plist holding only API_KEY and PROJECT_ID to `path` and returns that same path,
// so the call can sit inline in the start options.
QString validFirebaseConfig(const QString& path) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\">\n<dict>\n"
        "  <key>API_KEY</key><string>test-key</string>\n"
        "  <key>PROJECT_ID</key><string>demo-quovex</string>\n"
        "</dict>\n</plist>\n");
    return path;
}

// Matches on the start of a line, not anywhere in it, and returns the first match; the tests
// compare the returned positions to check order, and -1 means no line starts that way.
int indexOf(const QStringList& lines, const QString& start) {
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(start)) {
            return i;
        }
    }
    return -1;
}

}  // namespace

class StartupTest : public QObject {
    Q_OBJECT
  private slots:
    // The video engine's start and the description of a failure's stack run
    // on workers: their lines belong to the test that started them.
    void cleanup() { QThreadPool::globalInstance()->waitForDone(); }

    // The prefix "║  Control Plane: " is 18 characters, so a 62-wide line leaves 43 for the URL
    // and its padding: the 25-character URL gets 43 - 25 = 18 spaces. The second URL is longer
    // than 43, so it gets no padding and the closing border moves right.
    void theBannerIsFiveLinesOfSixtyTwo_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("urlLine");
        QTest::newRow("short") << "https://control.quovex.io"
                               << QStringLiteral("║  Control Plane: https://control.quovex.io") +
                                      QString(43 - 25, ' ') + "║";
        const QString longUrl =
            "https://control-plane.eu-west-1.staging.example-quovex.io/api/v2/x";
        QTest::newRow("longer than its field")
            << longUrl << QStringLiteral("║  Control Plane: ") + longUrl + "║";
    }
    void theBannerIsFiveLinesOfSixtyTwo() {
        QFETCH(QString, url);
        QFETCH(QString, urlLine);
        const QStringList banner = startBanner("production", url);
        QCOMPARE(banner.size(), 5);
        QCOMPARE(banner[0], "╔" + QString(60, QChar(0x2550)) + "╗");
        QCOMPARE(banner[1], "║  Quovex Browser" + QString(44, ' ') + "║");
        QCOMPARE(banner[2], "║  Environment: production" + QString(35, ' ') + "║");
        QCOMPARE(banner[3], urlLine);
        QCOMPARE(banner[4], "╚" + QString(60, QChar(0x2550)) + "╝");
        for (int i : {0, 1, 2, 4}) {
            QCOMPARE(banner[i].size(), 62);
        }
        QCOMPARE(banner[3].size(), std::max<qsizetype>(62, 18 + url.size() + 1));
    }

    // The variable is set before start-up and removed once startApplication returns. The banner is
    // logged as one entry with embedded newlines, so the first entry is split into its five lines.
    void aLongControlPlaneUrlPushesTheBorderInTheLog() {
        const QString url = "https://a-very-long-control-plane-host.quovex.example.com/discovery";
        qputenv("QUOVEX_CONTROL_PLANE_URL", url.toUtf8());
        quovex::test::ViewFixture fixture;
        quovex::platform::LogCapture log;
        RunningApplication app =
            startApplication({.firebaseConfigPath = fixture.path("missing.plist"),
                              .testOverrides = fixture.baseOverrides()});
        qunsetenv("QUOVEX_CONTROL_PLANE_URL");
        const QStringList banner = log.lines().first().split('\n');
        QCOMPARE(banner.size(), 5);
        QCOMPARE(banner[3], "║  Control Plane: " + url + "║");
    }

    // The engine is made to fail with a known message, and the Firebase config path does not
    // exist. Both failures must be logged, in order, while the window still opens with its fixed
    // geometry.
    void failuresAreLoggedInOrderAndTheWindowStillOpens() {
        quovex::platform::VideoEngine::resetForTesting(QStringLiteral("no video output"));
        quovex::test::ViewFixture fixture;
        quovex::platform::LogCapture log;
        RunningApplication app =
            startApplication({.firebaseConfigPath = fixture.path("missing.plist"),
                              .testOverrides = fixture.baseOverrides()});

        // The window does not wait for the video engine, nor for the
        // description of where a failure was caught: both follow.
        const QString videoFailed = "Video engine initialization failed: no video output\n#0 ";
        const QString firebaseFailed =
            "[Firebase] Desktop initialization FAILED (Firebase disabled): ";
        // Both failure lines arrive after startApplication returns, so the test waits for them.
        // The engine is then reset without a message before the checks.
        QVERIFY(quovex::test::waitUntil(
            [&] { return log.contains(videoFailed) && log.contains(firebaseFailed); }));
        quovex::platform::VideoEngine::resetForTesting();

        const QStringList lines = log.lines();
        QVERIFY(lines.first().startsWith("╔"));
        // The platform line must come after the banner (index above 0), and the Firebase failure
        // after the platform line.
        const int platformLine = indexOf(
            lines, "[Firebase] Platform: desktop, Environment: production, Firebase enabled: true");
        const int failed = indexOf(lines, firebaseFailed);
        QVERIFY(platformLine > 0);
        QVERIFY(failed > platformLine);
        // Each failure is followed by where it was caught.
        QVERIFY(indexOf(lines, videoFailed) > 0);
        // The description of where the failure was caught is inside the same log entry, after a
        // newline, not a separate line.
        QVERIFY(lines[failed].contains(QStringLiteral("\n#0 ")));
        QCOMPARE(indexOf(lines, "[Firebase] macOS initialization complete"), -1);

        // With the config file missing, the provider reports Firebase disabled. The window still
        // opens at 1400×900 with an 800×600 floor. It has a translucent background yet keeps its
        // system frame.
        QVERIFY(!app.container->read(firebaseEnabledProvider));
        QWidget& window = *app.window;
        QVERIFY(window.isVisible());
        QCOMPARE(window.size(), QSize(1400, 900));
        QCOMPARE(window.minimumSize(), QSize(800, 600));
        QCOMPARE(window.windowTitle(), "Quovex Browser");
        QVERIFY(window.testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(window.windowType(), Qt::Window);
        QVERIFY(!(window.windowFlags() & Qt::FramelessWindowHint));
        QVERIFY(window.findChild<QuovexAssetBrowserApp*>());
    }

    // A readable plist must produce the completion line, no "FAILED" anywhere in the log, and the
    // provider set to enabled.
    void aReadableConfigurationEnablesFirebase() {
        quovex::test::ViewFixture fixture;
        quovex::platform::LogCapture log;
        RunningApplication app = startApplication(
            {.firebaseConfigPath = validFirebaseConfig(fixture.path("GoogleService-Info.plist")),
             .testOverrides = fixture.baseOverrides()});
        QVERIFY(log.contains("[Firebase] macOS initialization complete (native config)"));
        QVERIFY(!log.contains("FAILED"));
        QVERIFY(app.container->read(firebaseEnabledProvider));
    }

    void theWindowIsCentredAndCannotBeMadeSmaller() {
        quovex::test::ViewFixture fixture;
        quovex::platform::LogCapture log;
        RunningApplication app =
            startApplication({.firebaseConfigPath = fixture.path("missing.plist"),
                              .testOverrides = fixture.baseOverrides()});
        QWidget& window = *app.window;
        const QRect screen = window.screen()->availableGeometry();
        // The window's centre must equal the centre of its screen's available area, not of the
        // whole screen.
        QCOMPARE(window.geometry().center(), screen.center());
        // Asking for 500×400, below the minimum, leaves the window clamped at 800×600.
        window.resize(500, 400);
        QCOMPARE(window.size(), QSize(800, 600));
    }
};

QTEST_MAIN(StartupTest)
#include "test_startup.moc"
