// The way out after the event loop: every write started is waited for, a read
// that no write waits for only so long, and a wait past a second says what it
// waits for.
#include <QtTest>

#include <QTemporaryDir>
#include <QTimer>

#include "app/providers/browser_provider.h"
#include "app/providers/settings_provider.h"
#include "app/providers/store_providers.h"
#include "app/startup.h"
#include "platform/async/event_loop.h"
#include "platform/async/shared_future.h"
#include "platform/log/debug_log.h"
#include "platform/prefs/in_memory_secure_store.h"
#include "platform/prefs/preference_store.h"
#include "tests/support/await_task.h"

using namespace quovex::app;
using namespace std::chrono_literals;
using quovex::platform::Completer;
using quovex::platform::LogCapture;
using quovex::platform::PreferenceStore;
using quovex::platform::SharedFuture;
using quovex::platform::state::ProviderContainer;
using Store = std::shared_ptr<PreferenceStore>;

namespace {

QCoro::Task<Store> opened(SharedFuture<Store> store) {
    co_return co_await store;
}

QStringList linesStartingWith(const LogCapture& log, const QString& prefix) {
    QStringList found;
    for (const QString& line : log.lines()) {
        if (line.startsWith(prefix)) {
            found.append(line);
        }
    }
    return found;
}

}  // namespace

class ExitWaitsTest : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

  private slots:
    // The playlists file lives below the profile.
    void initTestCase() {
        QVERIFY(home_.isValid());
        qputenv("USERPROFILE", home_.path().toUtf8());
    }

    // The preference store answers only after the read limit: the settings'
    // load is the one thing the exit waits for. Left alone it is cut at the
    // limit; with a change of a setting behind it, it is waited for to the
    // end and the change is written.
    void aReadIsLeftAtItsLimitAndAWriteIsNever_data() {
        QTest::addColumn<bool>("changed");
        QTest::newRow("nothing changed") << false;
        QTest::newRow("a setting changed") << true;
    }
    void aReadIsLeftAtItsLimitAndAWriteIsNever() {
        QFETCH(bool, changed);
        const QString path = home_.filePath(QStringLiteral("preferences-%1.json").arg(changed));
        const Store store = quovex::test::awaitTask(PreferenceStore::open(path));
        Completer<Store> opening;
        auto container = std::make_unique<ProviderContainer>(std::vector{
            preferenceStoreProvider.overrideWith(
                [future = opening.future()](quovex::platform::state::Ref&) {
                    return opened(future);
                }),
            secureStoreProvider.overrideWithValue(std::shared_ptr<quovex::platform::SecureStore>(
                std::make_shared<quovex::platform::InMemorySecureStore>()))});
        SettingsNotifier& settings = container->read(settingsProvider.notifier());
        quovex::test::awaitTask(container->read(browserProvider.notifier()).flush(), 60s);
        if (changed) {
            settings.setDarkTheme(true);
        }
        // A store this slow to open, past both the naming and the limit.
        QTimer::singleShot(2500ms, [&opening, store] { opening.complete(store); });

        LogCapture log;
        finishPendingWrites(*container, 1500ms);
        const QString read = QStringLiteral("the settings to be read");
        const QString written = QStringLiteral("the settings to be read and then written");
        // Once the store opened, the write alone may be named too.
        QCOMPARE(linesStartingWith(log, "The exit waits for ").value(0),
                 "The exit waits for " + (changed ? written : read));
        QCOMPARE(linesStartingWith(log, "The exit no longer waits for "),
                 changed ? QStringList() : QStringList("The exit no longer waits for " + read));
        QCOMPARE(opening.isCompleted(), changed);

        // The run ends: the store opens at last, and what still ran ends.
        quovex::test::waitUntil([&opening] { return opening.isCompleted(); }, 60s);
        quovex::test::awaitTask(settings.flush());
        container.reset();
        quovex::platform::processPendingEvents();
        const Store reopened = quovex::test::awaitTask(PreferenceStore::open(path));
        QCOMPARE(reopened->getBool(QStringLiteral("settings_dark_theme")).value_or(false), changed);
    }

    // Nothing pending: the exit goes at once and says nothing.
    void nothingPendingIsNotWaitedFor() {
        const QString path = home_.filePath(QStringLiteral("preferences-idle.json"));
        const Store store = quovex::test::awaitTask(PreferenceStore::open(path));
        ProviderContainer container(std::vector{
            preferenceStoreProvider.overrideWithValue(store),
            secureStoreProvider.overrideWithValue(std::shared_ptr<quovex::platform::SecureStore>(
                std::make_shared<quovex::platform::InMemorySecureStore>()))});
        quovex::test::awaitTask(container.read(settingsProvider.notifier()).flush());
        quovex::test::awaitTask(container.read(browserProvider.notifier()).flush());
        LogCapture log;
        finishPendingWrites(container, 1500ms);
        QCOMPARE(linesStartingWith(log, "The exit "), QStringList());
    }
};

QTEST_GUILESS_MAIN(ExitWaitsTest)
#include "test_exit_waits.moc"
