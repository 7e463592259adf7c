// A Secret Service that never answers: the keychain store gives up after its
// limit with a catchable error instead of hanging. Runs on a private D-Bus
// session where a small script holds the service's name without replying.
// Skipped when dbus-daemon or Python's dbus module is missing.
#include <QtTest>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/async/fake_clock.h"
#include "platform/prefs/keychain_secure_store.h"
#include "tests/support/await_task.h"

using namespace quovex::platform;
using namespace std::chrono_literals;

namespace {

// Owns the Secret Service name and never reads a message.
const char* const SILENT_SERVICE = R"(
import sys, dbus
bus = dbus.bus.BusConnection(sys.argv[1])
bus.request_name("org.freedesktop.secrets")
print("ready", flush=True)
sys.stdin.read()
)";

}  // namespace

class KeychainTimeoutTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        const QString dbusDaemon = QStandardPaths::findExecutable("dbus-daemon");
        const QString python = QStandardPaths::findExecutable("python3", {"/usr/bin", "/bin"});
        if (dbusDaemon.isEmpty() || python.isEmpty() ||
            QProcess::execute(python, {"-c", "import dbus"}) != 0) {
            QSKIP("dbus-daemon or Python's dbus module is not installed");
        }
        QVERIFY(home_.isValid());
        qputenv("HOME", home_.path().toUtf8());
        dbus_.start(dbusDaemon, {"--session", "--nofork", "--print-address=1"});
        if (!dbus_.waitForStarted(5000) || !dbus_.waitForReadyRead(5000)) {
            QSKIP("the D-Bus session daemon did not start");
        }
        const QByteArray address = dbus_.readLine().trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        silent_.start(python, {"-c", SILENT_SERVICE, QString::fromUtf8(address)});
        if (!silent_.waitForStarted(5000) || !silent_.waitForReadyRead(5000) ||
            !silent_.readLine().startsWith("ready")) {
            QSKIP("the silent service did not come up");
        }
    }

    void cleanupTestCase() {
        for (QProcess* process : {&silent_, &dbus_}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(3000);
            }
        }
    }

    void aStoreThatDoesNotAnswerFailsAtItsLimit() {
        FakeClock clock;
        KeychainSecureStore store(QStringLiteral("Quovex Browser Test"), 10s, clock);
        auto write =
            SharedFuture<void>::fromTask(store.write("settings_twitter_account", "tokens"));
        QTest::qWait(200);  // the request is on its way and unanswered
        QVERIFY(!write.isReady());
        clock.advance(9999ms);
        QVERIFY(!write.isReady());
        clock.advance(1ms);
        processPendingEvents();
        QVERIFY(write.hasError());
        try {
            std::rethrow_exception(write.error());
        } catch (const SecureStoreError& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("The secure credential store did not answer within 10 s"));
        }
    }

  private:
    QTemporaryDir home_;
    QProcess dbus_;
    QProcess silent_;
};

QTEST_GUILESS_MAIN(KeychainTimeoutTest)
#include "test_keychain_timeout.moc"
