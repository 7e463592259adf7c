// The desktop seam: which addresses reach the browser, what a refusal logs,
// the clipboard, the file manager and the version, on the system's desktop
// (its hand-offs caught by URL handlers, never a real browser) and on the
// recording stand-in.
#include <QtTest>

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "platform/desktop/desktop.h"
#include "platform/desktop/recording_desktop.h"
#include "platform/log/debug_log.h"

using namespace quovex::platform;

namespace {

// Stands in for the browser, the mail program and the file manager.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    // Collects, in order, every URL handed to the desktop for the schemes registered in
    // initTestCase.
    QList<QUrl> caught;
  public slots:
    // Found by name through setUrlHandler, so it must stay a slot named "open".
    void open(const QUrl& url) { caught.append(url); }
};

}  // namespace

class DesktopTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        // No session bus: revealing a file falls back to opening its folder.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quovex-test-bus");
        // Every scheme used in the data is routed to catcher_, so any hand-off, even one wrongly
        // allowed, is caught here instead of reaching a real program.
        for (const char* scheme : {"http", "https", "mailto", "file", "javascript", "quovex"}) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher_, "open");
        }
    }
    void cleanupTestCase() {
        // The handlers are removed so that no scheme still points at catcher_ after the tests end.
        for (const char* scheme : {"http", "https", "mailto", "file", "javascript", "quovex"}) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }
    // Runs before each test, so each test sees only its own hand-offs.
    void init() { catcher_.caught.clear(); }

    void onlyWebAndMailAddressesAreOpened_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("scheme");
        // For a refused address, scheme must appear in quotes in the log line and secret must not
        // appear in it at all.
        QTest::addColumn<QString>("secret");
        QTest::newRow("http") << "http://example.com/docs?page=2" << true << ""
                              << "";
        QTest::newRow("https") << "https://example.com/terms" << true << ""
                               << "";
        // Upper-case scheme and host are still opened.
        QTest::newRow("upper-case https") << "HTTPS://Example.com/" << true << ""
                                          << "";
        QTest::newRow("mailto") << "mailto:support@example.com?subject=Hello" << true << ""
                                << "";
        QTest::newRow("file") << "file:///home/someone/private-notes.txt" << false << "file"
                              << "private-notes";
        QTest::newRow("javascript") << "javascript:alert(document.cookie)" << false << "javascript"
                                    << "cookie";
        QTest::newRow("custom scheme") << "quovex://open?token=s3cr3t-t0ken" << false << "quovex"
                                       << "s3cr3t";
        // An allowed scheme is still refused when the address has no host.
        QTest::newRow("http without a host") << "http:///etc/passwd" << false << "http"
                                             << "passwd";
        QTest::newRow("empty mailto") << "mailto:" << false << "mailto"
                                      << "";
        // Without a scheme the address is refused, and the log has no scheme to quote.
        QTest::newRow("no scheme") << "example.com/secret-path" << false << ""
                                   << "secret-path";
    }
    void onlyWebAndMailAddressesAreOpened() {
        QFETCH(QString, address);
        QFETCH(bool, opened);
        QFETCH(QString, scheme);
        QFETCH(QString, secret);
        const QUrl url(address);
        QCOMPARE(isOpenableUrl(url), opened);

        // The system's desktop hands the address to QDesktopServices.
        {
            LogCapture log;
            QCOMPARE(desktop().openUrl(url), opened);
            QCOMPARE(catcher_.caught, opened ? QList<QUrl>{url} : QList<QUrl>{});
            checkRefusalLog(log, opened, scheme, secret);
        }
        // The recording stand-in refuses the same ones.
        {
            // While recording exists, the free functions reach it instead of the system's desktop.
            RecordingDesktop recording;
            LogCapture log;
            QCOMPARE(openUrl(url), opened);
            QCOMPARE(recording.requestedUrls, QList<QUrl>{url});
            QCOMPARE(recording.openedUrls, opened ? QList<QUrl>{url} : QList<QUrl>{});
            checkRefusalLog(log, opened, scheme, secret);
        }
        QCOMPARE(catcher_.caught.size(), opened ? 1 : 0);
    }

    void theClipboardGetsTheTextAsGiven() {
        // Spaces, quotes, an ampersand and a trailing newline must all reach the clipboard
        // unchanged.
        const QString text = QStringLiteral("qref://demo/a b/c.kind?r=2 & \"more\"\n");
        copyText(text);
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        RecordingDesktop recording;
        copyText(QStringLiteral("recorded"));
        QCOMPARE(recording.copiedTexts, QStringList{QStringLiteral("recorded")});
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
    }

    void revealingAFileOpensItsFolderWithoutAFileManager() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("shared clip.mp4"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(revealFile(path));
        // With no session bus, revealing a file opens its folder as a local-file URL.
        QCOMPARE(catcher_.caught, QList<QUrl>{QUrl::fromLocalFile(dir.path())});
        catcher_.caught.clear();
        // A missing file makes revealFile return false without handing anything off.
        QVERIFY(!revealFile(dir.filePath(QStringLiteral("missing.mp4"))));
        QVERIFY(catcher_.caught.isEmpty());

        RecordingDesktop recording;
        recording.revealSucceeds = false;
        QVERIFY(!revealFile(path));
        QCOMPARE(recording.revealedFiles, QStringList{path});
        QVERIFY(catcher_.caught.isEmpty());
    }

    void theVersionIsWhatMainSet() {
        setApplicationVersionInfo(QStringLiteral("1.4.2"), QStringLiteral("318"));
        QCOMPARE(applicationVersion(), QStringLiteral("1.4.2"));
        QCOMPARE(applicationBuildNumber(), QStringLiteral("318"));
        // Setting the version info also sets Qt's application version.
        QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.4.2"));
        RecordingDesktop recording;
        recording.version = QStringLiteral("9.9");
        QCOMPARE(applicationVersion(), QStringLiteral("9.9"));
        QCOMPARE(applicationBuildNumber(), QString());
    }

  private:
    // When the address was opened, nothing may be logged. Otherwise exactly one line is logged,
    // starting with the refusal text, quoting the scheme when one is given and never containing
    // the secret.
    static void checkRefusalLog(const LogCapture& log, bool opened, const QString& scheme,
                                const QString& secret) {
        if (opened) {
            QCOMPARE(log.lines(), QStringList());
            return;
        }
        QCOMPARE(log.lines().size(), 1);
        const QString line = log.lines().first();
        QVERIFY2(line.startsWith(QStringLiteral("Refused to open an address")), qPrintable(line));
        if (!scheme.isEmpty()) {
            QVERIFY2(line.contains(QStringLiteral("\"%1\"").arg(scheme)), qPrintable(line));
        }
        if (!secret.isEmpty()) {
            QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }

    UrlCatcher catcher_;
};

// QTEST_MAIN is used rather than the GUI-less variant, since the clipboard needs a GUI application
// object.
QTEST_MAIN(DesktopTest)
#include "test_desktop.moc"
