// The real keychain: a private D-Bus session with an unlocked GNOME keyring in
// a fresh home directory. Skipped when those daemons are not installed.
#include <QtTest>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/prefs/keychain_secure_store.h"
#include "tests/support/await_task.h"

using namespace quovex::platform;
using quovex::test::awaitTask;

class KeychainIntegrationTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        const QString dbusDaemon = QStandardPaths::findExecutable("dbus-daemon");
        const QString keyringDaemon = QStandardPaths::findExecutable("gnome-keyring-daemon");
        if (dbusDaemon.isEmpty() || keyringDaemon.isEmpty()) {
            QSKIP("dbus-daemon or gnome-keyring-daemon is not installed");
        }
        QVERIFY(home_.isValid());
        const QString runtime = home_.filePath("run");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("HOME", home_.path().toUtf8());
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        qputenv("XDG_DATA_HOME", home_.filePath("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", home_.filePath("config").toUtf8());

        dbus_.start(dbusDaemon, {"--session", "--nofork", "--print-address=1"});
        if (!dbus_.waitForStarted(5000) || !dbus_.waitForReadyRead(5000)) {
            QSKIP("the D-Bus session daemon did not start");
        }
        const QByteArray address = dbus_.readLine().trimmed();
        if (address.isEmpty()) {
            QSKIP("the D-Bus session daemon gave no address");
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);

        keyring_.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        keyring_.start(keyringDaemon, {"--foreground", "--unlock", "--components=secrets"});
        if (!keyring_.waitForStarted(5000)) {
            QSKIP("gnome-keyring-daemon did not start");
        }
        keyring_.write("quovex-test-password");
        keyring_.closeWriteChannel();

        // Ready once a probe gets an answer instead of an error.
        KeychainSecureStore probe(service_, std::chrono::seconds(5));
        const bool ready = quovex::test::waitUntil(
            [&] {
                try {
                    awaitTask(probe.read("readiness-probe"));
                    return true;
                } catch (const SecureStoreError&) {
                    return false;
                }
            },
            std::chrono::seconds(10));
        if (!ready) {
            QSKIP("the Secret Service did not come up");
        }
    }

    void cleanupTestCase() {
        for (QProcess* daemon : {&keyring_, &dbus_}) {
            if (daemon->state() != QProcess::NotRunning) {
                daemon->terminate();
                if (!daemon->waitForFinished(3000)) {
                    daemon->kill();
                    daemon->waitForFinished(3000);
                }
            }
        }
    }

    void entriesRoundTripThroughTheKeychain() {
        KeychainSecureStore store(service_);
        const QString tokens = QStringLiteral(R"({"accessToken":"a","accessTokenSecret":"s"})");
        awaitTask(store.write("settings_twitter_account", tokens));
        QCOMPARE(awaitTask(store.read("settings_twitter_account")), tokens);
        awaitTask(store.write("settings_twitter_account", "second"));
        QCOMPARE(awaitTask(KeychainSecureStore(service_).read("settings_twitter_account")),
                 QString("second"));
        awaitTask(store.remove("settings_twitter_account"));
        QCOMPARE(awaitTask(store.read("settings_twitter_account")), std::nullopt);
        awaitTask(store.remove("settings_twitter_account"));
    }

    void aMissingEntryReadsAsNothing() {
        KeychainSecureStore store(service_);
        QCOMPARE(awaitTask(store.read("never-written")), std::nullopt);
    }

  private:
    QTemporaryDir home_;
    QProcess dbus_;
    QProcess keyring_;
    const QString service_ = QStringLiteral("Quovex Browser Integration Test");
};

QTEST_GUILESS_MAIN(KeychainIntegrationTest)
#include "test_keychain_integration.moc"
