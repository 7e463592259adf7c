/*
 * Tests VideoPlayerWidget against real clips played through libmpv, with a FakeClock driving the
 * widget's own timers (start-up warm-up, control-bar hiding) while Qt's real event loop carries
 * the player's notifications. init() gives each test a fresh 960×540 window and clock. cleanup()
 * destroys the window, checks that VideoPlayer::liveCount() is back to the value init() recorded,
 * and resets the engine. Helpers create a widget filling the window, wait first for its player and
 * then for a playing frame, and click a control at the centre of its rectangle. Pure helpers are
 * checked from data tables; the other tests drive seeks, volume, hiding, failure cards and source
 * changes.
 */
#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

#include "app/theme/quovex_theme.h"
#include "app/views/common/failure_card.h"
#include "app/views/common/failure_view.h"
#include "app/views/media/video_player.h"
#include "platform/async/fake_clock.h"
#include "platform/log/debug_log.h"
#include "platform/video/video_engine.h"
#include "platform/video/video_player.h"
#include "tests/support/loopback_file_server.h"
#include "tests/support/video_fixtures.h"
#include "tests/support/view_screenshot.h"

using namespace quovex::app;
using namespace std::chrono_literals;
using quovex::platform::FakeClock;
using quovex::platform::LogCapture;
using quovex::platform::VideoEngine;
using quovex::platform::VideoPlayer;
using quovex::test::LoopbackFileServer;
using quovex::test::VideoFixtures;
using std::chrono::milliseconds;
using Control = VideoPlayerWidget::Control;

namespace {

// Upper bound in real milliseconds for every wait on the player: the deadline in waitForPlayer,
// qWaitFor in waitForFrame and each QTRY_*_WITH_TIMEOUT.
constexpr int kLoadTimeoutMs = 10000;
// The widget writes one log line with this prefix per failed open; the failed-source test expects
// the source and " err=" right after it.
const QString kOpenFailed = QStringLiteral("VideoPlayerWidget: open failed src=");

// Counts only lines that begin with the prefix, so a line quoting it further in is not counted;
// tests use this to show a bad source is logged exactly once and a playable one never.
int openFailures(const LogCapture& log) {
    int count = 0;
    for (const QString& line : log.lines()) {
        count += line.startsWith(kOpenFailed) ? 1 : 0;
    }
    return count;
}

}  // namespace

// Qt Test runs initTestCase once, then init, the test slot and cleanup around every slot and every
// data row of a _data table.
class TestVideoPlayerWidget : public QObject {
    Q_OBJECT

    std::unique_ptr<VideoFixtures> videos_;
    // Holds tone.mp4, the playlists and late.mp4; the directory and its files are removed when the
    // fixture is destroyed.
    QTemporaryDir work_;
    QString audioOnly_;
    // Each widget gets this clock by reference, so cleanup destroys the window and its widgets
    // before resetting the clock.
    std::unique_ptr<FakeClock> clock_;
    // Qt parent of every widget make() creates; destroying it deletes them, which is what brings
    // liveCount back in cleanup.
    std::unique_ptr<QWidget> window_;
    // Live players before the test, so cleanup checks the change rather than an absolute zero left
    // by earlier tests.
    int baseLivePlayers_ = 0;

    // The widget is owned by window_ through Qt parenting, so tests never delete it; taking the
    // window's rect makes fixed points such as (480, 100) land on it.
    VideoPlayerWidget* make(const QString& src) {
        auto* player = new VideoPlayerWidget(src, *clock_, window_.get());
        player->setGeometry(window_->rect());
        player->show();
        return player;
    }

    // Lets the 50 ms warm-up pass on the fake clock until the player exists.
    bool waitForPlayer(VideoPlayerWidget* player) {
        // Each round moves fake time 10 ms and lets real events run for 10 ms, so both the
        // fake-timer warm-up and queued work can proceed; the real deadline ends the loop if no
        // player ever appears.
        QDeadlineTimer deadline(kLoadTimeoutMs);
        while (!deadline.hasExpired() && !player->player()) {
            clock_->advance(10ms);
            QTest::qWait(10);
        }
        return player->player() != nullptr;
    }

    bool waitForFrame(VideoPlayerWidget* player) {
        if (!waitForPlayer(player)) {
            return false;
        }
        // No fake time is advanced here: once the player exists, loading and starting playback
        // happen in real time.
        return QTest::qWaitFor([&] { return player->isInitialized() && player->isPlaying(); },
                               kLoadTimeoutMs);
    }

    void click(VideoPlayerWidget* player, Control control) {
        // The point is in player coordinates; childAt finds the topmost child there and mapFrom
        // converts the point, because QTest::mouseClick takes coordinates local to the widget it
        // clicks.
        const QPoint at = player->controlRect(control).center().toPoint();
        QWidget* layer = player->childAt(at);
        QTest::mouseClick(layer, Qt::LeftButton, {}, layer->mapFrom(player, at));
    }

  private slots:
    void initTestCase() {
        videos_ = std::make_unique<VideoFixtures>();
        QVERIFY2(videos_->isValid(), qPrintable(videos_->error()));
        // The tone is audio only, so the widget never gets a video frame from it.
        audioOnly_ = work_.filePath("tone.mp4");
        // libmpv plays in real time while a loaded machine may hold the test
        // back for seconds: a tone of a few seconds can start and end between
        // two looks, and then the test never sees it playing. This one
        // outlasts every wait of the test.
        QProcess ffmpeg;
        // lavfi's sine source makes 600 s of a 440 Hz tone at 8 kHz, encoded as AAC; -y overwrites
        // a file left by an earlier run.
        ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                "sine=f=440:sample_rate=8000:d=600", "-c:a", "aac", audioOnly_});
        // A failed or slow ffmpeg aborts the whole case, as the audio-only test needs this file.
        QVERIFY(ffmpeg.waitForFinished(60000));
        QCOMPARE(ffmpeg.exitCode(), 0);
    }

    void init() {
        clock_ = std::make_unique<FakeClock>();
        window_ = std::make_unique<QWidget>();
        window_->resize(960, 540);
        window_->show();
        baseLivePlayers_ = VideoPlayer::liveCount();
    }

    void cleanup() {
        // Order matters: the widgets and their players go with the window before the count is
        // compared, and the clock they refer to is reset only afterwards.
        window_.reset();
        QCOMPARE(VideoPlayer::liveCount(), baseLivePlayers_);
        clock_.reset();
        // Called after every test, including the one that set the engine up with an error text.
        VideoEngine::resetForTesting();
    }

    void timeTexts_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        // Under an hour the text is two-digit minutes and seconds; from an hour on hours come
        // first, unpadded: 3725 s is 1 h 2 min 5 s, so "1:02:05".
        QTest::newRow("0 s") << qint64(0) << "00:00";
        QTest::newRow("65 s") << qint64(65) << "01:05";
        QTest::newRow("59 min 59 s") << qint64(3599) << "59:59";
        QTest::newRow("one hour") << qint64(3600) << "1:00:00";
        QTest::newRow("3,725 s") << qint64(3725) << "1:02:05";
        // -1 marks the 999 ms case: the part second is cut, giving 0 s and "00:00".
        QTest::newRow("a part second is cut") << qint64(-1) << "00:00";
    }

    void timeTexts() {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        // A negative row value stands for 999 ms, since the table column holds whole seconds.
        const milliseconds duration = seconds < 0 ? 999ms : milliseconds(seconds * 1000);
        QCOMPARE(VideoPlayerWidget::_formatDuration(duration), text);
    }

    void relativeSeeks_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("duration");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("target");
        // Target is position plus seconds×1000, kept within 0 and the duration: 8000 + 10000 =
        // 18000 is cut to 12000, 11500 − 10000 = 1500 stays.
        QTest::newRow("forward with 4 s left goes to the end") << 8000 << 12000 << 10 << 12000;
        QTest::newRow("rewind at 3 s goes to 0") << 3000 << 12000 << -10 << 0;
        QTest::newRow("forward in the middle") << 1000 << 12000 << 10 << 11000;
        QTest::newRow("rewind in the middle") << 11500 << 12000 << -10 << 1500;
        // A duration of 0 means unknown, so only the lower bound holds: 5000 + 10000 = 15000.
        QTest::newRow("unknown length: forward goes on") << 5000 << 0 << 10 << 15000;
        QTest::newRow("unknown length: rewind stops at 0") << 5000 << 0 << -10 << 0;
    }

    void relativeSeeks() {
        QFETCH(int, position);
        QFETCH(int, duration);
        QFETCH(int, seconds);
        QFETCH(int, target);
        QCOMPARE(VideoPlayerWidget::relativeSeekTarget(milliseconds(position),
                                                       milliseconds(duration), seconds),
                 milliseconds(target));
    }

    void forwardFromOneSecondReachesTheEnd() {
        VideoPlayerWidget* player = make(videos_->longClip().path);
        QVERIFY(waitForFrame(player));
        QTRY_VERIFY_WITH_TIMEOUT(player->duration() > 11s, kLoadTimeoutMs);
        // The seek bar takes a fraction of the duration; 1/12 of the clip of just over 11 s puts
        // playback near 1 s.
        player->_onSeekBarChanged(1.0 / 12.0);
        QTRY_VERIFY_WITH_TIMEOUT(player->position() >= 1s && player->position() < 2s,
                                 kLoadTimeoutMs);
        click(player, Control::forward);
        // One +10 s step from between 1 s and 2 s lands between 11 s and 12 s.
        QTRY_VERIFY_WITH_TIMEOUT(player->position() >= 11s, kLoadTimeoutMs);
        click(player, Control::forward);
        // At the end playback stops. The position libmpv last reported lags
        // the last frame by up to a few hundred milliseconds on a loaded
        // machine, so only "past the second step's start" is exact.
        QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying(), kLoadTimeoutMs);
        QVERIFY(player->position() >= 11s);
        click(player, Control::rewind);
        // After the rewind the seek bar must show position divided by duration, so it follows the
        // player rather than keeping its last value.
        QCOMPARE(player->seekBarValue(),
                 double(player->position().count()) / double(player->duration().count()));
    }

    void muteAndVolume_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<double>("volume");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<double>("slider");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("tooltip");
        // Steps are space-separated: a number sets the slider through _onVolumeChanged, "M" clicks
        // the mute button.
        QTest::newRow("mute at 40 %") << "0.4 M" << 0.0 << true << 0.0 << "volume_off"
                                      << "Unmute (M)";
        QTest::newRow("mute and unmute at 40 %") << "0.4 M M" << 0.4 << false << 0.4 << "volume_up"
                                                 << "Mute (M)";
        QTest::newRow("slider to 0 shows muted") << "0" << 0.0 << true << 0.0 << "volume_off"
                                                 << "Unmute (M)";
        // With no earlier non-zero level, unmuting after the slider reached 0 restores full
        // volume.
        QTest::newRow("slider to 0, M restores 100 %")
            << "0 M" << 1.0 << false << 1.0 << "volume_up"
            << "Mute (M)";
        // Slider to 0 mutes, and M then restores 0.7, the last non-zero level, not full volume.
        QTest::newRow("M at 70 %, slider to 0, M restores 70 %")
            << "0.7 M M 0 M" << 0.7 << false << 0.7 << "volume_up"
            << "Mute (M)";
    }

    void muteAndVolume() {
        QFETCH(QString, steps);
        QFETCH(double, volume);
        QFETCH(bool, muted);
        QFETCH(double, slider);
        QFETCH(QString, icon);
        QFETCH(QString, tooltip);
        VideoPlayerWidget* player = make(videos_->longClip().path);
        QVERIFY(waitForFrame(player));
        for (const QString& step : steps.split(' ')) {
            if (step == QLatin1String("M")) {
                click(player, Control::mute);
            } else {
                player->_onVolumeChanged(step.toDouble());
            }
            // The player's own volume notification follows each step.
            const double expected = player->isMuted() ? 0.0 : player->volume();
            QTRY_COMPARE_WITH_TIMEOUT(player->player()->volume(), expected * 100.0, kLoadTimeoutMs);
        }
        QTRY_COMPARE_WITH_TIMEOUT(player->volume(), volume, kLoadTimeoutMs);
        QCOMPARE(player->isMuted(), muted);
        QCOMPARE(player->volumeSliderValue(), slider);
        QCOMPARE(player->iconOf(Control::mute), icon);
        QCOMPARE(player->toolTipOf(Control::mute), tooltip);
    }

    void clicksToggleAndTheButtonFollows() {
        VideoPlayerWidget* player = make(videos_->longClip().path);
        QVERIFY(waitForFrame(player));
        QCOMPARE(player->toolTipOf(Control::playPause), QStringLiteral("Pause (Space)"));
        QCOMPARE(player->iconOf(Control::playPause), QStringLiteral("pause"));
        click(player, Control::playPause);
        QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying(), kLoadTimeoutMs);
        QCOMPARE(player->toolTipOf(Control::playPause), QStringLiteral("Play (Space)"));
        QCOMPARE(player->iconOf(Control::playPause), QStringLiteral("play_arrow"));
        // A click away from the controls toggles too.
        QWidget* layer = player->childAt(QPoint(480, 100));
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(480, 100));
        QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), kLoadTimeoutMs);
        // A press on the seek bar seeks there.
        const QRectF bar = player->controlRect(Control::seekBar);
        // Three quarters along the bar of a clip just over 11 s is past 8 s, and playback has
        // moved on by the time the position is read, hence 8500 ms.
        const QPoint at(int(bar.left() + bar.width() * 0.75), int(bar.center().y()));
        QTest::mouseClick(layer, Qt::LeftButton, {}, at);
        QTRY_VERIFY_WITH_TIMEOUT(player->position() >= 8500ms, kLoadTimeoutMs);
        QVERIFY(player->isPlaying());
        // Neither the widget nor its click layer takes keyboard focus.
        QCOMPARE(player->focusPolicy(), Qt::NoFocus);
        QCOMPARE(layer->focusPolicy(), Qt::NoFocus);
    }

    void controlBarHidesOnlyWhilePlayingAndAway() {
        VideoPlayerWidget* player = make(videos_->longClip().path);
        QVERIFY(waitForFrame(player));
        QVERIFY(player->controlsShown());
        // Leaving starts the hide timer; the two checks around 3000 ms of fake time show it fires
        // then and not before.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(player, &leave);
        clock_->advance(2900ms);
        QVERIFY(player->controlsShown());
        clock_->advance(100ms);
        QVERIFY(!player->controlsShown());
        // A move shows it and restarts the timer.
        player->_onMouseMove();
        QVERIFY(player->controlsShown());
        clock_->advance(2000ms);
        QVERIFY(player->controlsShown());
        // Paused: it stays for good.
        player->togglePlayPause();
        QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying(), kLoadTimeoutMs);
        clock_->advance(10s);
        QVERIFY(player->controlsShown());
        // Hovering: it stays while playing.
        player->togglePlayPause();
        QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), kLoadTimeoutMs);
        // Enter plus a move marks the pointer as over the widget; then 10 s of fake time still do
        // not hide the bar.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QApplication::sendEvent(player, &enter);
        player->_onMouseMove();
        clock_->advance(10s);
        QVERIFY(player->controlsShown());
        QVERIFY(player->isHovering());
    }

    void engineFailureKeepsTheIndicator() {
        // Starting the engine fails with this text, which the widget must log.
        VideoEngine::resetForTesting(QStringLiteral("no engine here"));
        LogCapture log;
        VideoPlayerWidget* player = make(videos_->shortClip().path);
        QTRY_VERIFY(log.contains(QStringLiteral(
            "VideoPlayerWidget: Failed to initialize video engine: no engine here")));
        // Fake time well past the warm-up and a short real wait show no player is created later
        // either.
        clock_->advance(1s);
        QTest::qWait(100);
        QVERIFY(!player->player());
        // Said in place of the picture, not an indicator that turns for ever.
        QVERIFY(!player->showsProgress());
        QVERIFY(player->failure());
        QVERIFY(player->failure()->contains("no engine here"));
        // The buttons act on no player.
        click(player, Control::playPause);
        click(player, Control::forward);
        player->toggleMute();
        player->_onSeekBarChanged(0.5);
        QVERIFY(player->isMuted());
        // No VideoPlayer was ever made, not even a short-lived one.
        QCOMPARE(VideoPlayer::liveCount(), baseLivePlayers_);
    }

    void failedSourcesLogOnceAndTheNextPlays_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("error");
        // Rows with an empty error check only the prefix, source and " err="; the others also
        // require the error text shown.
        QTest::newRow("not a video") << "text"
                                     << "";
        QTest::newRow("missing file") << "missing"
                                      << "";
        QTest::newRow("loopback 404") << "404"
                                      << "";
        // Sources that match none of the keywords below are passed to the widget as they stand.
        QTest::newRow("engine protocol") << "fd://0"
                                         << "Protocol not allowed: fd";
        QTest::newRow("edit list") << "edl://x"
                                   << "Protocol not allowed: edl";
        QTest::newRow("drive path that is no file URL") << "C:\\clips\\a|b.mp4"
                                                        << "Illegal character in path";
        QTest::newRow("playlist of a playable clip") << "playlist"
                                                     << "The source is a playlist, not a video";
        QTest::newRow("playlist of a missing file") << "playlist of missing"
                                                    << "The source is a playlist, not a video";
    }

    void failedSourcesLogOnceAndTheNextPlays() {
        QFETCH(QString, source);
        QFETCH(QString, error);
        LoopbackFileServer server;
        QVERIFY(server.listen());
        QString src = source;
        if (source == QLatin1String("text")) {
            src = videos_->notAVideo();
        } else if (source == QLatin1String("missing")) {
            src = videos_->missingPath();
        } else if (source == QLatin1String("404")) {
            src = server.urlFor("gone.mp4").toString();
        } else if (source.startsWith(QLatin1String("playlist"))) {
            // Each playlist is one line naming a clip; both rows must be refused as playlists,
            // whether the named file plays or not.
            src = work_.filePath(source == QLatin1String("playlist") ? "clip.m3u" : "gone.m3u");
            QFile list(src);
            QVERIFY(list.open(QIODevice::WriteOnly));
            list.write((source == QLatin1String("playlist") ? videos_->shortClip().path
                                                            : videos_->missingPath())
                           .toUtf8() +
                       "\n");
        }
        LogCapture log;
        VideoPlayerWidget* player = make(src);
        QVERIFY(waitForPlayer(player));
        // One failure line must appear; the extra 300 ms of real time then shows no second one
        // follows.
        QTRY_COMPARE_WITH_TIMEOUT(openFailures(log), 1, kLoadTimeoutMs);
        QTest::qWait(300);
        QCOMPARE(openFailures(log), 1);
        const QString line = log.lines().filter(kOpenFailed).first();
        QVERIFY2(line.startsWith(kOpenFailed + src + " err="), qPrintable(line));
        if (!error.isEmpty()) {
            QVERIFY2(line.contains(" err=" + error), qPrintable(line));
        }
        // The indicator stops; the failure is said with "Try again".
        QVERIFY(!player->showsProgress());
        QVERIFY(player->failure());
        QVERIFY(!player->failureCard()->isHidden());
        // A new source clears the failure at once, and opening it adds no failure line.
        player->setSrc(videos_->shortClip().path);
        QVERIFY(!player->failure());
        QTRY_VERIFY_WITH_TIMEOUT(player->isInitialized(), kLoadTimeoutMs);
        QCOMPARE(openFailures(log), 1);
        QVERIFY(player->failureCard()->isHidden());
    }

    // A file that is not there yet: "Try again" once it is plays it.
    void aSourceThatFailedPlaysOnTryAgain() {
        const QString path = work_.filePath("late.mp4");
        QFile::remove(path);
        LogCapture log;
        VideoPlayerWidget* player = make(path);
        QVERIFY(waitForPlayer(player));
        QTRY_VERIFY_WITH_TIMEOUT(player->failure().has_value(), kLoadTimeoutMs);
        QVERIFY(!player->showsProgress());
        // Screenshots the failure card once with the light theme and once with the dark; pending
        // events are processed so the theme change is painted first.
        for (const bool dark : {false, true}) {
            QuovexTheme::apply(dark ? QuovexTheme::darkTheme() : QuovexTheme::lightTheme());
            quovex::platform::processPendingEvents();
            quovex::test::saveScreenshot(window_.get(),
                                         QString("video-failure-") + (dark ? "dark" : "light"));
        }
        // The file now exists, so retrying the same path must play it and hide the card.
        QVERIFY(QFile::copy(videos_->shortClip().path, path));
        player->failureCard()->view()->retryButton()->click();
        QVERIFY(!player->failure());
        QTRY_VERIFY_WITH_TIMEOUT(player->isInitialized(), kLoadTimeoutMs);
        QVERIFY(player->failureCard()->isHidden());
    }

    void audioOnlyKeepsTheIndicatorAndTheControlsWork() {
        // Also on a machine without a sound device, which CI is.
        LogCapture log;
        VideoPlayerWidget* player = make(audioOnly_);
        QVERIFY(waitForPlayer(player));
        QTRY_VERIFY_WITH_TIMEOUT(player->duration() > 2s, kLoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), kLoadTimeoutMs);
        // The indicator stays for audio, since no video frame ever replaces it, even while
        // playing.
        QVERIFY(player->showsProgress());
        // The calls run back to back without waits; none may log a failed open and the seek bar
        // must stay within 0 and 1.
        player->_seekRelative(10);
        player->_onSeekBarChanged(0.5);
        player->toggleMute();
        player->togglePlayPause();
        QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying(), kLoadTimeoutMs);
        QVERIFY(player->showsProgress());
        QVERIFY(player->seekBarValue() >= 0 && player->seekBarValue() <= 1);
        QCOMPARE(openFailures(log), 0);
    }

    void sourceChangeShowsTheIndicatorUntilTheNewFrame() {
        VideoPlayerWidget* player = make(videos_->longClip().path);
        QVERIFY(waitForFrame(player));
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 500ms, kLoadTimeoutMs);
        player->setSrc(videos_->longClip().path);
        // Setting the same path opens nothing, so the player stays initialized.
        QVERIFY(player->isInitialized());  // the same text opens nothing
        player->setSrc(videos_->shortClip().path);
        // A different path shows the indicator at once, before any frame of the new clip.
        QVERIFY(player->showsProgress());
        QTRY_VERIFY_WITH_TIMEOUT(player->isInitialized(), kLoadTimeoutMs);
        // The short clip's duration of 2 to 3 s and a position below 1 s show the new clip started
        // from its beginning.
        QTRY_VERIFY_WITH_TIMEOUT(player->duration() > 2s && player->duration() < 3s,
                                 kLoadTimeoutMs);
        QVERIFY(player->position() < 1s);
    }
};

// QTEST_MAIN creates the application and runs the slots; the moc include is needed because this
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestVideoPlayerWidget)
#include "test_video_player_widget.moc"
