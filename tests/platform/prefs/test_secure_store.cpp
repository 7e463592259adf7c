#include <QtTest>

#include "platform/async/fake_clock.h"
#include "platform/prefs/in_memory_secure_store.h"
#include "platform/prefs/keychain_secure_store.h"
#include "tests/support/await_task.h"

using namespace quovex::platform;
using quovex::test::awaitTask;

class SecureStoreTest : public QObject {
    Q_OBJECT
  private slots:
    void entriesAreWrittenReadAndDeletedByName() {
        InMemorySecureStore store;
        awaitTask(store.write("settings_twitter_account", R"({"accessToken":"t"})"));
        awaitTask(store.write("settings_reddit_account", "r"));
        QCOMPARE(awaitTask(store.read("settings_twitter_account")),
                 QString(R"({"accessToken":"t"})"));
        awaitTask(store.write("settings_twitter_account", "replaced"));
        QCOMPARE(awaitTask(store.read("settings_twitter_account")), QString("replaced"));
        awaitTask(store.remove("settings_twitter_account"));
        QCOMPARE(awaitTask(store.read("settings_twitter_account")), std::nullopt);
        awaitTask(store.remove("settings_twitter_account"));  // removing again is fine
        QCOMPARE(store.entries().keys(), QStringList({"settings_reddit_account"}));
    }

    void aFailingStoreRaisesOnEveryOperation() {
        InMemorySecureStore store;
        awaitTask(store.write("kept", "secret"));
        store.failWith("No Secret Service");
        QVERIFY_THROWS_EXCEPTION(SecureStoreError, awaitTask(store.write("a", "b")));
        QVERIFY_THROWS_EXCEPTION(SecureStoreError, awaitTask(store.read("kept")));
        QVERIFY_THROWS_EXCEPTION(SecureStoreError, awaitTask(store.remove("kept")));
        store.clearFailure();
        QCOMPARE(awaitTask(store.read("kept")), QString("secret"));
        QVERIFY(!store.entries().contains("a"));
    }

    // Without a session bus there is no Secret Service: each operation fails,
    // quickly, saying the store is absent (not that a read went wrong), and
    // nothing is written elsewhere.
    void theKeychainWithoutASecretServiceFailsCatchably() {
        const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quovex-test-bus");
        const QString home = qEnvironmentVariable("HOME");
        QTemporaryDir fakeHome;
        qputenv("HOME", fakeHome.path().toUtf8());
        KeychainSecureStore store(QStringLiteral("Quovex Browser Test"), std::chrono::seconds(20));
        QVERIFY_THROWS_EXCEPTION(
            SecureStoreUnavailableError,
            awaitTask(store.write("probe", "secret"), std::chrono::seconds(30)));
        QVERIFY_THROWS_EXCEPTION(SecureStoreUnavailableError,
                                 awaitTask(store.remove("probe"), std::chrono::seconds(30)));
        QString text;
        try {
            awaitTask(store.read("probe"), std::chrono::seconds(30));
        } catch (const SecureStoreUnavailableError& absent) {
            text = QString::fromUtf8(absent.what());
        }
        QCOMPARE(text, QStringLiteral("No secure credential store is available: there is no "
                                      "D-Bus session bus"));
        // No plain-text fallback file appeared in the home directory.
        QDirIterator files(fakeHome.path(), QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        QVERIFY(!files.hasNext());
        qputenv("HOME", home.toUtf8());
        if (bus.isEmpty()) {
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        } else {
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
        }
    }
};

QTEST_GUILESS_MAIN(SecureStoreTest)
#include "test_secure_store.moc"
