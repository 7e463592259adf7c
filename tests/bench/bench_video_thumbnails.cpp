// Making a video thumbnail, and answering for one already made, beside a
// plain ffmpeg run that takes one frame of the same file at the same moment.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <clocale>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/services/video_thumbnail_service.h"
#include "platform/log/debug_log.h"
#include "tests/support/await_task.h"
#include "tests/support/loopback_file_server.h"
#include "tests/support/video_fixtures.h"

using quovex::app::videoThumbnailService;
using namespace std::chrono_literals;
using quovex::test::LoopbackFileServer;
using quovex::test::VideoFixtures;
using quovex::test::waitUntil;

namespace {

// The waits every extraction spends in full: 500 ms after the seek and the
// 2 s picture-size wait, which the size announced before it never ends early.
constexpr double kFixedWaitsMs = 2500.0;
// The 500 ms settle wait on its own; BM_Extraction reports the mean both beyond this and beyond
// kFixedWaitsMs, so the two counters always differ by 2000 ms.
constexpr double kSettleWaitMs = 500.0;

// One case used by both BM_Extraction and BM_FfmpegOneFrame; momentSeconds is only used by the
// ffmpeg run, which seeks to it.
struct BenchVideo {
    QString name;
    QString source;  // a path or an http location
    double momentSeconds;
};

// State that main fills before any benchmark runs and that every benchmark reads through
// environment(); the server and the temporary directory have to stay alive for the whole run,
// because the http sources and the support directory point into them.
struct Environment {
    std::unique_ptr<VideoFixtures> fixtures;
    std::unique_ptr<QTemporaryDir> work;
    std::unique_ptr<LoopbackFileServer> server;
    QList<BenchVideo> videos;
};

// A function-local static, because benchmark functions get only the state and the bound video.
Environment& environment() {
    static Environment env;
    return env;
}

// Every reset gets the same support directory under the work directory, so anything an earlier
// state of the service wrote there is still present afterwards; BM_CacheHitOnDisk relies on that.
void resetService() {
    const QString support = environment().work->filePath(QStringLiteral("support"));
    videoThumbnailService().resetForTesting(
        {.applicationSupportDirectory = [support] { return support; }});
}

// Blocks in QCoro::waitFor until the task finishes; an empty optional means the service produced
// no thumbnail.
std::optional<QString> thumbnailOf(const QString& source) {
    return QCoro::waitFor(videoThumbnailService().getThumbnail(source));
}

// A full-HD clip besides the small fixtures, closer to what the browser meets.
bool makeHdClip(const QString& path) {
    // A 10 s synthetic 1920x1080 pattern at 30 fps; -g 60 places a keyframe every 2 s.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-t",
                  "10", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "60", path});
    // Allows two minutes for the encode; a timeout or a non-zero exit both give false, and main
    // then stops with qFatal.
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
}

// Each timed iteration first clears the cache with timing paused, so every measured request
// extracts again; the mean comes from the function's own QElapsedTimer total. With a 2700 ms mean,
// beyond_500ms_wait_ms is 2200 and beyond_all_waits_ms is 200.
void BM_Extraction(benchmark::State& state, const BenchVideo& video) {
    // Starts each run from a new service state, so the warm-up below is the first extraction of
    // this run.
    resetService();
    // The first extraction of a run also starts the engine.
    if (!thumbnailOf(video.source)) {
        // Stopping here keeps a source that never yields a thumbnail from timing five failures.
        state.SkipWithError("no thumbnail");
        return;
    }
    double totalMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // waitFor runs the clearing task to its end, so no deletion overlaps the timed request.
        QCoro::waitFor(videoThumbnailService().clearCache());
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const std::optional<QString> path = thumbnailOf(video.source);
        // Nanoseconds to milliseconds; only the request is added, not the paused cache clearing.
        totalMs += double(timer.nsecsElapsed()) / 1e6;
        if (!path) {
            state.SkipWithError("no thumbnail");
            return;
        }
    }
    // main fixes five iterations, so this divides the total by 5.
    const double meanMs = totalMs / double(state.iterations());
    state.counters["beyond_500ms_wait_ms"] = meanMs - kSettleWaitMs;
    state.counters["beyond_all_waits_ms"] = meanMs - kFixedWaitsMs;
}

// The path remembered in memory.
void BM_CacheHitInMemory(benchmark::State& state, const BenchVideo& video) {
    // The warm-up fills the in-memory cache, so each timed call below only answers from memory.
    resetService();
    if (!thumbnailOf(video.source)) {
        state.SkipWithError("no thumbnail");
        return;
    }
    for (auto _ : state) {
        // DoNotOptimize keeps the returned optional from being discarded.
        benchmark::DoNotOptimize(thumbnailOf(video.source));
    }
}

// The first request of a run for a file that an earlier run made.
void BM_CacheHitOnDisk(benchmark::State& state, const BenchVideo& video) {
    // Makes the thumbnail file once, then before each timed request resets the service without
    // timing it. The request therefore finds nothing remembered and has to use the file from the
    // warm-up.
    resetService();
    if (!thumbnailOf(video.source)) {
        state.SkipWithError("no thumbnail");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        resetService();
        state.ResumeTiming();
        benchmark::DoNotOptimize(thumbnailOf(video.source));
    }
}

// Baseline: a new ffmpeg process on each iteration writes one frame; -y overwrites the same output
// file every time.
void BM_FfmpegOneFrame(benchmark::State& state, const BenchVideo& video) {
    const QString output = environment().work->filePath(QStringLiteral("ffmpeg_frame.jpg"));
    // Three decimals in seconds, for example 0.25 becomes "0.250".
    const QString moment = QString::number(video.momentSeconds, 'f', 3);
    for (auto _ : state) {
        QProcess ffmpeg;
        // -ss placed before -i makes ffmpeg seek in the input before decoding.
        ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-ss", moment, "-i",
                                                video.source, "-frames:v", "1", output});
        // The loopback server answers on this thread's event loop.
        if (!waitUntil([&] { return ffmpeg.state() == QProcess::NotRunning; }, 60s) ||
            ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
            // A timeout, a crash or a non-zero exit all end the benchmark with an error instead of
            // a time.
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
}

// 10% of the duration rounded to whole milliseconds and capped at 1000 ms, returned in seconds.
// For a 2.5 s clip, 2500 × 0.1 = 250 gives 0.25 s; for a 12 s clip, 1200 is capped to 1000 and
// gives 1.0 s.
double momentOf(std::chrono::milliseconds duration) {
    return double(std::min<qint64>(qRound64(double(duration.count()) * 0.1), 1000)) / 1000.0;
}

}  // namespace

// Builds everything the benchmarks read (fixtures, work directory, loopback server, the HD clip,
// the case list), then registers two benchmarks per case plus the two cache benchmarks, and runs
// them.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // LC_NUMERIC "C" makes the C library print numbers with a dot as the decimal separator,
    // whatever locale the machine uses.
    std::setlocale(LC_NUMERIC, "C");
    // The service's log lines would mix with the table.
    quovex::platform::LogCapture quiet;

    Environment& env = environment();
    env.fixtures = std::make_unique<VideoFixtures>();
    env.work = std::make_unique<QTemporaryDir>();
    env.server = std::make_unique<LoopbackFileServer>();
    // One check covers all three; the message carries only the fixtures' error, even when the
    // directory or the server is what failed.
    if (!env.fixtures->isValid() || !env.work->isValid() || !env.server->listen()) {
        qFatal("cannot prepare the videos: %s", qPrintable(env.fixtures->error()));
    }
    const QString hd = env.work->filePath(QStringLiteral("hd.mp4"));
    if (!makeHdClip(hd)) {
        qFatal("ffmpeg could not make the full-HD clip");
    }
    // The server serves files by name, so the two http cases read the same bytes as their local
    // counterparts.
    env.server->addFile(QStringLiteral("long.mp4"), env.fixtures->longClip().path);
    env.server->addFile(QStringLiteral("hd.mp4"), hd);
    const auto& shortClip = env.fixtures->shortClip();
    const auto& longClip = env.fixtures->longClip();
    // Five cases, local and http, for the long clip and the HD clip. The HD clip uses a fixed 1.0
    // s moment instead of momentOf.
    env.videos = {
        {"320x240_2.5s", shortClip.path, momentOf(shortClip.duration)},
        {"480x270_12s", longClip.path, momentOf(longClip.duration)},
        {"480x270_12s_http", env.server->urlFor(QStringLiteral("long.mp4")).toString(),
         momentOf(longClip.duration)},
        {"1920x1080_10s", hd, 1.0},
        {"1920x1080_10s_http", env.server->urlFor(QStringLiteral("hd.mp4")).toString(), 1.0},
    };

    for (const BenchVideo& video : env.videos) {
        const std::string name = video.name.toStdString();
        // Only five iterations, since each extraction costs at least the 2.5 s of fixed waits.
        benchmark::RegisterBenchmark(("BM_Extraction/" + name).c_str(), BM_Extraction, video)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(5);
        benchmark::RegisterBenchmark(("BM_FfmpegOneFrame/" + name).c_str(), BM_FfmpegOneFrame,
                                     video)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(10);
    }
    // The cache benchmarks use only the first case, the short clip, and leave the iteration count
    // to the library.
    const BenchVideo& first = env.videos.front();
    benchmark::RegisterBenchmark("BM_CacheHitInMemory", BM_CacheHitInMemory, first)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_CacheHitOnDisk", BM_CacheHitOnDisk, first)
        ->Unit(benchmark::kMicrosecond);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Resets the service with empty options after the last benchmark and before main's objects and
    // the work directory go away.
    videoThumbnailService().resetForTesting({});
    return 0;
}
