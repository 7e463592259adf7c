/*
 * Tests how a VideoSurface widget shows the frames of a VideoPlayer through the VideoOutput the
 * player attaches: the picture is fitted inside the widget with black around it, new frames
 * repaint only the picture, a resize re-renders a paused frame, and the surface survives its
 * player. Each test builds the player, output and surface, shows the widget and waits until it is
 * exposed before any clip is opened. The shared clip fixtures are built once in initTestCase.
 * Results are checked by grabbing the widget as an image and sampling pixels, with every wait
 * bounded by kTimeoutMs.
 */
#include <QtTest>

#include <chrono>

#include <qcoro/qcorotask.h>

#include "platform/video/video_output.h"
#include "platform/video/video_player.h"
#include "platform/video/video_surface.h"
#include "tests/support/task_outcome.h"
#include "tests/support/video_fixtures.h"

using namespace std::chrono_literals;
using quovex::platform::VideoOutput;
using quovex::platform::VideoPlayer;
using quovex::platform::VideoSurface;
using quovex::test::VideoFixtures;
using quovex::test::waitForFailure;

namespace {

constexpr int kTimeoutMs = 8000;

bool isBlack(QRgb pixel) {
    // Any pixel with a gray level under 20 of 255 counts as black, so the test does not need an
    // exact zero.
    return qGray(pixel) < 20;
}

// The rectangles of the paint events a widget receives.
class PaintRecorder : public QObject {
  public:
    QList<QRect> painted;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // Only the rectangle is kept, so the test can later check which area each repaint
            // covered.
            painted.append(static_cast<QPaintEvent*>(event)->rect());
        }
        // Returning false passes the event on, so the widget still paints normally while it is
        // being watched.
        return false;
    }
};

}  // namespace

class VideoSurfaceTest : public QObject {
    Q_OBJECT
  private:
    std::unique_ptr<VideoFixtures> fixtures_;

    // A paused player showing the 2.5 s clip at 1 s.
    void showClipAtOneSecond(VideoPlayer& player) {
        // An empty failure text means the open succeeded.
        QCOMPARE(waitForFailure(player.open(fixtures_->shortClip().path)), QString());
        // A non-zero width means the clip has started decoding, so the pause and seek act on an
        // open stream.
        QTRY_VERIFY_WITH_TIMEOUT(player.width() > 0, kTimeoutMs);
        player.pause();
        // The tests that call this expect frame 25 of the clip to be shown after this seek.
        player.seek(1000ms);
    }

  private slots:
    void initTestCase() {
        fixtures_ = std::make_unique<VideoFixtures>();
        QVERIFY2(fixtures_->isValid(), qPrintable(fixtures_->error()));
    }

    void showsTheFrameFittedWithBlackAround() {
        VideoPlayer player;
        VideoSurface surface(player.attachOutput());
        surface.resize(400, 200);
        surface.show();
        QVERIFY(QTest::qWaitForWindowExposed(&surface));
        showClipAtOneSecond(player);

        // 320 x 240 fitted into 400 x 200 is 267 x 200, centred.
        const QRect picture(67, 0, 267, 200);
        QImage shown;
        // The comma expression keeps the latest grab in shown while it waits for the picture area
        // to show frame 25. Scaling 240 to 200 gives a width of 320 × 200 / 240 ≈ 267, and the
        // margin is (400 − 267) / 2 ≈ 67.
        QTRY_VERIFY_WITH_TIMEOUT((shown = surface.grab().toImage(),
                                  VideoFixtures::frameNumberShown(shown.copy(picture)) == 25),
                                 kTimeoutMs);
        // The output renders at the widget's size, not at the clip's 320 × 240.
        QCOMPARE(player.output()->frame().size(), QSize(400, 200));
        // x = 10 and x = 390 lie outside the picture's span of 67 to 334, so both must be black.
        QVERIFY(isBlack(shown.pixel(10, 100)));
        QVERIFY(isBlack(shown.pixel(390, 100)));
    }

    // The black around the picture never changes: new frames leave it alone.
    void framesRepaintOnlyThePicture() {
        VideoPlayer player;
        VideoOutput* output = player.attachOutput();
        VideoSurface surface(output);
        surface.resize(400, 200);
        surface.show();
        QVERIFY(QTest::qWaitForWindowExposed(&surface));
        QCOMPARE(waitForFailure(player.open(fixtures_->longClip().path)), QString());
        QTRY_COMPARE_WITH_TIMEOUT(output->frame().size(), QSize(400, 200), kTimeoutMs);
        // 480 x 270 fitted into 400 x 200 is 356 x 200, centred.
        QTRY_COMPARE_WITH_TIMEOUT(surface.pictureRect(), QRect(22, 0, 356, 200), kTimeoutMs);
        // Paints are recorded only once playback is running and frames are arriving, so the first
        // full paint of the window is not counted.
        QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying(), kTimeoutMs);
        QSignalSpy frames(output, &VideoOutput::frameChanged);
        QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 2, kTimeoutMs);
        PaintRecorder recorder;
        surface.installEventFilter(&recorder);
        // Only frames that arrive after the recorder is installed count towards the ten being
        // waited for.
        frames.clear();
        QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 10 && recorder.painted.size() >= 5, kTimeoutMs);
        for (const QRect& painted : recorder.painted) {
            // Every repaint must cover exactly the picture, 22 to 378 across, and never the black
            // bands.
            QCOMPARE(painted, surface.pictureRect());
        }
        const QImage shown = surface.grab().toImage();
        // x = 5 and x = 395 fall in the side bands outside 22 to 378.
        QVERIFY(isBlack(shown.pixel(5, 100)));
        QVERIFY(isBlack(shown.pixel(395, 100)));
    }

    void resizingRedrawsAPausedVideoAtTheNewSize() {
        VideoPlayer player;
        VideoOutput* output = player.attachOutput();
        VideoSurface surface(output);
        surface.resize(320, 240);
        surface.show();
        QVERIFY(QTest::qWaitForWindowExposed(&surface));
        showClipAtOneSecond(player);
        QTRY_COMPARE_WITH_TIMEOUT(VideoFixtures::frameNumberShown(output->frame()), 25, kTimeoutMs);

        surface.resize(160, 120);
        // Resizing the paused surface makes the output render the same frame again at 160 × 120.
        QTRY_COMPARE_WITH_TIMEOUT(output->frame().size(), QSize(160, 120), kTimeoutMs);
        QCOMPARE(VideoFixtures::frameNumberShown(output->frame()), 25);
        // The re-render must not resume playback.
        QVERIFY(!player.isPlaying());
    }

    void outlivesItsPlayer() {
        auto player = std::make_unique<VideoPlayer>();
        VideoSurface surface(player->attachOutput());
        surface.resize(100, 100);
        surface.show();
        QVERIFY(QTest::qWaitForWindowExposed(&surface));
        player->dispose();
        // After dispose, a resize still paints, and it paints black.
        surface.resize(120, 120);
        QVERIFY(isBlack(surface.grab().toImage().pixel(60, 60)));
        player.reset();
        // Destroying the player leaves the surface with no output, and it goes on painting black.
        QCOMPARE(surface.output(), nullptr);
        QVERIFY(isBlack(surface.grab().toImage().pixel(60, 60)));
    }
};

QTEST_MAIN(VideoSurfaceTest)
#include "test_video_surface.moc"
