// Saving and loading a playlists file of 50 playlists with 200 items each.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include "app/services/playlist_service.h"

using namespace quovex::app;
using quovex::app::json::Json;

namespace {

// 50 playlists of 200 items give 10,000 items, the count BM_LoadPlaylists checks for after
// loading.
constexpr int kPlaylists = 50;
constexpr int kItemsPerPlaylist = 200;

// Each id differs by playlist and index and ends in index modulo 4: playlist 2, index 5 gives
// "item-2-5@3#1". The tile color is derived from that id, and the seed and the date's last field
// vary with the index.
MediaItem benchItem(int playlist, int index) {
    const QString id = QStringLiteral("q://studio/project/space/item-%1-%2@3#%4")
                           .arg(playlist)
                           .arg(index)
                           .arg(index % 4);
    return MediaItem(MediaItem::Fields{
        .id = id,
        .name = QStringLiteral("Shot %1").arg(index),
        .artifactName = QStringLiteral("shot_%1_final.mp4").arg(index),
        .type = "mp4",
        .kind = "image",
        .revision = "v3",
        .tags = {"final", "approved"},
        .author = "ada",
        .date = DateTime::local(2024, 5, 1, 13, 45, 7, 250, index),
        .thumbColor = tileColorForId(id, false),
        .thumbnailPath = QStringLiteral("https://cdn.example.com/renders/shot_%1.mp4").arg(index),
        .qref = id,
        .location = QStringLiteral("https://cdn.example.com/renders/shot_%1.mp4").arg(index),
        .revisionQref = "q://studio/project/space/item@3",
        .metadata = ItemMetadata(ItemMetadata::Fields{
            .prompt = "a lighthouse on a cliff at dusk, volumetric fog, cinematic lighting",
            .negativePrompt = "blurry, low quality",
            .model = "sdxl-base-1.0",
            .loras = QStringList{"film-grain", "detail-tweaker"},
            .seed = 1234567890 + index,
            .steps = 30,
            .cfg = 7.5,
            .sampler = "dpmpp_2m",
            .resolution = "1024x768",
        }),
    });
}

const QList<Playlist>& benchPlaylists() {
    // Built once on first use and shared by every benchmark, so building the items is never timed.
    static const QList<Playlist> playlists = [] {
        QList<Playlist> list;
        for (int p = 0; p < kPlaylists; ++p) {
            QList<MediaItem> items;
            for (int i = 0; i < kItemsPerPlaylist; ++i) {
                items.append(benchItem(p, i));
            }
            Playlist playlist = PlaylistService::createNewPlaylist(
                QStringLiteral("Playlist %1").arg(p), QColor::fromRgba(0xFF6B4EFF));
            // Each new playlist receives its items and a matching item count through copyWith.
            list.append(playlist.copyWith({.itemCount = kItemsPerPlaylist, .items = items}));
        }
        return list;
    }();
    return playlists;
}

// main points USERPROFILE at a temporary directory, so this path lies in that directory.
QString playlistsFile() {
    return qEnvironmentVariable("USERPROFILE") + "/.quovex/playlists.json";
}

// Reported once after the loop, in MiB of the file as it stands then.
void reportFileSize(benchmark::State& state) {
    state.counters["file_MB"] = double(QFileInfo(playlistsFile()).size()) / (1024.0 * 1024.0);
}

// Steady state: the file on disk is the one this run wrote last.
void BM_SavePlaylists(benchmark::State& state) {
    const QList<Playlist>& playlists = benchPlaylists();
    // The untimed save first puts this run's file in place, so each timed save replaces a file
    // this run wrote.
    QCoro::waitFor(PlaylistService::savePlaylists(playlists));
    for (auto _ : state) {
        QCoro::waitFor(PlaylistService::savePlaylists(playlists));
    }
    reportFileSize(state);
}
BENCHMARK(BM_SavePlaylists)->Unit(benchmark::kMillisecond)->UseRealTime();

// First save of a run: the existing file is decoded before it is replaced.
void BM_SaveOverFileFromAnotherRun(benchmark::State& state) {
    const QList<Playlist>& playlists = benchPlaylists();
    QCoro::waitFor(PlaylistService::savePlaylists(playlists));
    QFile file(playlistsFile());
    file.open(QIODevice::ReadOnly);
    const QByteArray content = file.readAll();
    file.close();
    for (auto _ : state) {
        state.PauseTiming();
        // Untimed, each iteration puts back the saved content plus a trailing newline, so the file
        // on disk is not the same bytes this run's save writes.
        QFile::remove(playlistsFile());
        QFile copy(playlistsFile());
        copy.open(QIODevice::WriteOnly);
        copy.write(content + '\n');
        copy.close();
        state.ResumeTiming();
        QCoro::waitFor(PlaylistService::savePlaylists(playlists));
    }
    reportFileSize(state);
}
BENCHMARK(BM_SaveOverFileFromAnotherRun)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadPlaylists(benchmark::State& state) {
    // One save leaves a complete file, and each iteration then loads it from disk.
    QCoro::waitFor(PlaylistService::savePlaylists(benchPlaylists()));
    qsizetype items = 0;
    for (auto _ : state) {
        const QList<Playlist> loaded = QCoro::waitFor(PlaylistService::loadPlaylists());
        items = 0;
        for (const Playlist& p : loaded) {
            items += p.items().size();
        }
        benchmark::DoNotOptimize(items);
    }
    // Only the last iteration's count is checked; any other total than 10,000 marks the run as
    // failed.
    if (items != qsizetype(kPlaylists) * kItemsPerPlaylist) {
        state.SkipWithError("the file did not load completely");
    }
    reportFileSize(state);
}
BENCHMARK(BM_LoadPlaylists)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parts of a save and a load that run without the file.
void BM_EncodeDocument(benchmark::State& state) {
    const QList<Playlist>& playlists = benchPlaylists();
    for (auto _ : state) {
        // Builds the same {"playlists": [...]} shape with two-space indentation, without touching
        // the disk.
        Json list = Json::array();
        for (const Playlist& p : playlists) {
            list.push_back(p.toJson());
        }
        std::string text = Json{{"playlists", std::move(list)}}.dump(2);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_EncodeDocument)->Unit(benchmark::kMillisecond);

void BM_DecodeDocument(benchmark::State& state) {
    Json list = Json::array();
    for (const Playlist& p : benchPlaylists()) {
        list.push_back(p.toJson());
    }
    // The text is a bare array, so iterating the parsed value yields one playlist per element.
    const std::string text = list.dump(2);
    for (auto _ : state) {
        const Json parsed = Json::parse(text);
        QList<Playlist> decoded;
        for (const Json& element : parsed) {
            decoded.append(Playlist::fromJson(element));
        }
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(BM_DecodeDocument)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    // Set before any benchmark runs, so that every save and load uses the temporary directory.
    qputenv("USERPROFILE", home.path().toUtf8());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
