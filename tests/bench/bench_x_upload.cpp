// Posting a video to X against the fake X (on its own thread, keeping no
// bytes), beside one bare POST of the same bytes; the memory an upload takes
// above idle; and the cost of signing one request beside one STATUS round trip.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QThread>

#include <malloc.h>

#include <memory>

#include "app/services/oauth1_signature.h"
#include "app/services/social_sharing_service.h"
#include "platform/log/debug_log.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_x_api.h"

using namespace quovex;
using namespace quovex::app;
using namespace std::chrono_literals;

namespace {

// One MiB, 1,048,576 bytes; both file sizes and benchmark arguments count in this unit.
constexpr qint64 MB = 1024 * 1024;

// Shared by main and the benchmarks through env(). The fake X lives on `thread` and main deletes
// it there; `http` is parented to the application and is used only from the main thread.
struct Environment {
    std::unique_ptr<QThread> thread;
    test::FakeXApi* x = nullptr;
    std::unique_ptr<QTemporaryDir> dir;
    XApiConfig config;
    QString token;
    QString secret;
    QNetworkAccessManager* http = nullptr;

    // Makes the file for a size once and reuses it by name, so the 50 MB benchmarks share one
    // file. The file is written in 1 MiB blocks of 'q' with a shorter last block: 2.5 MiB is
    // written as 1, 1 and 0.5 MiB.
    QString video(qint64 bytes) {
        const QString path = dir->filePath(QStringLiteral("clip-%1.mp4").arg(bytes));
        if (!QFile::exists(path)) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            const QByteArray block(MB, 'q');
            for (qint64 written = 0; written < bytes; written += MB) {
                file.write(block.constData(), std::min(MB, bytes - written));
            }
        }
        return path;
    }
};

Environment& env() {
    static Environment environment;
    return environment;
}

// Resident-set peak in bytes since the last reset.
qint64 peakRss() {
    // Reads the VmHWM line of Linux's /proc/self/status. From "VmHWM:   12345 kB", mid(6) and
    // trimmed give "12345 kB", the first word gives 12345, and ×1024 gives bytes; without that
    // line it returns 0.
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    return 0;
}

// Writing "5" to clear_refs resets the peak resident size on Linux. If the file cannot be opened,
// nothing is reset and the peak from earlier work stays in place.
void resetPeakRss() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

// Waits up to 120 s for the whole post through the shared network manager.
ShareResult postVideo(const QString& path) {
    return test::awaitTask(
        SocialSharingService::postToTwitter(env().config, env().token, env().secret, path,
                                            QStringLiteral("bench"), {.http = env().http}),
        120s);
}

// Times whole posts of a file of range(0) MiB. A result that succeeds but reports the media
// skipped also stops the run, since then no upload was measured; SetBytesProcessed turns the time
// into a throughput.
void BM_ChunkedUpload(benchmark::State& state) {
    const qint64 bytes = state.range(0) * MB;
    const QString path = env().video(bytes);
    for (auto _ : state) {
        const ShareResult result = postVideo(path);
        if (!result.isSuccess() || result.mediaSkipped()) {
            state.SkipWithError("the upload failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

// Reads the whole file into memory before the loop, so only the POST itself is timed. Neither the
// reply's status nor the wait's result is checked.
void BM_BarePost(benchmark::State& state) {
    const qint64 bytes = state.range(0) * MB;
    QFile file(env().video(bytes));
    file.open(QIODevice::ReadOnly);
    const QByteArray body = file.readAll();
    const QUrl url(env().x->baseUrl() + QStringLiteral("/bare"));
    for (auto _ : state) {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
        QNetworkReply* reply = env().http->post(request, body);
        test::waitUntil([reply] { return reply->isFinished(); }, 120s);
        reply->deleteLater();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

// Peak memory of a whole post above the idle process, in MB and in segments.
void BM_UploadPeakMemory(benchmark::State& state) {
    const qint64 bytes = state.range(0) * MB;
    const QString path = env().video(bytes);
    double above = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Runs pending events, such as deferred deletions from earlier runs, before the idle level
        // is taken.
        QCoreApplication::processEvents();
        // Freed heap would otherwise be reused without raising the peak.
        malloc_trim(0);
        resetPeakRss();
        const qint64 idle = peakRss();
        state.ResumeTiming();
        postVideo(path);
        // Each iteration overwrites `above`; main registers a single iteration per size.
        above = double(peakRss() - idle);
    }
    state.counters["peak_above_idle_MB"] = above / MB;
    // The same peak expressed as a number of SEGMENT_BYTES-sized segments.
    state.counters["segments"] = above / double(SocialSharingService::SEGMENT_BYTES);
}

// Times only the building of the Authorization header, with no network; 52428800 is 50 ×
// 1,048,576, so the signature is for a 50 MiB INIT.
void BM_SignInit(benchmark::State& state) {
    const OAuth1Signer signer(env().config.consumerKey, env().config.consumerSecret);
    const QUrl url = XApiConfig::endpoint(env().config.uploadBaseUrl, "/1.1/media/upload.json");
    const OAuthParameters extras = {{"command", "INIT"},
                                    {"total_bytes", "52428800"},
                                    {"media_type", "video/mp4"},
                                    {"media_category", "tweet_video"}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(signer.authorization({.method = "POST",
                                                       .url = url,
                                                       .token = env().token,
                                                       .tokenSecret = env().secret,
                                                       .signedExtras = extras}));
    }
}

void BM_StatusRoundTrip(benchmark::State& state) {
    const OAuth1Signer signer(env().config.consumerKey, env().config.consumerSecret);
    // The query is also passed as signedExtras below, so the signature covers the same parameters
    // the URL carries.
    QUrl url = XApiConfig::endpoint(env().config.uploadBaseUrl, "/1.1/media/upload.json");
    url.setQuery(QStringLiteral("command=STATUS&media_id=9001"));
    for (auto _ : state) {
        QNetworkRequest request(url);
        request.setRawHeader(
            "Authorization",
            signer.authorization({.method = "GET",
                                  .url = url,
                                  .token = env().token,
                                  .tokenSecret = env().secret,
                                  .signedExtras = {{"command", "STATUS"}, {"media_id", "9001"}}}));
        QNetworkReply* reply = env().http->get(request);
        test::waitUntil([reply] { return reply->isFinished(); }, 10s);
        // Anything other than 200, including a timed-out reply, which has no status, marks the
        // benchmark as failed.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
            state.SkipWithError("STATUS was refused");
        }
        reply->deleteLater();
    }
}

}  // namespace

// The fake X is moved to its own thread before it listens, and listen runs there through a
// blocking queued call; that makes capturing `listening` by reference sound, because main waits
// for the call.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    platform::LogCapture quiet;
    Environment& e = env();
    e.dir = std::make_unique<QTemporaryDir>();
    e.thread = std::make_unique<QThread>();
    e.x = new test::FakeXApi;
    // The fake keeps no uploaded bytes, so its own memory does not grow with the upload.
    e.x->setKeepBodies(false);
    e.x->moveToThread(e.thread.get());
    e.thread->start();
    bool listening = false;
    QMetaObject::invokeMethod(
        e.x, [&] { listening = e.x->listen(); }, Qt::BlockingQueuedConnection);
    if (!listening) {
        qFatal("the fake X did not listen");
    }
    e.config = e.x->config();
    // The token pair is taken once and used by every signed request.
    std::tie(e.token, e.secret) = e.x->issueAccessToken();
    e.http = new QNetworkAccessManager(&application);

    benchmark::RegisterBenchmark("BM_ChunkedUpload/MB", BM_ChunkedUpload)
        ->Arg(50)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
    benchmark::RegisterBenchmark("BM_BarePost/MB", BM_BarePost)
        ->Arg(50)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
    // Two sizes, 50 and 100 MiB, each with one iteration.
    benchmark::RegisterBenchmark("BM_UploadPeakMemory/MB", BM_UploadPeakMemory)
        ->Arg(50)
        ->Arg(100)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_SignInit", BM_SignInit)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_StatusRoundTrip", BM_StatusRoundTrip)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The fake is deleted on its own thread before that thread is stopped and joined.
    QMetaObject::invokeMethod(
        e.x, [&] { delete e.x; }, Qt::BlockingQueuedConnection);
    e.thread->quit();
    e.thread->wait();
    return 0;
}
