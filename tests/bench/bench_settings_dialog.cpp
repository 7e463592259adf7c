// The settings dialog beside an empty dialog of its size, its section
// switches, the cache sizing beside a bare loop, and the UI thread while a
// large tags answer is decoded.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <filesystem>

#include "app/services/update_service.h"
#include "app/services/video_thumbnail_service.h"
#include "app/theme/quovex_theme.h"
#include "app/views/common/window_overlay.h"
#include "app/views/settings/settings_dialog.h"
#include "platform/async/background_worker.h"
#include "platform/async/event_loop.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_control_plane.h"
#include "tests/support/view_fixture.h"

using namespace quovex::app;
using quovex::platform::processPendingEvents;
using quovex::test::awaitTask;

namespace {

const QSize WINDOW(1000, 760);

// Nanosecond resolution converted to fractional milliseconds.
double elapsedMs(const QElapsedTimer& timer) {
    return timer.nsecsElapsed() / 1e6;
}

// The longest stretch between two ticks of a 1 ms heartbeat.
class StallMeter : public QObject {
  public:
    StallMeter() {
        heartbeat_.setTimerType(Qt::PreciseTimer);
        heartbeat_.setInterval(1);
        connect(&heartbeat_, &QTimer::timeout, this, [this] {
            if (last_.isValid()) {
                // One millisecond, the expected interval, is subtracted, so ticks 5 ms apart
                // record a 4 ms stall.
                longest_ = std::max(longest_, last_.nsecsElapsed() - 1'000'000);
            }
            last_.start();
        });
        heartbeat_.start();
    }
    // A tick that arrives early leaves a negative value, which is reported as zero.
    double longestMs() const { return std::max<qint64>(0, longest_) / 1e6; }

  private:
    QTimer heartbeat_;
    QElapsedTimer last_;
    qint64 longest_ = 0;
};

// The floor for the settings dialog: a plain QDialog with the same geometry, painted through
// grab().
void BM_EmptyDialogFirstPaint(benchmark::State& bench) {
    QWidget window;
    window.resize(WINDOW);
    window.show();
    processPendingEvents();
    for (auto _ : bench) {
        // Qt::Widget makes the dialog a child painted inside the window, not a separate top-level
        // window.
        auto* dialog = new QDialog(&window, Qt::Widget);
        dialog->setGeometry(QRect(QPoint(200, 76), SettingsDialog::sizeFor(WINDOW)));
        dialog->show();
        benchmark::DoNotOptimize(dialog->grab());
        // Deleting the dialog and flushing its events are left out of the timing, so each round
        // measures only creation, show and first paint.
        bench.PauseTiming();
        delete dialog;
        processPendingEvents();
        bench.ResumeTiming();
    }
}
BENCHMARK(BM_EmptyDialogFirstPaint)->Unit(benchmark::kMillisecond);

void BM_SettingsDialogFirstPaint(benchmark::State& bench) {
    quovex::test::ViewFixture fixture;
    QWidget window;
    window.resize(WINDOW);
    window.show();
    processPendingEvents();
    for (auto _ : bench) {
        showSettingsDialog(fixture.container(), &window);
        auto* dialog = window.findChild<SettingsDialog*>();
        benchmark::DoNotOptimize(dialog->grab());
        bench.PauseTiming();
        // Teardown is untimed; sending the posted DeferredDelete events runs any deleteLater
        // queued by the dismissal now, so the next round's findChild does not return a dialog from
        // this round.
        WindowOverlay::of(dialog)->dismiss();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        processPendingEvents();
        bench.ResumeTiming();
    }
}
BENCHMARK(BM_SettingsDialogFirstPaint)->Unit(benchmark::kMillisecond);

// Each switch made and painted; the slowest one as a counter.
void BM_SectionSwitch(benchmark::State& bench) {
    quovex::test::ViewFixture fixture;
    QWidget window;
    window.resize(WINDOW);
    window.show();
    processPendingEvents();
    showSettingsDialog(fixture.container(), &window);
    auto* dialog = window.findChild<SettingsDialog*>();
    int index = 0;
    double slowest = 0;
    for (auto _ : bench) {
        QElapsedTimer timer;
        timer.start();
        // The index advances before selecting, so the switches go 1, 2, and so on, wrapping to 0
        // after the last section.
        index = (index + 1) % SettingsDialog::SECTION_COUNT;
        dialog->selectSection(index);
        benchmark::DoNotOptimize(dialog->grab());
        // The slowest stretch covers selectSection plus grab(); the event processing that follows
        // runs paused.
        slowest = std::max(slowest, elapsedMs(timer));
        bench.PauseTiming();
        processPendingEvents();
        bench.ResumeTiming();
    }
    bench.counters["slowestMs"] = slowest;
    WindowOverlay::of(dialog)->dismiss();
}
BENCHMARK(BM_SectionSwitch)->Iterations(60)->Unit(benchmark::kMillisecond);

// A 10-character tenant typed key by key: the longest UI stretch of one key
// (the edit, the stored setting, the re-evaluations it causes).
void BM_TenantTypedKeyByKey(benchmark::State& bench) {
    quovex::test::ViewFixture fixture;
    QWidget window;
    window.resize(WINDOW);
    window.show();
    processPendingEvents();
    double slowest = 0;
    for (auto _ : bench) {
        showSettingsDialog(fixture.container(), &window);
        auto* dialog = window.findChild<SettingsDialog*>();
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("tenantIdField"));
        // Ten characters give ten timed stretches per iteration; slowest keeps the maximum over
        // all of them and over every iteration.
        for (const QChar key : QStringLiteral("studio-one")) {
            QElapsedTimer timer;
            timer.start();
            field->insert(QString(key));
            // QLineEdit::insert does not emit textEdited, which Qt keeps for user edits, so the
            // signal is sent by hand to mimic typing.
            emit field->textEdited(field->text());
            // Event processing sits inside the timer, so the work each key queues counts toward
            // that key.
            processPendingEvents();
            slowest = std::max(slowest, elapsedMs(timer));
        }
        bench.PauseTiming();
        WindowOverlay::of(dialog)->dismiss();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        processPendingEvents();
        bench.ResumeTiming();
    }
    bench.counters["slowestKeyMs"] = slowest;
}
BENCHMARK(BM_TenantTypedKeyByKey)->Iterations(10)->Unit(benchmark::kMillisecond);

// 10000 files resized to 25 KiB each give a directory whose listed sizes add up to 10000 × 25600 =
// 256,000,000 bytes.
struct CacheDirectory {
    CacheDirectory() {
        const QString cache = dir.filePath("video_thumbnails");
        std::filesystem::create_directories(cache.toStdString());
        for (int k = 0; k < 10000; ++k) {
            QFile file(QStringLiteral("%1/%2.jpg").arg(cache).arg(k));
            file.open(QIODevice::WriteOnly);
            file.resize(25 * 1024);
        }
        path = cache;
    }
    QTemporaryDir dir;
    QString path;
};

// Built on first use and shared by both sizing benchmarks; the QTemporaryDir removes the files
// when the static is destroyed at exit.
CacheDirectory& cacheDirectory() {
    static CacheDirectory directory;
    return directory;
}

// Sums regular files in this one directory without descending into subdirectories; for the fixture
// it returns 256,000,000.
qint64 bareSizing(const QString& directory) {
    qint64 total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory.toStdString())) {
        if (entry.is_regular_file()) {
            total += qint64(entry.file_size());
        }
    }
    return total;
}

void BM_BareSizingLoopOnAThread(benchmark::State& bench) {
    const QString path = cacheDirectory().path;
    for (auto _ : bench) {
        // The time includes handing the work to a background thread and waiting for its result.
        benchmark::DoNotOptimize(awaitTask(quovex::platform::runInBackground(&bareSizing, path)));
    }
}
BENCHMARK(BM_BareSizingLoopOnAThread)->Unit(benchmark::kMillisecond);

// The service's sizing, with the UI thread's longest stall meanwhile.
void BM_ThumbnailCacheSize(benchmark::State& bench) {
    // The parent of the thumbnails directory is handed to the service as its application support
    // directory.
    const QString support = QFileInfo(cacheDirectory().path).path();
    videoThumbnailService().resetForTesting(
        {.applicationSupportDirectory = [support] { return support; }});
    double stall = 0;
    for (auto _ : bench) {
        // A fresh meter each iteration records only the stalls during that sizing; the counter
        // keeps the largest.
        StallMeter meter;
        benchmark::DoNotOptimize(awaitTask(videoThumbnailService().getCacheSize()));
        stall = std::max(stall, meter.longestMs());
    }
    bench.counters["longestStallMs"] = stall;
}
BENCHMARK(BM_ThumbnailCacheSize)->Unit(benchmark::kMillisecond);

// The UI thread while a tags answer of just under 1 MB arrives and is decoded.
void BM_TagsAnswerStall(benchmark::State& bench) {
    QByteArray tags = "[";
    // The loop stops once the text reaches 1000 × 1024 bytes, so it ends slightly past that; the
    // trailing comma is then removed and the array closed.
    for (int k = 0; tags.size() < 1000 * 1024; ++k) {
        tags += QStringLiteral("{\"name\":\"v1.%1.%2\",\"commit\":{\"sha\":\"%3\"}},")
                    .arg(k / 100)
                    .arg(k % 100)
                    .arg(QString(40, QLatin1Char('a' + k % 6)))
                    .toUtf8();
    }
    tags.chop(1);
    tags += "]";
    quovex::test::FakeControlPlane feed;
    feed.listen();
    feed.answerEveryPath();
    double stall = 0;
    for (auto _ : bench) {
        // Both canned answers, a 404 and then the tags list, are queued before the service is
        // built.
        feed.enqueue({404, "{}"});
        feed.enqueue({200, tags});
        // A new service each iteration, so no state from the previous check carries over.
        UpdateService service({.apiBaseUrl = feed.baseUrl(), .webBaseUrl = feed.baseUrl()});
        StallMeter meter;
        benchmark::DoNotOptimize(awaitTask(service.checkForUpdates("1.0.0")));
        stall = std::max(stall, meter.longestMs());
    }
    bench.counters["longestStallMs"] = stall;
    bench.counters["answerBytes"] = double(tags.size());
}
BENCHMARK(BM_TagsAnswerStall)->Iterations(5)->Unit(benchmark::kMillisecond);

// The same meter over an idle event loop: what the machine itself adds.
void BM_IdleEventLoop(benchmark::State& bench) {
    for (auto _ : bench) {
        StallMeter meter;
        QEventLoop loop;
        // A single two-second run; the counter gives the baseline the other stall figures can be
        // read against.
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        bench.counters["longestStallMs"] = meter.longestMs();
    }
}
BENCHMARK(BM_IdleEventLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform has to be set before QApplication is built, so the benchmarks run
    // without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The theme is applied once, so dialogs paint with the same styling as the app.
    QuovexTheme::apply(QuovexTheme::darkTheme());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
