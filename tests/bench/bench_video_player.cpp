// The media viewer beside the bare video layer: Space to the first painted
// frame, the next video on the viewer's player, the frames a full-HD clip
// shows, and Right to a picture decoded beforehand beside a plain repaint.
//
// The frames-shown rows run at the pixel ratio of the run; for ratio 2:
//   QT_SCALE_FACTOR=2 build/tests/bench_video_player --benchmark_filter=FramesShown
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <clocale>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "app/models/media_item.h"
#include "app/views/common/network_image.h"
#include "app/views/common/window_overlay.h"
#include "app/views/media/image_viewer.h"
#include "app/views/media/video_player.h"
#include "platform/async/event_loop.h"
#include "platform/log/debug_log.h"
#include "platform/state/state.h"
#include "platform/video/video_output.h"
#include "platform/video/video_player.h"
#include "platform/video/video_surface.h"
#include "tests/bench/stall_meter.h"
#include "tests/support/await_task.h"
#include "tests/support/loopback_file_server.h"
#include "tests/support/video_fixtures.h"

using namespace quovex::app;
using namespace std::chrono_literals;
using quovex::platform::VideoOutput;
using quovex::platform::VideoPlayer;
using quovex::platform::VideoSurface;
using quovex::test::LoopbackFileServer;
using quovex::test::VideoFixtures;

namespace {

// Every waitFor gives up after 20 s; callers treat a false result as a failed row and skip it, and
// the teardown waits use the same limit.
constexpr int kLimitMs = 20000;
// The viewer's window and the bare layer's window share this size, so both paths paint surfaces of
// the same area.
const QSize kWindow(1400, 900);

// Filled once by main before any benchmark runs and then only read by the rows; the paths point
// into the work directory.
struct Environment {
    std::unique_ptr<VideoFixtures> fixtures;
    std::unique_ptr<QTemporaryDir> work;
    // The server answers on a thread of its own: a UI thread that waited for
    // the network would otherwise wait for itself.
    QThread serverThread;
    // Moved to serverThread in main; the server is created as its child inside a blocking call, so
    // the server's object lives on that thread.
    QObject serverContext;
    // Created and deleted on the server thread through blocking queued calls in main.
    LoopbackFileServer* server = nullptr;
    // The 1920x1080, 30 fps, 10 s clip used by the frames-shown rows.
    QString hd;
    // A coloured test pattern (no black frame), and a plain red clip.
    QString pattern;
    QString red;
    // Two solid still pictures, 3000x2000 and 1500x3000, for the picture-switching rows.
    QString wide;
    QString tall;
};

// A function-local static: built on first call and destroyed after main returns, so the server
// thread is quit and joined in main before this object goes away.
Environment& environment() {
    static Environment env;
    return env;
}

// A nonzero argument gives the loopback URL of the same pattern file, so the http rows 0 and 1
// play identical content from disk and over the network.
QString sourceFor(int http) {
    Environment& env = environment();
    return http ? env.server->urlFor(QStringLiteral("pattern.mp4")).toString() : env.pattern;
}

// The location doubles as the thumbnail path, and the name repeats the id.
MediaItem itemFor(const QString& id, const QString& type, const QString& location) {
    return MediaItem(MediaItem::Fields{.id = id,
                                       .name = id,
                                       .type = type,
                                       .thumbColor = QColor(0x30, 0x30, 0x40),
                                       .thumbnailPath = location,
                                       .location = location});
}

// Whether `frame` shows the pattern clip: anything but the black the output
// draws before the first decoded frame.
bool showsPattern(const QImage& frame) {
    if (frame.isNull()) {
        return false;
    }
    // Samples a 7x7 grid at the inner eighths, skipping the edges; for a 480x270 frame x runs
    // 60..420 and y 33..236. One sample with grey above 40 is enough to count as not black.
    for (int y = 1; y < 8; ++y) {
        for (int x = 1; x < 8; ++x) {
            if (qGray(frame.pixel(x * frame.width() / 8, y * frame.height() / 8)) > 40) {
                return true;
            }
        }
    }
    return false;
}

// Whether `frame` shows the red clip.
bool showsRed(const QImage& frame) {
    if (frame.isNull()) {
        return false;
    }
    // Only the centre pixel is checked; the thresholds accept a red that is not exactly pure after
    // encoding and decoding.
    const QColor centre = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    return centre.red() > 150 && centre.green() < 90 && centre.blue() < 90;
}

// Notes the moment a surface starts painting a frame of the current source.
class PaintWatch : public QObject {
  public:
    // Which frames count.
    std::function<bool(const QImage&)> counts = showsPattern;
    // Set once, on the first counted paint, to the nanoseconds since clock started; the rows
    // report it as the iteration time.
    std::optional<qint64> paintedAtNs;
    // Dereferenced without a check on every counted paint, so it must point at a started timer
    // before the filter is installed.
    QElapsedTimer* clock = nullptr;
    // Counts distinct frames by cache key, so repaints of the same image add nothing.
    int framesPainted = 0;
    qint64 lastFrameKey = 0;

  protected:
    // Casts every watched object to VideoSurface, so the filter may only be installed on surfaces.
    // The filter sees the paint before the surface handles it, and returning false lets the paint
    // go ahead.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* surface = static_cast<VideoSurface*>(watched);
            const QImage frame = surface->output() ? surface->output()->frame() : QImage();
            if (counts(frame)) {
                if (!paintedAtNs) {
                    paintedAtNs = clock->nsecsElapsed();
                }
                if (frame.cacheKey() != lastFrameKey) {
                    lastFrameKey = frame.cacheKey();
                    ++framesPainted;
                }
            }
        }
        return false;
    }
};

bool waitFor(const std::function<bool()>& condition) {
    return quovex::test::waitUntil(condition, std::chrono::milliseconds(kLimitMs));
}

// Opens the viewer inside a shown window of kWindow size; the surface it plays on appears later,
// so callers poll surface().
struct OpenViewer {
    std::unique_ptr<quovex::platform::state::ProviderContainer> container =
        std::make_unique<quovex::platform::state::ProviderContainer>();
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ImageViewerOverlay* viewer = nullptr;

    OpenViewer(const MediaItem& initial, const QList<MediaItem>& items) {
        window->resize(kWindow);
        window->show();
        showImageViewerAsync(*container, window.get(), initial, items, {});
        viewer = window->findChild<ImageViewerOverlay*>();
    }
    // The window is destroyed first and the pending events are run so the player's teardown is
    // carried out, then the wait for zero live players keeps one iteration's player from
    // overlapping the next.
    ~OpenViewer() {
        window.reset();
        quovex::platform::processPendingEvents();
        waitFor([] { return VideoPlayer::liveCount() == 0; });
    }

    // Any missing link (viewer, player widget or surface) gives null, which the polling lambdas
    // keep retrying.
    VideoSurface* surface() const {
        VideoPlayerWidget* player = viewer ? viewer->videoPlayer() : nullptr;
        return player ? player->findChild<VideoSurface*>() : nullptr;
    }
};

// The bare layer: a player with its output, a surface over a window of the viewer's size.
struct BareLayer {
    QWidget window;
    // Created synchronously by waiting on the coroutine; the surface below is initialised after it
    // because members start in declaration order.
    std::unique_ptr<VideoPlayer> player = QCoro::waitFor(VideoPlayer::create());
    // Parented to the window, so it is deleted with the window after the destructor body.
    VideoSurface* surface = new VideoSurface(player->output(), &window);

    BareLayer() {
        window.resize(kWindow);
        window.show();
        surface->setGeometry(window.rect());
        surface->show();
    }
    // The player is released explicitly and its teardown awaited before the window and surface go.
    ~BareLayer() {
        player.reset();
        waitFor([] { return VideoPlayer::liveCount() == 0; });
    }
};

// Space on a video tile to the first painted frame, the warm-up included.
void BM_ViewerFirstFrame(benchmark::State& state) {
    const MediaItem clip =
        itemFor(QStringLiteral("clip"), QStringLiteral("mp4"), sourceFor(int(state.range(0))));
    for (auto _ : state) {
        QElapsedTimer clock;
        PaintWatch watch;
        watch.clock = &clock;
        clock.start();
        // The clock already runs, so the viewer's construction and warm-up fall inside the
        // measured time.
        OpenViewer open(clip, {clip});
        const bool shown = waitFor([&] {
            // The "watched" property marks the surface so the filter is installed once, although
            // the lambda is polled many times.
            if (VideoSurface* surface = open.surface();
                surface && !surface->property("watched").toBool()) {
                surface->setProperty("watched", true);
                surface->installEventFilter(&watch);
            }
            return watch.paintedAtNs.has_value();
        });
        if (!shown) {
            state.SkipWithError("no frame painted");
            return;
        }
        // Manual time is the first paint alone; the wait's remainder and the viewer's teardown are
        // not counted.
        state.SetIterationTime(double(*watch.paintedAtNs) / 1e9);
    }
}
BENCHMARK(BM_ViewerFirstFrame)
    ->ArgName("http")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

// The bare layer: a player with its output, a surface, the same file opened.
void BM_BareLayerFirstFrame(benchmark::State& state) {
    const QString source = sourceFor(int(state.range(0)));
    for (auto _ : state) {
        QElapsedTimer clock;
        PaintWatch watch;
        watch.clock = &clock;
        clock.start();
        // Started after the clock, so VideoPlayer::create is part of the measurement, matching the
        // viewer row.
        BareLayer bare;
        bare.surface->installEventFilter(&watch);
        bare.player->open(source);
        if (!waitFor([&] { return watch.paintedAtNs.has_value(); })) {
            state.SkipWithError("no frame painted");
            return;
        }
        state.SetIterationTime(double(*watch.paintedAtNs) / 1e9);
    }
}
BENCHMARK(BM_BareLayerFirstFrame)
    ->ArgName("http")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

// Right from a playing video to the next one, on the viewer's one player.
void BM_ViewerNextVideo(benchmark::State& state) {
    Environment& env = environment();
    const QList<MediaItem> clips{itemFor(QStringLiteral("a"), QStringLiteral("mp4"), env.pattern),
                                 itemFor(QStringLiteral("b"), QStringLiteral("mp4"), env.red)};
    for (auto _ : state) {
        OpenViewer open(clips[0], clips);
        // The first clip must be playing before the switch, or the measurement would include the
        // first open too.
        if (!waitFor([&] {
                return open.viewer->videoPlayer() && open.viewer->videoPlayer()->isInitialized();
            })) {
            state.SkipWithError("the first video never showed");
            return;
        }
        // Both rows leave the first video playing a while before the next.
        QTest::qWait(300);
        QElapsedTimer clock;
        PaintWatch watch;
        watch.clock = &clock;
        // Pattern frames of the first clip keep painting after Right; only red frames of the
        // second clip count.
        watch.counts = showsRed;
        open.surface()->installEventFilter(&watch);
        // The clock starts just before the key, so only the switch is timed.
        clock.start();
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(open.viewer, &right);
        if (!waitFor([&] { return watch.paintedAtNs.has_value(); })) {
            state.SkipWithError("the next video never showed");
            return;
        }
        state.SetIterationTime(double(*watch.paintedAtNs) / 1e9);
    }
}
BENCHMARK(BM_ViewerNextVideo)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

// A second open on a bare player that already played a video.
void BM_BareLayerSecondOpen(benchmark::State& state) {
    Environment& env = environment();
    for (auto _ : state) {
        BareLayer bare;
        bare.player->open(env.pattern);
        // Polls the output's frame directly rather than paints, since only the second open is
        // timed.
        if (!waitFor([&] { return showsPattern(bare.player->output()->frame()); })) {
            state.SkipWithError("the first video never showed");
            return;
        }
        QTest::qWait(300);
        QElapsedTimer clock;
        PaintWatch watch;
        watch.clock = &clock;
        watch.counts = showsRed;
        bare.surface->installEventFilter(&watch);
        clock.start();
        // The same player object opens the second file, mirroring the viewer's single player.
        bare.player->open(env.red);
        if (!waitFor([&] { return watch.paintedAtNs.has_value(); })) {
            state.SkipWithError("the second video never showed");
            return;
        }
        state.SetIterationTime(double(*watch.paintedAtNs) / 1e9);
    }
}
BENCHMARK(BM_BareLayerSecondOpen)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

// Threads that keep cores busy while they live, as other programs of a loaded machine do.
class BusyLoops {
  public:
    // Each thread spins on the flag and keeps one core busy; relaxed loads suffice as the flag
    // carries no other data.
    explicit BusyLoops(int count) {
        for (int i = 0; i < count; ++i) {
            threads_.emplace_back([this] {
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    // Stopping and joining here ends every thread before the flag and the vector they use are
    // destroyed.
    ~BusyLoops() {
        stop_ = true;
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// Matches the r=30 of the hd clip made in main; dividing by it makes 1.0 mean every clip frame was
// shown.
constexpr int kClipRate = 30;
constexpr auto kMeasured = 3s;

// Distinct frames a surface paints while `kMeasured` passes, over the clip's rate.
double framesShownBy(VideoSurface* surface) {
    QElapsedTimer clock;
    PaintWatch watch;
    watch.clock = &clock;
    surface->installEventFilter(&watch);
    clock.start();
    QTest::qWait(int(std::chrono::milliseconds(kMeasured).count()));
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    // Removed before watch goes out of scope, so the surface never calls a destroyed filter.
    surface->removeEventFilter(&watch);
    return double(watch.framesPainted) / seconds / kClipRate;
}

// The viewer playing the 1080p30 clip, the pointer resting over the player
// (bar shown) or gone from it (bar hidden once its timer has run out).
std::optional<double> viewerFramesShown(bool barShown) {
    const MediaItem clip = itemFor(QStringLiteral("hd"), QStringLiteral("mp4"), environment().hd);
    OpenViewer open(clip, {clip});
    VideoPlayerWidget* player = nullptr;
    // Playing, initialised and a surface present: only then are paints of the clip's frames worth
    // counting.
    if (!waitFor([&] {
            player = open.viewer->videoPlayer();
            return player && player->isPlaying() && player->isInitialized() && open.surface();
        })) {
        return std::nullopt;
    }
    if (barShown) {
        // The point is the centre of the 1400 x 900 window; a second then lets the bar appear
        // before counting.
        QEnterEvent enter(QPointF(700, 450), QPointF(700, 450), QPointF(700, 450));
        QApplication::sendEvent(player, &enter);
        QTest::qWait(1000);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(player, &leave);
        if (!waitFor([&] { return !player->controlsShown(); })) {
            return std::nullopt;
        }
        // Past the fade.
        QTest::qWait(500);
    }
    return framesShownBy(open.surface());
}

// The bare layer playing the same clip.
std::optional<double> bareFramesShown() {
    // Waits for a decoded frame and then a second, like the viewer's settling, before the same 3 s
    // count.
    BareLayer bare;
    bare.player->open(environment().hd);
    if (!waitFor(
            [&] { return bare.player->isPlaying() && !bare.player->output()->frame().isNull(); })) {
        return std::nullopt;
    }
    QTest::qWait(1000);
    return framesShownBy(bare.surface);
}

// Frames the viewer shows of a 1080p30 clip in the 1400 x 900 window beside
// the bare video layer, round by round in the same run, with the control bar
// shown or hidden, on a quiet machine or beside 8 busy loops.
void BM_FramesShownBesideBareLayer(benchmark::State& state) {
    // Argument 0 picks bar shown or hidden, argument 1 the number of busy threads.
    const bool barShown = state.range(0) != 0;
    // Lives for the whole row, so the viewer and bare layer of every round run under the same
    // load.
    BusyLoops load(int(state.range(1)));
    double viewer = 0;
    double bare = 0;
    int rounds = 0;
    for (auto _ : state) {
        const std::optional<double> viewerShown = viewerFramesShown(barShown);
        const std::optional<double> bareShown = bareFramesShown();
        if (!viewerShown || !bareShown) {
            state.SkipWithError("the clip never played");
            return;
        }
        viewer += *viewerShown;
        bare += *bareShown;
        ++rounds;
        // Two 3 s windows per round, so the reported time is a fixed 6 s per iteration.
        state.SetIterationTime(2 * std::chrono::duration<double>(kMeasured).count());
    }
    state.counters["viewer_per_clip_frame"] = viewer / rounds;
    state.counters["bare_per_clip_frame"] = bare / rounds;
    // The ratio is written as 0 when the bare layer counted no frames.
    state.counters["viewer_over_bare"] = bare > 0 ? viewer / bare : 0;
    // Recorded because the rows run at whatever QT_SCALE_FACTOR the run was given.
    state.counters["pixel_ratio"] = qApp->devicePixelRatio();
}
BENCHMARK(BM_FramesShownBesideBareLayer)
    ->ArgNames({"bar", "busy"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 8})
    ->Args({0, 8})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The UI thread's longest stretch away from a 1 ms heartbeat while the
// viewer opens its first video, from Space until the open has failed (a web
// location answering 404) or the first frame is painted.
void BM_ViewerOpenStall(benchmark::State& state) {
    // gone.mp4 is never added to the server, so argument 1 opens a location that fails.
    const bool missing = state.range(0) != 0;
    const QString location =
        missing ? environment().server->urlFor(QStringLiteral("gone.mp4")).toString()
                : sourceFor(1);
    const MediaItem clip = itemFor(QStringLiteral("clip"), QStringLiteral("mp4"), location);
    double longest = 0;
    double busiest = 0;
    int over50 = 0;
    for (auto _ : state) {
        // Per iteration, so a failure logged by an earlier iteration cannot satisfy the wait.
        quovex::platform::LogCapture log;
        PaintWatch watch;
        QElapsedTimer clock;
        watch.clock = &clock;
        clock.start();
        // Started before the viewer exists, so the whole open is metered.
        std::optional<quovex::bench::StallMeter> meter(std::in_place);
        OpenViewer open(clip, {clip});
        const bool done = waitFor([&] {
            if (VideoSurface* surface = open.surface();
                surface && !surface->property("watched").toBool()) {
                surface->setProperty("watched", true);
                surface->installEventFilter(&watch);
            }
            return missing ? log.contains(QStringLiteral("open failed"))
                           : watch.paintedAtNs.has_value();
        });
        if (!done) {
            state.SkipWithError(missing ? "the failure was never logged" : "no frame painted");
            return;
        }
        // The whole wait is reported here, up to the failure or first paint.
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        // Longest stalls are the maximum over iterations; stalls over 50 ms are summed.
        longest = std::max(longest, meter->longestMs());
        busiest = std::max(busiest, meter->longestBusyMs());
        over50 += meter->stallsOver50Ms();
        // Ends the meter before open is destroyed at the end of the scope, so the viewer's
        // teardown is not metered.
        meter.reset();
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["longest_busy_ms"] = busiest;
    state.counters["stalls_over_50ms"] = over50;
}
BENCHMARK(BM_ViewerOpenStall)
    ->ArgName("missing")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);

// Right and Left between two pictures decoded beforehand, each painted at once.
void BM_RightToCachedNeighbour(benchmark::State& state) {
    Environment& env = environment();
    const QList<MediaItem> pictures{
        itemFor(QStringLiteral("wide"), QStringLiteral("png"), env.wide),
        itemFor(QStringLiteral("tall"), QStringLiteral("png"), env.tall)};
    // Opened once outside the loop; every iteration only switches pictures.
    OpenViewer open(pictures[0], pictures);
    waitFor([&] { return open.viewer->display() == ImageViewerOverlay::Display::picture; });
    // Gives the viewer time to have the neighbour ready, as the row expects it decoded beforehand.
    QTest::qWait(500);
    bool right = true;
    for (auto _ : state) {
        // Alternating Right and Left keeps each step between the two pictures instead of walking
        // off the end of the list.
        QKeyEvent key(QEvent::KeyPress, right ? Qt::Key_Right : Qt::Key_Left, Qt::NoModifier);
        QApplication::sendEvent(open.viewer, &key);
        // A synchronous repaint, so the switch's painting falls inside the timed iteration.
        open.window->repaint();
        // If the neighbour was not ready, the display is no longer a picture and the row is
        // skipped.
        if (open.viewer->display() != ImageViewerOverlay::Display::picture) {
            state.SkipWithError("the neighbour was not ready");
            return;
        }
        right = !right;
    }
}
BENCHMARK(BM_RightToCachedNeighbour)->Unit(benchmark::kMillisecond);

// The same window repainted with nothing changed.
void BM_PlainRepaint(benchmark::State& state) {
    Environment& env = environment();
    const QList<MediaItem> pictures{
        itemFor(QStringLiteral("wide"), QStringLiteral("png"), env.wide),
        itemFor(QStringLiteral("tall"), QStringLiteral("png"), env.tall)};
    OpenViewer open(pictures[0], pictures);
    waitFor([&] { return open.viewer->display() == ImageViewerOverlay::Display::picture; });
    QTest::qWait(500);
    for (auto _ : state) {
        open.window->repaint();
    }
}
BENCHMARK(BM_PlainRepaint)->Unit(benchmark::kMillisecond);

bool makeClip(const QString& path, const QString& source) {
    // Generates a synthetic lavfi source into H.264; -g 25 puts a keyframe every 25 frames and
    // +faststart puts the index at the front so playback can start before the whole file is read.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", source, "-c:v", "libx264", "-preset",
                  "veryfast", "-pix_fmt", "yuv420p", "-g", "25", "-movflags", "+faststart", path});
    // Fails if ffmpeg does not start, runs over 120 s or exits nonzero.
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
}

bool makePicture(const QString& path, QSize size, QColor colour) {
    // One solid colour; QImage::save chooses the format from the path's suffix.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path);
}

}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication so the platform plugin is chosen from it; unlike the startup
    // benchmark this overrides any value already present.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication may adopt the user's locale; LC_NUMERIC "C" keeps printed numbers with a dot.
    std::setlocale(LC_NUMERIC, "C");
    quovex::platform::LogCapture quiet;
    Environment& env = environment();
    env.fixtures = std::make_unique<VideoFixtures>();
    env.work = std::make_unique<QTemporaryDir>();
    env.serverThread.start();
    env.serverContext.moveToThread(&env.serverThread);
    bool listening = false;
    // The blocking call returns only after the lambda ran on the server thread, so listening is
    // set before the check below and the captures by reference stay valid.
    QMetaObject::invokeMethod(
        &env.serverContext,
        [&] {
            env.server = new LoopbackFileServer(&env.serverContext);
            listening = env.server->listen();
        },
        Qt::BlockingQueuedConnection);
    if (!env.fixtures->isValid() || !env.work->isValid() || !listening) {
        qFatal("cannot prepare the videos: %s", qPrintable(env.fixtures->error()));
    }
    env.hd = env.work->filePath(QStringLiteral("hd.mp4"));
    env.pattern = env.work->filePath(QStringLiteral("pattern.mp4"));
    env.red = env.work->filePath(QStringLiteral("red.mp4"));
    env.wide = env.work->filePath(QStringLiteral("wide.jpg"));
    env.tall = env.work->filePath(QStringLiteral("tall.jpg"));
    // The clips and pictures are made one by one; any failure stops the run before a benchmark
    // starts.
    if (!makeClip(env.hd, "testsrc2=s=1920x1080:r=30:d=10") ||
        !makeClip(env.pattern, "testsrc2=s=480x270:r=25:d=12") ||
        !makeClip(env.red, "color=c=red:s=320x240:r=25:d=3") ||
        !makePicture(env.wide, QSize(3000, 2000), QColor(180, 90, 40)) ||
        !makePicture(env.tall, QSize(1500, 3000), QColor(40, 120, 180))) {
        qFatal("cannot make the clip and pictures");
    }
    // Only pattern.mp4 is served; every other name, gone.mp4 included, is absent.
    QMetaObject::invokeMethod(
        &env.serverContext,
        [&] { env.server->addFile(QStringLiteral("pattern.mp4"), env.pattern); },
        Qt::BlockingQueuedConnection);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The server is deleted on its own thread before that thread quits and is joined.
    QMetaObject::invokeMethod(
        &env.serverContext, [&] { delete env.server; }, Qt::BlockingQueuedConnection);
    env.serverThread.quit();
    env.serverThread.wait();
    return 0;
}
