// A desktop session ends the application with SIGTERM at logout: a drop on
// the playlist strip just before must still reach the playlists file. The
// application runs as a real process (this executable, started again), the
// signal comes from outside.
#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>

#include "app/providers/browser_provider.h"
#include "app/providers/settings_provider.h"
#include "app/services/playlist_service.h"
#include "app/startup.h"
#include "platform/desktop/termination_signals.h"
#include "platform/state/state.h"
#include "tests/support/await_task.h"

using namespace quovex::app;
using quovex::platform::state::ProviderContainer;

namespace {

// Each tile's id ends in its index, so finding d9999 as the last stored item shows the whole drop
// reached the file.
constexpr int DROPPED = 10000;
// When this variable is set and non-empty, main runs the application side instead of the tests.
// Its value "after" or "before" chooses whether the playlists file is read before the drop.
const char* const CHILD = "QUOVEX_TERMINATION_CHILD";

QList<MediaItem> droppedTiles() {
    QList<MediaItem> tiles;
    for (int i = 0; i < DROPPED; ++i) {
        const QString id = QStringLiteral("qref://demo/s/d%1.image").arg(i);
        tiles.append(MediaItem(MediaItem::Fields{
            .id = id,
            .name = QStringLiteral("Clip %1").arg(i),
            .artifactName = QStringLiteral("d%1.png").arg(i),
            .type = "png",
            .kind = "image",
            .date = DateTime::utc(2024, 1, 1),
            .thumbColor = tileColorForId(id, false),
            .location = QStringLiteral("renders/d%1.png").arg(i),
            .metadata = ItemMetadata(ItemMetadata::Fields{.prompt = "a prompt"}),
        }));
    }
    return tiles;
}

// The application's side: the state of a running window, the drop, then the
// event loop and the way out main() takes.
int runChild(int argc, char** argv, bool afterRead) {
    QApplication application(argc, argv);
    // The signal handling is installed before the providers exist, so a signal arriving at any
    // later point ends the event loop rather than the process.
    quovex::platform::quitOnTerminationSignals();
    ProviderContainer container;
    BrowserNotifier& browser = container.read(browserProvider.notifier());
    // In the "after" case the notifier's flush is awaited first, so the drop lands on playlists
    // already read from the file.
    if (afterRead) {
        quovex::test::awaitTask(browser.flush());
    }
    browser.addMultipleToPlaylist(droppedTiles());
    // The parent waits for this line before sending the signal. Flushing makes it leave the pipe
    // at once instead of sitting in stdout's buffer.
    std::fputs("dropped\n", stdout);
    std::fflush(stdout);
    const int code = QApplication::exec();
    // Runs after exec returns because of the signal; pending writes finish before main returns,
    // which is what puts the drop in the file.
    finishPendingWrites(container);
    return code;
}

// Sets an environment variable for the object's lifetime. On destruction it restores the earlier
// value, or unsets the variable if it had none; was_ tells an unset variable from one set to
// empty.
class EnvironmentValue {
  public:
    EnvironmentValue(const char* name, const QByteArray& value)
        : name_(name), saved_(qgetenv(name)), was_(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value);
    }
    ~EnvironmentValue() {
        if (was_) {
            qputenv(name_, saved_);
        } else {
            qunsetenv(name_);
        }
    }

  private:
    const char* name_;
    QByteArray saved_;
    bool was_;
};

}  // namespace

class TestTerminationSignals : public QObject {
    Q_OBJECT

  private slots:
    // SIGTERM is tried with and without an earlier read; SIGINT and SIGHUP each get one case.
    void aSignalRightAfterADropLeavesTheDropInTheFile_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("afterRead");
        QTest::newRow("SIGTERM, before the file was read") << int(SIGTERM) << false;
        QTest::newRow("SIGTERM, after the file was read") << int(SIGTERM) << true;
        QTest::newRow("SIGINT") << int(SIGINT) << false;
        QTest::newRow("SIGHUP") << int(SIGHUP) << true;
    }
    void aSignalRightAfterADropLeavesTheDropInTheFile() {
        QFETCH(int, signal);
        QFETCH(bool, afterRead);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        // USERPROFILE points this process at the temporary home, so the seeded playlist and the
        // later load use the child's file.
        const EnvironmentValue profile("USERPROFILE", home.path().toUtf8());
        quovex::test::awaitTask(PlaylistService::savePlaylists({Playlist(Playlist::Fields{
            .id = "playlist_1",
            .name = "Picks",
            .itemCount = 0,
            .color = QColor::fromRgba(0xFF6B4EFF),
            .createdAt = DateTime::local(2024, 5, 1),
            .updatedAt = DateTime::local(2024, 5, 2),
            .items = {},
        })}));

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("USERPROFILE", home.path());
        // HOME, USERPROFILE and XDG_CONFIG_HOME all point into the same temporary directory. The
        // offscreen platform lets the child's QApplication start without a display.
        environment.insert("HOME", home.path());
        environment.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert(CHILD, afterRead ? "after" : "before");
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QByteArray output;
        // Output is read until "dropped" appears. Each wait allows 60 s, and a timeout reports
        // what was read so far.
        while (!output.contains("dropped\n")) {
            QVERIFY2(child.waitForReadyRead(60000), output.constData());
            output += child.readAllStandardOutput();
        }
        QCOMPARE(::kill(pid_t(child.processId()), signal), 0);
        QVERIFY(child.waitForFinished(120000));
        // A normal exit with code 0 means the child's main returned after the signal, rather than
        // the signal killing the process.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);

        const QList<Playlist> stored = quovex::test::awaitTask(PlaylistService::loadPlaylists());
        QCOMPARE(stored.size(), 1);
        // The seeded playlist must still be the only one, now holding all 10000 dropped tiles.
        QCOMPARE(stored.first().items().size(), DROPPED);
        QCOMPARE(stored.first().items().last().id(),
                 QStringLiteral("qref://demo/s/d%1.image").arg(DROPPED - 1));
    }
};

int main(int argc, char** argv) {
    // A non-empty CHILD marks this run as the process the test started.
    if (const QByteArray when = qgetenv(CHILD); !when.isEmpty()) {
        return runChild(argc, argv, when == "after");
    }
    QApplication application(argc, argv);
    TestTerminationSignals test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_termination_signals.moc"
