// The real keychain: a private D-Bus session with an unlocked GNOME keyring in
// a fresh home directory. Skipped when those daemons are not installed.
#include <QtTest>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/prctl.h>
#include <csignal>

#include "platform/prefs/keychain_secure_store.h"
#include "tests/support/await_task.h"

using namespace quovex::platform;
using quovex::test::awaitTask;

namespace {

// A session bus of our own without service activation: only the keyring we
// start answers on it, and the bus starts no daemon behind our back.
const char* const BUS_CONFIG = R"(<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// However the test executable ends (an abort included), the daemon ends with it.
void endWithTheTest(QProcess& daemon) {
    daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// The Secret Service stores, reads back and removes an entry: the keyring's
// collection exists (reading alone succeeds before it does).
bool storesEntries(KeychainSecureStore& store) {
    try {
        awaitTask(store.write("readiness-probe", "ready"), std::chrono::seconds(10));
        const bool readBack = awaitTask(store.read("readiness-probe"), std::chrono::seconds(10)) ==
                              QStringLiteral("ready");
        awaitTask(store.remove("readiness-probe"), std::chrono::seconds(10));
        return readBack;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

class KeychainIntegrationTest : public QObject {
    Q_OBJECT
  public:
    ~KeychainIntegrationTest() override { stopDaemons(); }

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

        QFile config(home_.filePath("session.conf"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QString::fromLatin1(BUS_CONFIG).arg(runtime).toUtf8());
        config.close();
        endWithTheTest(dbus_);
        dbus_.start(dbusDaemon,
                    {"--config-file=" + config.fileName(), "--nofork", "--print-address=1"});
        if (!dbus_.waitForStarted(5000) || !dbus_.waitForReadyRead(5000)) {
            QSKIP("the D-Bus session daemon did not start");
        }
        const QByteArray address = dbus_.readLine().trimmed();
        if (address.isEmpty()) {
            QSKIP("the D-Bus session daemon gave no address");
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);

        keyring_.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        endWithTheTest(keyring_);
        keyring_.start(keyringDaemon, {"--foreground", "--unlock", "--components=secrets"});
        if (!keyring_.waitForStarted(5000)) {
            QSKIP("gnome-keyring-daemon did not start");
        }
        keyring_.write("quovex-test-password");
        keyring_.closeWriteChannel();

        KeychainSecureStore probe(service_, std::chrono::seconds(10));
        QVERIFY2(
            quovex::test::waitUntil([&] { return storesEntries(probe); }, std::chrono::seconds(60)),
            "the Secret Service did not come up within a minute");
    }

    void cleanupTestCase() { stopDaemons(); }

    void entriesRoundTripThroughTheKeychain() {
        KeychainSecureStore store(service_);
        const QString tokens = QStringLiteral(R"({"accessToken":"a","accessTokenSecret":"s"})");
        std::optional<QString> first;
        std::optional<QString> second;
        std::optional<QString> removed;
        QVERIFY_THROWS_NO_EXCEPTION(([&] {
            awaitTask(store.write("settings_twitter_account", tokens));
            first = awaitTask(store.read("settings_twitter_account"));
            awaitTask(store.write("settings_twitter_account", "second"));
            second = awaitTask(KeychainSecureStore(service_).read("settings_twitter_account"));
            awaitTask(store.remove("settings_twitter_account"));
            removed = awaitTask(store.read("settings_twitter_account"));
            awaitTask(store.remove("settings_twitter_account"));
        }()));
        QCOMPARE(first, tokens);
        QCOMPARE(second, QString("second"));
        QCOMPARE(removed, std::nullopt);
    }

    void aMissingEntryReadsAsNothing() {
        KeychainSecureStore store(service_);
        std::optional<QString> value = QStringLiteral("not read");
        QVERIFY_THROWS_NO_EXCEPTION(value = awaitTask(store.read("never-written")));
        QCOMPARE(value, std::nullopt);
    }

  private:
    void stopDaemons() {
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

    QTemporaryDir home_;
    QProcess dbus_;
    QProcess keyring_;
    const QString service_ = QStringLiteral("Quovex Browser Integration Test");
};

QTEST_GUILESS_MAIN(KeychainIntegrationTest)
#include "test_keychain_integration.moc"
