// The playlist views with long playlists and large drags: the frame after a
// scroll of the strip by the same distance for 10, 1,000 and 10,000 clips
// (with the clip widgets alive), and one move of a drag of 1 or 10,000 tiles
// over the strip and over a sidebar row; the longest stall of the UI thread
// while the strip scrolls through videos whose thumbnails are not made yet.
#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDragMoveEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <clocale>

#include "app/services/playlist_service.h"
#include "app/services/video_thumbnail_service.h"
#include "app/views/grid/clip_drag.h"
#include "app/views/media/playlist_area.h"
#include "app/views/media/playlist_clip.h"
#include "app/views/media/playlist_sidebar.h"
#include "platform/log/debug_log.h"
#include "tests/app/views/media/playlist_fixture.h"
#include "tests/bench/stall_meter.h"
#include "tests/support/video_fixtures.h"

using namespace quovex::app;
using quovex::test::makePlaylist;
using quovex::test::PlaylistWindow;

namespace {

// Videos not seen before: each clip a file of its own name, so none is in the cache.
QList<MediaItem> uncachedVideos(const QTemporaryDir& dir, const QString& clip, int count) {
    QList<MediaItem> items;
    for (int i = 0; i < count; ++i) {
        const QString path = dir.filePath(QStringLiteral("v%1.mp4").arg(i));
        QFile::link(clip, path);
        items.append(
            quovex::test::clipItem(QStringLiteral("qref://p/s/v%1.video?r=1&a=v.mp4").arg(i),
                                   QStringLiteral("mp4"), path));
    }
    return items;
}

QList<MediaItem> playlistItems(int count) {
    QList<MediaItem> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        items.append(
            quovex::test::clipItem(QStringLiteral("qref://p/s/i%1.image?r=1&a=a.png").arg(i)));
    }
    return items;
}

// The strip and the sidebar over one playlist of `items` (or `count` clips), shown.
struct Views : PlaylistWindow {
    explicit Views(int count) : Views(playlistItems(count)) {}
    explicit Views(QList<MediaItem> items, QSize size = {600, 600})
        : PlaylistWindow(
              {makePlaylist(QStringLiteral("p1"), QStringLiteral("Bench"), std::move(items)),
               makePlaylist(QStringLiteral("p2"), QStringLiteral("Other"))}) {
        sidebar = new PlaylistSidebar(container());
        add(sidebar, 1);
        area = new PlaylistArea(container());
        add(area, 0);
        show(size);
        row = window.findChild<QAbstractScrollArea*>(QStringLiteral("playlistItems"));
    }

    int liveClips() const {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return int(window.findChildren<PlaylistClip*>().size());
    }

    PlaylistSidebar* sidebar = nullptr;
    PlaylistArea* area = nullptr;
    QAbstractScrollArea* row = nullptr;
};

// The same 132 px scroll back and forth: a clip or two enter and leave the
// view at each frame, whatever the playlist's length.
void BM_StripScrollFrame(benchmark::State& bench) {
    const int count = int(bench.range(0));
    Views views(count);
    QScrollBar* bar = views.row->horizontalScrollBar();
    const int start = std::max(0, bar->maximum() / 2 - 132);
    const int positions[] = {start, start + 132};
    int frame = 0;
    for (auto _ : bench) {
        bar->setValue(positions[frame++ % 2]);
        views.row->viewport()->repaint();
    }
    bench.counters["liveClips"] = views.liveClips();
    bench.counters["scrollRange"] = bar->maximum();
}
BENCHMARK(BM_StripScrollFrame)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One move of a drag that entered the window earlier, over `target`.
void hover(benchmark::State& bench, bool overSidebar) {
    const int count = int(bench.range(0));
    Views views(4);
    QWidget* target = overSidebar ? static_cast<QWidget*>(views.window.findChild<PlaylistItem*>())
                                  : views.row->viewport();
    std::unique_ptr<QMimeData> data(mediaItemsMimeData(playlistItems(count), views.source));
    QWindow* handle = views.window.windowHandle();
    const auto at = [&](int dx) {
        return views.window.mapFromGlobal(target->mapToGlobal(QPoint(20 + dx, 20)));
    };
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at(0), actions, data.get(), Qt::LeftButton, Qt::NoModifier);
    QGuiApplication::sendEvent(handle, &enter);
    int step = 0;
    int accepted = 0;
    for (auto _ : bench) {
        QDragMoveEvent move(at(step++ % 2), actions, data.get(), Qt::LeftButton, Qt::NoModifier);
        QGuiApplication::sendEvent(handle, &move);
        accepted += move.isAccepted() ? 1 : 0;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
    QDragLeaveEvent leave;
    QGuiApplication::sendEvent(handle, &leave);
    bench.counters["acceptedShare"] =
        double(accepted) / double(std::max<int64_t>(1, bench.iterations()));
}

void BM_StripDragHover(benchmark::State& bench) {
    hover(bench, false);
}
BENCHMARK(BM_StripDragHover)->Arg(1)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_SidebarDragHover(benchmark::State& bench) {
    hover(bench, true);
}
BENCHMARK(BM_SidebarDragHover)->Arg(1)->Arg(10000)->Unit(benchmark::kMicrosecond);

// About a screen of clips every quarter second, as a user flicking through.
void BM_StripScrollThroughUncachedVideos(benchmark::State& bench) {
    const quovex::test::VideoFixtures fixtures;
    if (!fixtures.isValid()) {
        bench.SkipWithError("ffmpeg could not make the clips");
        return;
    }
    for (auto _ : bench) {
        QTemporaryDir dir;
        const QString support = dir.filePath(QStringLiteral("support"));
        videoThumbnailService().resetForTesting(
            {.applicationSupportDirectory = [support] { return support; }});
        Views views(uncachedVideos(dir, fixtures.shortClip().path, 300), {1280, 600});
        QScrollBar* bar = views.row->horizontalScrollBar();
        int mostClips = 0;
        quovex::bench::StallMeter meter;
        QElapsedTimer wall;
        wall.start();
        QEventLoop loop;
        QTimer step;
        QObject::connect(&step, &QTimer::timeout, &loop, [&] {
            mostClips = std::max(mostClips, views.liveClips());
            if (bar->value() >= bar->maximum() || wall.elapsed() > 12'000) {
                loop.quit();
                return;
            }
            bar->setValue(bar->value() + 80);
        });
        step.start(16);
        loop.exec();
        bench.counters["longestStallMs"] = meter.longestMs();
        bench.counters["stallsOver16ms"] = meter.stallsOver16Ms();
        bench.counters["longestBusyMs"] = meter.longestBusyMs();
        bench.counters["mostLiveClips"] = mostClips;
    }
    videoThumbnailService().resetForTesting({});
}
BENCHMARK(BM_StripScrollThroughUncachedVideos)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    // The thumbnail service's log lines would mix with the table.
    quovex::platform::LogCapture quiet;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
