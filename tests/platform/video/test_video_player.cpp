/*
 * Exercises VideoPlayer against clips built by VideoFixtures. It covers opening local files and
 * loopback HTTP URLs, size, duration and position signals, seeking and screenshots, and which
 * protocols each player kind accepts. It also covers the end of playback, buffering, drawing into
 * VideoOutput, and disposal. Each test makes a player through makePlayer, awaits open() via
 * waitForFailure (an empty string counts as success), then polls with QTRY macros up to
 * kLoadTimeoutMs, since the engine reports state later on its own. Screenshots are decoded and
 * checked with momentShown to within one frame.
 */
#include <QtTest>

#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "platform/video/video_error.h"
#include "platform/video/video_output.h"
#include "platform/video/video_player.h"
#include "tests/support/loopback_file_server.h"
#include "tests/support/task_outcome.h"
#include "tests/support/video_fixtures.h"

using namespace std::chrono_literals;
using quovex::platform::VideoError;
using quovex::platform::VideoOutputOptions;
using quovex::platform::VideoPlayer;
using quovex::platform::VideoPlayerOptions;
using quovex::test::LoopbackFileServer;
using quovex::test::VideoClip;
using quovex::test::VideoFixtures;
using quovex::test::waitForFailure;
using std::chrono::milliseconds;

namespace {

// Upper bound, in milliseconds, for every polled wait: the QTRY macros and the deadline in
// screenshotShowing both use it.
constexpr int kLoadTimeoutMs = 8000;
// Length of one frame, used as the tolerance for positions and shown moments; integer division
// truncates it to whole milliseconds.
constexpr milliseconds kOneFrame(1000 / VideoFixtures::kFramesPerSecond);

enum class Kind { Viewer, Thumbnail };

// Thumbnail players start off the UI thread, as the thumbnail service makes them.
std::unique_ptr<VideoPlayer> makePlayer(Kind kind, bool withOutput = true) {
    // Only a thumbnail player with output goes through the asynchronous create(), with hardware
    // acceleration off. Every other case is constructed directly.
    if (kind == Kind::Thumbnail && withOutput) {
        return QCoro::waitFor(
            VideoPlayer::create(VideoPlayerOptions::forThumbnails(),
                                VideoOutputOptions{.hardwareAcceleration = false}));
    }
    // Viewer players use default options, not forViewer(); the two differ in which protocols they
    // take (see the protocol tests below).
    auto player = std::make_unique<VideoPlayer>(
        kind == Kind::Thumbnail ? VideoPlayerOptions::forThumbnails() : VideoPlayerOptions{});
    // With withOutput false the player has no attached output, which the "no output" screenshot
    // row relies on.
    if (withOutput) {
        player->attachOutput();
    }
    return player;
}

// Width, height and duration all start at zero for each new source, so a player counts as loaded
// only once all three are positive.
bool loaded(const VideoPlayer& player) {
    return player.width() > 0 && player.height() > 0 && player.duration() > 0ms;
}

// Screenshots until one shows the wanted moment (a seek lands a little later
// than it is asked for); the last picture otherwise.
QImage screenshotShowing(VideoPlayer& player, milliseconds moment, QByteArray* jpeg) {
    // Stays a null image if no screenshot arrives before the deadline.
    QImage picture;
    QDeadlineTimer deadline(kLoadTimeoutMs);
    while (!deadline.hasExpired()) {
        // nullopt means no frame yet; the loop retries instead of failing.
        const std::optional<QByteArray> bytes = QCoro::waitFor(player.screenshotJpeg());
        if (bytes) {
            *jpeg = *bytes;
            picture = QImage::fromData(*bytes, "JPEG");
            // Stops at the first picture within one frame of the wanted moment; otherwise it keeps
            // that picture and tries again.
            if (std::chrono::abs(VideoFixtures::momentShown(picture) - moment) <= kOneFrame) {
                break;
            }
        }
        // qWait runs the event loop, so the player's signals are delivered between attempts.
        QTest::qWait(30);
    }
    return picture;
}

}  // namespace

// Registers Kind with the meta-type system so it can be a QTest data column and be read by QFETCH.
Q_DECLARE_METATYPE(Kind)

class VideoPlayerTest : public QObject {
    Q_OBJECT
  private:
    // Made once in initTestCase and shared by every test.
    std::unique_ptr<VideoFixtures> fixtures_;
    // Any name other than "long" gives the short clip.
    const VideoClip& clip(const QString& name) const {
        return name == QLatin1String("long") ? fixtures_->longClip() : fixtures_->shortClip();
    }

  private slots:
    void initTestCase() {
        fixtures_ = std::make_unique<VideoFixtures>();
        // Aborts the whole test case, with the fixture's error text, when the clips could not be
        // built.
        QVERIFY2(fixtures_->isValid(), qPrintable(fixtures_->error()));
    }

    void openReportsDurationAndPictureSize_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("clip");
        QTest::newRow("viewer, 2.5 s") << Kind::Viewer << "short";
        QTest::newRow("viewer, 12 s with sound") << Kind::Viewer << "long";
        QTest::newRow("thumbnail, 2.5 s") << Kind::Thumbnail << "short";
        QTest::newRow("thumbnail, 12 s with sound") << Kind::Thumbnail << "long";
    }

    void openReportsDurationAndPictureSize() {
        QFETCH(Kind, kind);
        QFETCH(QString, clip);
        const VideoClip& video = this->clip(clip);
        auto player = makePlayer(kind);
        // The spies are attached before open(), so the first emitted values are recorded as well.
        QSignalSpy durations(player.get(), &VideoPlayer::durationChanged);
        QSignalSpy widths(player.get(), &VideoPlayer::widthChanged);
        QSignalSpy heights(player.get(), &VideoPlayer::heightChanged);
        QSignalSpy playing(player.get(), &VideoPlayer::playingChanged);

        // open() finishing without error does not mean the picture is known yet, hence the polled
        // wait next.
        QCOMPARE(waitForFailure(player->open(video.path)), QString());

        QTRY_VERIFY_WITH_TIMEOUT(loaded(*player), kLoadTimeoutMs);
        QCOMPARE(player->width(), video.size.width());
        QCOMPARE(player->height(), video.size.height());
        // The reported length may differ from the fixture's by up to two frames.
        QVERIFY(std::chrono::abs(player->duration() - video.duration) <= 2 * kOneFrame);
        // The last durationChanged value must equal the getter, so no stale value was emitted
        // after it.
        QCOMPARE(durations.last().at(0).value<milliseconds>(), player->duration());
        // Unknown first, then the picture's size.
        QCOMPARE(widths.first().at(0).toInt(), 0);
        QCOMPARE(widths.last().at(0).toInt(), video.size.width());
        QCOMPARE(heights.last().at(0).toInt(), video.size.height());
        // Opening starts playback.
        QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), kLoadTimeoutMs);
        QCOMPARE(playing.last().at(0).toBool(), true);
    }

    void widthIsReportedAnewForEachSource() {
        auto player = makePlayer(Kind::Viewer);
        QCOMPARE(waitForFailure(player->open(fixtures_->shortClip().path)), QString());
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*player), kLoadTimeoutMs);

        QSignalSpy widths(player.get(), &VideoPlayer::widthChanged);
        QSignalSpy durations(player.get(), &VideoPlayer::durationChanged);
        // The same clip again: same size and length, yet reported again, first
        // as unknown. (The new values may arrive before open() completes.)
        QCOMPARE(waitForFailure(player->open(fixtures_->shortClip().path)), QString());
        // Exactly two width signals for the reopen: the reset to 0, then the short clip's width.
        QTRY_COMPARE_WITH_TIMEOUT(widths.count(), 2, kLoadTimeoutMs);
        QCOMPARE(widths.at(0).at(0).toInt(), 0);
        QCOMPARE(widths.at(1).at(0).toInt(), 320);
        QTRY_VERIFY_WITH_TIMEOUT(player->duration() > 0ms, kLoadTimeoutMs);
        // Duration is reset to 0 before the new value, just as width is.
        QCOMPARE(durations.first().at(0).value<milliseconds>(), 0ms);

        // Then a clip of another size.
        QCOMPARE(waitForFailure(player->open(fixtures_->longClip().path)), QString());
        QTRY_COMPARE_WITH_TIMEOUT(player->width(), 480, kLoadTimeoutMs);
        // Index 2 is the reset for the third open, so the spy records 0, 320, 0 and finally 480.
        QCOMPARE(widths.at(2).at(0).toInt(), 0);
        QCOMPARE(widths.last().at(0).toInt(), 480);
    }

    void reopeningForgetsTheOldSourcesValues() {
        auto player = makePlayer(Kind::Viewer);
        QCOMPARE(waitForFailure(player->open(fixtures_->longClip().path)), QString());
        // Waits until the long clip is past 1500 ms, so any of its positions reported after the
        // switch would exceed the bound checked below.
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 1500ms, kLoadTimeoutMs);

        QSignalSpy positions(player.get(), &VideoPlayer::positionChanged);
        QSignalSpy durations(player.get(), &VideoPlayer::durationChanged);
        QCOMPARE(waitForFailure(player->open(fixtures_->shortClip().path)), QString());
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 300ms, kLoadTimeoutMs);

        // Nothing of the 12 s clip is reported after the switch.
        for (const QList<QVariant>& position : positions) {
            QVERIFY(position.at(0).value<milliseconds>() < 1500ms);
        }
        for (const QList<QVariant>& duration : durations) {
            QVERIFY(duration.at(0).value<milliseconds>() < 5000ms);
        }
        // Reopening first reports position 0.
        QCOMPARE(positions.first().at(0).value<milliseconds>(), 0ms);
    }

    void screenshotShowsTheFrameSeekedTo_data() {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<int>("seekMs");
        QTest::addColumn<bool>("withOutput");
        QTest::newRow("2.5 s at 250 ms") << "short" << 250 << true;
        QTest::newRow("2.5 s at 1000 ms") << "short" << 1000 << true;
        QTest::newRow("12 s at 1000 ms") << "long" << 1000 << true;
        QTest::newRow("12 s at 9 s") << "long" << 9000 << true;
        // Screenshots must work without an attached output too.
        QTest::newRow("no output, 2.5 s at 250 ms") << "short" << 250 << false;
    }

    void screenshotShowsTheFrameSeekedTo() {
        QFETCH(QString, clip);
        QFETCH(int, seekMs);
        QFETCH(bool, withOutput);
        const VideoClip& video = this->clip(clip);
        auto player = makePlayer(Kind::Thumbnail, withOutput);
        QCOMPARE(waitForFailure(player->open(video.path)), QString());
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*player), kLoadTimeoutMs);
        // Pausing before the seek keeps the picture on the sought moment instead of playing on.
        player->pause();
        player->seek(milliseconds(seekMs));

        QByteArray jpeg;
        const QImage picture = screenshotShowing(*player, milliseconds(seekMs), &jpeg);

        // Every JPEG stream starts with the FF D8 start-of-image marker followed by the next
        // marker's FF byte.
        QVERIFY(jpeg.startsWith("\xFF\xD8\xFF"));
        QCOMPARE(picture.size(), video.size);
        const milliseconds shown = VideoFixtures::momentShown(picture);
        QVERIFY2(std::chrono::abs(shown - milliseconds(seekMs)) <= kOneFrame,
                 qPrintable(QStringLiteral("shows %1 ms").arg(shown.count())));
        // Position is compared in 100 ms steps: for a 1000 ms seek, 1000 to 1099 ms pass, since
        // 1099 / 100 is 10.
        QTRY_COMPARE_WITH_TIMEOUT(player->position().count() / 100, seekMs / 100, kLoadTimeoutMs);
        // The pause is reported on its own time, maybe after the frame is shown.
        QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying(), kLoadTimeoutMs);
    }

    // The thumbnail takes one screenshot when the seek is reported landed:
    // that one picture must already show the moment, also for a seek asked
    // before playback of the file has begun (libmpv refuses it then).
    void seekCompletedMeansTheFrameIsShown_data() {
        QTest::addColumn<bool>("beforeLoading");
        QTest::newRow("asked once the file is loaded") << false;
        // In this row the seek is sent before loading completes, because the wait below is
        // skipped.
        QTest::newRow("asked right after open") << true;
    }

    void seekCompletedMeansTheFrameIsShown() {
        QFETCH(bool, beforeLoading);
        const VideoClip& video = fixtures_->longClip();
        auto player = makePlayer(Kind::Thumbnail);
        QSignalSpy landed(player.get(), &VideoPlayer::seekCompleted);
        QCOMPARE(waitForFailure(player->open(video.path)), QString());
        if (!beforeLoading) {
            QTRY_VERIFY_WITH_TIMEOUT(loaded(*player), kLoadTimeoutMs);
        }
        player->pause();
        player->seek(1000ms);
        // isSeeking is set as soon as seek() is called, before the engine answers.
        QVERIFY(player->isSeeking());

        // Exactly one seekCompleted, after which isSeeking must already be false.
        QTRY_COMPARE_WITH_TIMEOUT(landed.size(), 1, kLoadTimeoutMs);
        QVERIFY(!player->isSeeking());
        // A single screenshot with no retry, unlike screenshotShowing: the landed seek alone must
        // guarantee the frame.
        const std::optional<QByteArray> jpeg = QCoro::waitFor(player->screenshotJpeg());
        QVERIFY(jpeg.has_value());
        const milliseconds shown = VideoFixtures::momentShown(QImage::fromData(*jpeg, "JPEG"));
        QVERIFY2(std::chrono::abs(shown - 1000ms) <= kOneFrame,
                 qPrintable(QStringLiteral("shows %1 ms").arg(shown.count())));
    }

    void screenshotWithoutAFrameYieldsNothing() {
        auto player = makePlayer(Kind::Thumbnail);
        // Nothing was opened, so there is no frame to capture.
        QCOMPARE(QCoro::waitFor(player->screenshotJpeg()), std::nullopt);
    }

    void unplayableSourceReportsAnErrorAndNoPicture_data() {
        QTest::addColumn<QString>("which");
        QTest::newRow("not a video") << "text";
        QTest::newRow("missing path") << "missing";
        QTest::newRow("playlist of a playable clip") << "playlist";
    }

    void unplayableSourceReportsAnErrorAndNoPicture() {
        QFETCH(QString, which);
        // "text" uses the non-video file; the other two rows start from the missing path, and the
        // playlist row replaces it below.
        QString source =
            which == QLatin1String("text") ? fixtures_->notAVideo() : fixtures_->missingPath();
        // The directory lives until the test ends, so the playlist file exists while the player
        // reads it.
        QTemporaryDir dir;
        if (which == QLatin1String("playlist")) {
            source = dir.filePath("list.m3u");
            QFile list(source);
            QVERIFY(list.open(QIODevice::WriteOnly));
            // The playlist names a playable clip, yet the row still expects an error, so playlist
            // entries are not followed.
            list.write(fixtures_->shortClip().path.toUtf8() + "\n");
        }
        auto player = makePlayer(Kind::Thumbnail);
        QSignalSpy errors(player.get(), &VideoPlayer::errorOccurred);

        // open() itself succeeds; the failure comes later through errorOccurred.
        QCOMPARE(waitForFailure(player->open(source)), QString());

        QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, kLoadTimeoutMs);
        QVERIFY(!errors.first().at(0).toString().isEmpty());
        QCOMPARE(player->width(), 0);
        QCOMPARE(player->duration(), 0ms);
        // The player settles neither playing nor buffering after the error.
        QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying() && !player->isBuffering(), kLoadTimeoutMs);
        QCOMPARE(QCoro::waitFor(player->screenshotJpeg()), std::nullopt);
    }

    void playsAnHttpSourceFromLoopback_data() {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("thumbnail") << Kind::Thumbnail;
        QTest::newRow("viewer") << Kind::Viewer;
    }

    void playsAnHttpSourceFromLoopback() {
        QFETCH(Kind, kind);
        LoopbackFileServer server;
        QVERIFY(server.listen());
        server.addFile(QStringLiteral("clip.mp4"), fixtures_->longClip().path);
        auto player = makePlayer(kind);

        QCOMPARE(waitForFailure(player->open(server.urlFor(QStringLiteral("clip.mp4")).toString())),
                 QString());

        QTRY_VERIFY_WITH_TIMEOUT(loaded(*player), kLoadTimeoutMs);
        QCOMPARE(player->width(), 480);
        player->pause();
        player->seek(1000ms);
        QByteArray jpeg;
        const QImage picture = screenshotShowing(*player, 1000ms, &jpeg);
        // The served file is the long clip, so its size is expected here.
        QCOMPARE(picture.size(), QSize(480, 270));
        QVERIFY(std::chrono::abs(VideoFixtures::momentShown(picture) - 1000ms) <= kOneFrame);
        // Shows the picture was actually fetched through the loopback server.
        QVERIFY(server.requestCount() > 0);
    }

    void thumbnailPlayersRefuseOtherProtocols_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("scheme");
        QTest::newRow("ftp") << "ftp://127.0.0.1:1/clip.mp4"
                             << "ftp";
        QTest::newRow("rtsp") << "rtsp://127.0.0.1:1/stream"
                              << "rtsp";
        QTest::newRow("engine's own source") << "av://lavfi:testsrc"
                                             << "av";
        // The refusal message carries the scheme in lower case even when the source uses upper
        // case.
        QTest::newRow("upper-case scheme") << "UDP://127.0.0.1:1"
                                           << "udp";
    }

    void thumbnailPlayersRefuseOtherProtocols() {
        QFETCH(QString, source);
        QFETCH(QString, scheme);
        auto player = makePlayer(Kind::Thumbnail);
        QSignalSpy widths(player.get(), &VideoPlayer::widthChanged);
        // Refusal fails open()'s own task with "Protocol not allowed: " plus the scheme.
        QCOMPARE(waitForFailure(player->open(source)),
                 QStringLiteral("Protocol not allowed: ") + scheme);
        // Not even the reset to 0 is emitted, so nothing was loaded for the refused source.
        QCOMPARE(widths.count(), 0);
        QVERIFY(!player->isPlaying());
    }

    void thumbnailPlayersTakeFileLocations() {
        auto player = makePlayer(Kind::Thumbnail);
        QCOMPARE(waitForFailure(
                     player->open(QUrl::fromLocalFile(fixtures_->shortClip().path).toString())),
                 QString());
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*player), kLoadTimeoutMs);
    }

    void viewerPlayersLeaveProtocolsToTheEngine() {
        auto player = makePlayer(Kind::Viewer);
        // Default options take ftp; the error then comes from the engine, not from open().
        QSignalSpy errors(player.get(), &VideoPlayer::errorOccurred);
        // Taken, then failing inside the engine: nothing listens on port 1.
        QCOMPARE(waitForFailure(player->open(QStringLiteral("ftp://127.0.0.1:1/clip.mp4"))),
                 QString());
        QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, kLoadTimeoutMs);
    }

    void viewerPlayersRefuseTheEnginesOwnProtocols_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("scheme");
        QTest::newRow("file descriptor") << "fd://0"
                                         << "fd";
        QTest::newRow("edit list") << "edl://%5%/etc/passwd"
                                   << "edl";
        QTest::newRow("lavf wrapper") << "lavf://file:/etc/passwd"
                                      << "lavf";
        QTest::newRow("engine's own source") << "av://lavfi:testsrc"
                                             << "av";
        QTest::newRow("ftp") << "FTP://127.0.0.1:1/clip.mp4"
                             << "ftp";
    }

    void viewerPlayersRefuseTheEnginesOwnProtocols() {
        QFETCH(QString, source);
        QFETCH(QString, scheme);
        // forViewer() options refuse these schemes, ftp included, which the default options used
        // by makePlayer take.
        VideoPlayer player(VideoPlayerOptions::forViewer());
        player.attachOutput();
        QSignalSpy widths(&player, &VideoPlayer::widthChanged);
        // As with thumbnails, the scheme is reported in lower case.
        QCOMPARE(waitForFailure(player.open(source)),
                 QStringLiteral("Protocol not allowed: ") + scheme);
        QCOMPARE(widths.count(), 0);
    }

    void viewerPlayersPlayFilesAndWebLocations_data() {
        QTest::addColumn<bool>("http");
        QTest::newRow("file URL") << false;
        QTest::newRow("loopback http") << true;
    }

    void viewerPlayersPlayFilesAndWebLocations() {
        QFETCH(bool, http);
        LoopbackFileServer server;
        QVERIFY(server.listen());
        server.addFile(QStringLiteral("clip.mp4"), fixtures_->shortClip().path);
        VideoPlayer player(VideoPlayerOptions::forViewer());
        player.attachOutput();
        const QString source = http ? server.urlFor(QStringLiteral("clip.mp4")).toString()
                                    : QUrl::fromLocalFile(fixtures_->shortClip().path).toString();
        QCOMPARE(waitForFailure(player.open(source)), QString());
        QTRY_VERIFY_WITH_TIMEOUT(loaded(player), kLoadTimeoutMs);
    }

    void liveCountFollowsMakingAndDisposing() {
        // Checked relative to the starting count, so only changes made here matter.
        const int before = VideoPlayer::liveCount();
        auto first = makePlayer(Kind::Viewer);
        auto second = makePlayer(Kind::Thumbnail);
        QCOMPARE(VideoPlayer::liveCount(), before + 2);
        // A second dispose must not decrement again; a disposed player stops counting although its
        // object still exists.
        first->dispose();
        first->dispose();
        QCOMPARE(VideoPlayer::liveCount(), before + 1);
        // Destroying a player that was never disposed also takes it off the count.
        second.reset();
        QCOMPARE(VideoPlayer::liveCount(), before);
    }

    void playPauseToggleAndVolume() {
        auto player = makePlayer(Kind::Viewer);
        QSignalSpy playing(player.get(), &VideoPlayer::playingChanged);
        QSignalSpy volumes(player.get(), &VideoPlayer::volumeChanged);
        QSignalSpy positions(player.get(), &VideoPlayer::positionChanged);
        QCOMPARE(waitForFailure(player->open(fixtures_->longClip().path)), QString());
        QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), kLoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 200ms, kLoadTimeoutMs);
        // At least two position updates arrive during playback.
        QVERIFY(positions.count() >= 2);

        player->pause();
        QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying(), kLoadTimeoutMs);
        QCOMPARE(playing.last().at(0).toBool(), false);
        // From paused, toggling resumes; the next toggle pauses again.
        player->togglePlayPause();
        QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), kLoadTimeoutMs);
        player->togglePlayPause();
        QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying(), kLoadTimeoutMs);
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), kLoadTimeoutMs);

        // The new volume is reported later, so the getter is polled, and volumeChanged carries it
        // as a double.
        player->setVolume(40);
        QTRY_COMPARE_WITH_TIMEOUT(player->volume(), 40.0, kLoadTimeoutMs);
        QCOMPARE(volumes.last().at(0).toDouble(), 40.0);
        player->setVolume(0);
        QTRY_COMPARE_WITH_TIMEOUT(player->volume(), 0.0, kLoadTimeoutMs);
    }

    // At its end a source stays on its last frame: the position reads the
    // whole length, play starts it again from 0 and seeks land.
    void theEndKeepsTheLastFrameAndPlaysAgain() {
        const VideoClip& video = fixtures_->shortClip();
        auto player = makePlayer(Kind::Viewer);
        QSignalSpy errors(player.get(), &VideoPlayer::errorOccurred);
        QCOMPARE(waitForFailure(player->open(video.path)), QString());
        QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), kLoadTimeoutMs);
        // Reaching the end first sets isAtEnd, then playback stops.
        QTRY_VERIFY_WITH_TIMEOUT(player->isAtEnd(), kLoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying(), kLoadTimeoutMs);
        const milliseconds length = player->duration();
        QVERIFY(std::chrono::abs(length - video.duration) <= kOneFrame);
        // At the end the position reads the whole length.
        QTRY_COMPARE_WITH_TIMEOUT(player->position(), length, kLoadTimeoutMs);
        QByteArray jpeg;
        // The last frame starts one frame before the end, so the screenshot is matched against
        // length minus one frame, within strictly less than one frame.
        const milliseconds lastFrame = length - kOneFrame;
        QVERIFY(std::chrono::abs(
                    VideoFixtures::momentShown(screenshotShowing(*player, lastFrame, &jpeg)) -
                    lastFrame) < kOneFrame);

        // Toggling at the end restarts from the beginning, hence a position under 1 s.
        player->togglePlayPause();
        QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), kLoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(player->position() < 1s, kLoadTimeoutMs);
        QVERIFY(!player->isAtEnd());
        // Plays through again and stops at the end once more.
        QTRY_VERIFY_WITH_TIMEOUT(player->isAtEnd() && !player->isPlaying(), kLoadTimeoutMs);

        QSignalSpy landed(player.get(), &VideoPlayer::seekCompleted);
        // A seek from the end state clears isAtEnd and lands mid-clip without starting playback.
        player->seek(length / 2);
        QTRY_COMPARE_WITH_TIMEOUT(landed.size(), 1, kLoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!player->isAtEnd(), kLoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(std::chrono::abs(player->position() - length / 2) <= kOneFrame,
                                 kLoadTimeoutMs);
        QVERIFY(std::chrono::abs(
                    VideoFixtures::momentShown(screenshotShowing(*player, length / 2, &jpeg)) -
                    length / 2) <= kOneFrame);
        QVERIFY(!player->isPlaying());

        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), kLoadTimeoutMs);
        // Play resumes from the sought point, not from 0.
        QVERIFY(player->position() >= length / 2 - kOneFrame);
        // None of these steps reported an error.
        QCOMPARE(errors.count(), 0);
    }

    void bufferingWhileOpeningOnly() {
        auto player = makePlayer(Kind::Viewer);
        QSignalSpy buffering(player.get(), &VideoPlayer::bufferingChanged);
        QCOMPARE(waitForFailure(player->open(fixtures_->shortClip().path)), QString());
        // Checked right after open() with no polling: buffering must already have been reported
        // true by then.
        QVERIFY(buffering.count() >= 1);
        QCOMPARE(buffering.first().at(0).toBool(), true);
        QTRY_VERIFY_WITH_TIMEOUT(!player->isBuffering(), kLoadTimeoutMs);
        QCOMPARE(buffering.last().at(0).toBool(), false);
    }

    void outputDrawsFramesAtTheVideoSize() {
        auto player = makePlayer(Kind::Viewer);
        QSignalSpy frames(player->output(), &quovex::platform::VideoOutput::frameChanged);
        QCOMPARE(waitForFailure(player->open(fixtures_->shortClip().path)), QString());
        // With no target size set, frames come at the source picture's size.
        QTRY_COMPARE_WITH_TIMEOUT(player->output()->frame().size(), QSize(320, 240),
                                  kLoadTimeoutMs);
        // A frame handed out stays as it was while later frames arrive.
        const QImage kept = player->output()->frame().copy();
        const QImage held = player->output()->frame();
        const int before = frames.count();
        // More than three new frames give a reused buffer time to show.
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > before + 3, kLoadTimeoutMs);
        QCOMPARE(held, kept);
        QVERIFY(VideoFixtures::frameNumberShown(player->output()->frame()) >= 0);

        // Setting a target size rescales later frames to it.
        player->output()->setTargetSize(QSize(64, 64));
        QTRY_COMPARE_WITH_TIMEOUT(player->output()->frame().size(), QSize(64, 64), kLoadTimeoutMs);
        // The output is already attached, so a second attach throws VideoError.
        QVERIFY_THROWS_EXCEPTION(VideoError, player->attachOutput());
    }

    void disposeDuringOpenIsSafe_data() {
        QTest::addColumn<QString>("source");
        QTest::newRow("local file") << "short";
        QTest::newRow("http") << "http";
    }

    void disposeDuringOpenIsSafe() {
        QFETCH(QString, source);
        LoopbackFileServer server;
        QVERIFY(server.listen());
        server.addFile(QStringLiteral("clip.mp4"), fixtures_->shortClip().path);
        const QString location = source == QLatin1String("http")
                                     ? server.urlFor(QStringLiteral("clip.mp4")).toString()
                                     : fixtures_->shortClip().path;
        auto player = makePlayer(Kind::Viewer);
        QSignalSpy widths(player.get(), &VideoPlayer::widthChanged);
        QSignalSpy positions(player.get(), &VideoPlayer::positionChanged);
        QSignalSpy errors(player.get(), &VideoPlayer::errorOccurred);

        // open() is started but not awaited, so dispose() runs while it is pending.
        QCoro::Task<void> opening = player->open(location);
        player->dispose();
        QVERIFY(player->isDisposed());
        // The pending open fails with the dispose message.
        QCOMPARE(waitForFailure(std::move(opening)),
                 QStringLiteral("The video player was disposed"));

        // Width signals emitted before dispose are allowed; none may follow during the 300 ms
        // wait.
        const qsizetype widthsAfterDispose = widths.count();
        QTest::qWait(300);
        QCOMPARE(widths.count(), widthsAfterDispose);
        QCOMPARE(positions.count(), 0);
        QCOMPARE(errors.count(), 0);
        // A second dispose and then destruction must both go through without error.
        player->dispose();
        player.reset();
    }

    void everyOperationAfterDisposeIsHarmless() {
        auto player = makePlayer(Kind::Viewer);
        QCOMPARE(waitForFailure(player->open(fixtures_->shortClip().path)), QString());
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*player), kLoadTimeoutMs);
        // A screenshot already pending when dispose() runs resolves to nullopt.
        QCoro::Task<std::optional<QByteArray>> shot = player->screenshotJpeg();
        player->dispose();
        QCOMPARE(QCoro::waitFor(shot), std::nullopt);
        // Dispose detaches the output.
        QVERIFY(!player->output()->isAttached());

        // After dispose, control calls do nothing visible; only open() fails and attachOutput()
        // throws.
        player->play();
        player->pause();
        player->togglePlayPause();
        player->seek(500ms);
        player->setVolume(10);
        QCOMPARE(waitForFailure(player->open(fixtures_->shortClip().path)),
                 QStringLiteral("The video player was disposed"));
        QCOMPARE(QCoro::waitFor(player->screenshotJpeg()), std::nullopt);
        QVERIFY_THROWS_EXCEPTION(VideoError, player->attachOutput());
        player->dispose();
    }

    void playerMayBeDeletedFromItsOwnNotification() {
        auto player = makePlayer(Kind::Viewer);
        // QPointer turns null when the object is destroyed, which shows player.reset() ran.
        QPointer<VideoPlayer> watched(player.get());
        // Captures player by reference and resets it inside positionChanged, deleting the sender
        // during its own notification.
        connect(player.get(), &VideoPlayer::positionChanged, this, [&](milliseconds position) {
            if (position > 100ms) {
                player.reset();
            }
        });
        QCOMPARE(waitForFailure(player->open(fixtures_->shortClip().path)), QString());
        QTRY_VERIFY_WITH_TIMEOUT(watched.isNull(), kLoadTimeoutMs);
        // Keeps the event loop running, so events still queued for the deleted player are
        // processed within this test.
        QTest::qWait(100);
    }
};

QTEST_GUILESS_MAIN(VideoPlayerTest)
#include "test_video_player.moc"
