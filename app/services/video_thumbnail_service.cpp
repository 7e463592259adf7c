/*
 * Produces JPEG thumbnails of videos, kept in a directory under the application data location and
 * in a map from source key to file path. getThumbnail calls init, then tries the map, the file on
 * disk and any pending request for the same key, and only then queues an extraction.
 * _runSerializedExtraction chains extractions so that one runs at a time. Each extraction starts
 * the shared video engine, opens a muted player, waits with time limits for duration, size and
 * seek, then screenshots a frame and writes it on a worker. Cache measuring and pruning also run
 * on workers, and the keys of deleted files are then dropped from the map.
 */
#include "app/services/video_thumbnail_service.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSize>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/core/utils/media_source.h"
#include "app/core/utils/text_hash.h"
#include "platform/async/background_worker.h"
#include "platform/async/error_text.h"
#include "platform/async/event_loop.h"
#include "platform/log/debug_log.h"
#include "platform/video/video_engine.h"
#include "platform/video/video_output.h"
#include "platform/video/video_player.h"

namespace quovex::app {

using platform::Completer;
using platform::debugLog;
using platform::SharedFuture;
using platform::VideoPlayer;
using std::chrono::milliseconds;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Time allowed for a positive duration to be reported; without one by then, no thumbnail is made.
constexpr milliseconds kDurationLimit = 5s;
// Pause after seeking, before the wait for the picture size starts.
constexpr milliseconds kSettleDelay = 500ms;
// Time allowed for width and height to be announced; capture goes on after it either way.
constexpr milliseconds kDimensionsLimit = 2s;
// Upper bound of the capture position.
constexpr milliseconds kLatestCapture = 1000ms;
// A busy machine may need longer than the waits above for the seek to land;
// a picture of the moment before it would be the wrong thumbnail.
constexpr milliseconds kSeekLandingLimit = 3s;
// 2^20 bytes, so a 500 MB limit is 524,288,000 bytes.
constexpr qint64 kBytesPerMegabyte = 1048576;
// The picture is taken by screenshot at the video's own size; the output only has to exist.
constexpr QSize kOutputSize(16, 16);

const QString kLogPrefix = QStringLiteral("VideoThumbnailService: ");

QString currentErrorText() {
    return platform::errorText(std::current_exception());
}

// Fails instead of falling back to a relative path when Qt names no writable data location.
QString defaultApplicationSupportDirectory() {
    const QString directory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (directory.isEmpty()) {
        throw std::runtime_error("The application support directory is not available");
    }
    return directory;
}

// Goes through QFile's file-name encoding, so the path names the same file QFile would open.
fs::path nativePath(const QString& path) {
    return fs::path(QFile::encodeName(path).toStdString());
}

QString fromNativePath(const fs::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

// The regular files directly inside `directory`, symbolic links to files included.
std::vector<fs::path> regularFilesIn(const QString& directory) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(nativePath(directory))) {
        // is_regular_file follows symbolic links, which is why links to files are counted.
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    return files;
}

// The error_code overload turns a missing or unreadable path into false instead of an exception.
bool directoryExists(const QString& directory) {
    std::error_code error;
    return fs::is_directory(nativePath(directory), error);
}

// The following run on a worker thread and touch no state of the service.

qint64 sizeOfCache(const QString& directory) {
    // A cache directory that does not exist measures 0.
    if (!directoryExists(directory)) {
        return 0;
    }
    qint64 total = 0;
    for (const fs::path& file : regularFilesIn(directory)) {
        // A file removed while the cache is measured no longer counts.
        std::error_code gone;
        const std::uintmax_t size = fs::file_size(file, gone);
        if (!gone) {
            total += static_cast<qint64>(size);
        }
    }
    return total;
}

void deleteCacheFiles(const QString& directory) {
    if (!directoryExists(directory)) {
        return;
    }
    for (const fs::path& file : regularFilesIn(directory)) {
        fs::remove(file);
    }
}

// One file that the limit check went through: its cache key when it was
// deleted, else why it could not be.
struct Deletion {
    // Empty when error is set.
    QString key;
    std::optional<QString> error;
};

// Deletes the least recently read files first until at least bytesToFree bytes are freed. For
// example, with 300 bytes to free and three 200-byte files, the two oldest go and 400 bytes are
// freed.
std::vector<Deletion> deleteLeastRecentlyAccessed(const QString& directory, qint64 bytesToFree) {
    if (!directoryExists(directory)) {
        return {};
    }
    struct Accessed {
        fs::path file;
        QDateTime lastAccess;
    };
    std::vector<Accessed> candidates;
    for (const fs::path& file : regularFilesIn(directory)) {
        const QFileInfo info(fromNativePath(file));
        // Files without a valid last-read time are never candidates, so pruning leaves them in
        // place.
        const QDateTime lastAccess = info.exists() ? info.lastRead() : QDateTime();
        if (lastAccess.isValid()) {
            candidates.push_back({file, lastAccess});
        }
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Accessed& a, const Accessed& b) { return a.lastAccess < b.lastAccess; });
    std::vector<Deletion> deletions;
    qint64 freed = 0;
    for (const Accessed& candidate : candidates) {
        // Checked before each file, so a bytesToFree of 0 or less deletes nothing.
        if (freed >= bytesToFree) {
            break;
        }
        try {
            // The size is read before removal and added only when the removal succeeds; on failure
            // the loop goes on to the next file.
            const auto length = static_cast<qint64>(fs::file_size(candidate.file));
            if (!fs::remove(candidate.file)) {
                throw std::runtime_error("The file is gone: " + candidate.file.string());
            }
            freed += length;
            // The key is the file name without its extension, which matches the key + ".jpg" names
            // made in getThumbnail.
            deletions.push_back({QFileInfo(fromNativePath(candidate.file)).completeBaseName(), {}});
        } catch (const std::exception& error) {
            deletions.push_back({{}, QString::fromUtf8(error.what())});
        }
    }
    return deletions;
}

// Replaces the file as a whole, so that an interrupted write never leaves a
// broken picture that later runs would take for a thumbnail.
void writeThumbnailFile(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file that commit() renames over path; on any failure the old
    // file stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw std::runtime_error(
            QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()).toStdString());
    }
}

// Settles after first and then second have both settled, and swallows their failures, so one
// failed extraction never stalls the queue.
QCoro::Task<void> afterBoth(SharedFuture<void> first, SharedFuture<void> second) {
    // Only the order matters here; a failure of either is the caller's affair.
    try {
        co_await first;
    } catch (...) {
    }
    try {
        co_await second;
    } catch (...) {
    }
}

// A wait that ends at the first stop() or when its time limit passes, and
// drops its timer and its signal connections when it goes away.
class LimitedWait {
  public:
    // The timer calls the same stopper as the signals, so a limit and an event that race end in
    // one completion.
    LimitedWait(platform::Clock& clock, milliseconds limit)
        : timer_(clock.singleShot(limit, stopper())) {}
    // Disconnecting keeps the connected lambdas from completing the wait after its owner has moved
    // on.
    ~LimitedWait() {
        for (const QMetaObject::Connection& connection : connections_) {
            QObject::disconnect(connection);
        }
    }
    LimitedWait(const LimitedWait&) = delete;
    LimitedWait& operator=(const LimitedWait&) = delete;

    std::function<void()> stopper() const {
        return [done = done_]() mutable {
            // Guards against completing twice when both the timer and a signal fire.
            if (!done.isCompleted()) {
                done.complete();
            }
        };
    }
    void track(QMetaObject::Connection connection) { connections_.push_back(connection); }
    SharedFuture<void> finished() const { return done_.future(); }

  private:
    // Each stopper captures a copy of it, and the wait ends when any of them completes.
    Completer<void> done_;
    // Declared after done_, so it is built after the completer that its callback reads.
    platform::Timer timer_;
    std::vector<QMetaObject::Connection> connections_;
};

}  // namespace

// Static, so one engine start serves every extraction; resetForTesting clears it.
std::optional<SharedFuture<void>> VideoThumbnailService::_videoEngineInitialization;

VideoThumbnailService::VideoThumbnailService() = default;

VideoThumbnailService& VideoThumbnailService::instance() {
    // Created on first call and never deleted, so coroutines still suspended at shutdown never see
    // it destroyed.
    static VideoThumbnailService* _instance = new VideoThumbnailService;
    return *_instance;
}

// Affects later thumbnails only; the limit is checked after each successful extraction, and only
// while autoClear is on.
void VideoThumbnailService::updateSettings(bool autoClear, int maxCacheSizeMb) {
    _autoClearCache = autoClear;
    _maxCacheSizeMb = maxCacheSizeMb;
}

void VideoThumbnailService::resetForTesting(TestEnvironment environment) {
    _cacheDir.reset();
    _initFuture.reset();
    _memoryCache.clear();
    _pending.clear();
    // A ready future, so the next extraction starts without waiting.
    _extractionQueue = SharedFuture<void>::ready();
    _maxCacheSizeMb = 500;
    _autoClearCache = false;
    _environment = std::move(environment);
    _videoEngineInitialization.reset();
}

QString VideoThumbnailService::_getCacheKey(const QString& source) {
    // The base-36 text of the source's hash names both the map entry and the file key.jpg.
    return QString::number(textHash(source), 36);
}

platform::Clock& VideoThumbnailService::_clock() const {
    return _environment.clock != nullptr ? *_environment.clock : platform::systemClock();
}

void VideoThumbnailService::_notifyExtraction(const QString& source, bool finished) const {
    if (_environment.extractionObserver) {
        _environment.extractionObserver(source, finished);
    }
}

QCoro::Task<void> VideoThumbnailService::init() {
    // Once the directory is known, init returns at once.
    if (_cacheDir) {
        co_return;
    }
    // A caller arriving while an init runs waits for the same outcome.
    if (_initFuture) {
        const SharedFuture<void> running = *_initFuture;
        co_await running;
        co_return;
    }
    Completer<void> completer;
    // Published before _initialize runs, so any caller arriving meanwhile joins it.
    _initFuture = completer.future();
    try {
        _initialize();
    } catch (...) {
        // The next call asks for the directory again: it may be there by then.
        _initFuture.reset();
        completer.completeError(std::current_exception());
        throw;
    }
    completer.complete();
}

void VideoThumbnailService::_initialize() {
    const QString support = _environment.applicationSupportDirectory
                                ? _environment.applicationSupportDirectory()
                                : defaultApplicationSupportDirectory();
    // A support directory D gives D/video_thumbnails, which is created with its parents when
    // missing.
    _cacheDir = QDir(support).absoluteFilePath(QStringLiteral("video_thumbnails"));
    if (!QFileInfo(*_cacheDir).isDir() && !QDir().mkpath(*_cacheDir)) {
        throw std::runtime_error(
            QStringLiteral("Cannot create the directory %1").arg(*_cacheDir).toStdString());
    }
}

QCoro::Task<std::optional<QString>> VideoThumbnailService::getThumbnail(QString source) {
    co_await init();
    const QString key = _getCacheKey(source);
    // Lookup order: the map, the file on disk, a pending extraction, and only then a new
    // extraction.
    if (const auto known = _memoryCache.constFind(key); known != _memoryCache.constEnd()) {
        co_return *known;
    }
    const QString path = QDir(*_cacheDir).filePath(key + QStringLiteral(".jpg"));
    // A file left by an earlier run counts as a thumbnail and is remembered.
    if (QFileInfo(path).isFile()) {
        _memoryCache.insert(key, path);
        co_return path;
    }
    // A second request for the same source waits for the first one's result instead of extracting
    // again.
    if (const auto pending = _pending.constFind(key); pending != _pending.constEnd()) {
        const SharedFuture<std::optional<QString>> joined = pending->future();
        co_return co_await joined;
    }

    Completer<std::optional<QString>> completer;
    // Registered before any suspension, so requests arriving meanwhile join it.
    _pending.insert(key, completer);
    try {
        Extraction extraction = [this, source, path] { return _extractThumbnail(source, path); };
        QCoro::Task<std::optional<QString>> running =
            _runSerializedExtraction(std::move(extraction));
        const std::optional<QString> result = co_await running;
        if (result) {
            _memoryCache.insert(key, *result);
            if (_autoClearCache) {
                // Runs on by itself; its failures are logged there.
                _checkAndEnforceCacheLimit();
            }
        }
        completer.complete(result);
    } catch (...) {
        debugLog(kLogPrefix + QStringLiteral("Error extracting thumbnail: ") + currentErrorText());
        // The completer may already hold the result if the failure came after complete().
        // Otherwise waiters get no thumbnail rather than the error.
        if (!completer.isCompleted()) {
            completer.complete(std::nullopt);
        }
    }
    // Removed only once the completer has been completed, so any request that joined it gets an
    // answer.
    _pending.remove(key);
    const SharedFuture<std::optional<QString>> outcome = completer.future();
    co_return co_await outcome;
}

QCoro::Task<std::optional<QString>> VideoThumbnailService::_runSerializedExtraction(
    Extraction task) {
    // Each call appends itself to the queue. The queue becomes a future that settles once the
    // predecessor and this call's gate have both settled, and the next caller waits on it.
    const SharedFuture<void> predecessor = _extractionQueue;
    Completer<void> gate;
    _extractionQueue = SharedFuture<void>::fromTask(afterBoth(predecessor, gate.future()));
    // Never throws, since every queued future comes from afterBoth or is ready.
    co_await predecessor;
    // Lets input and painting run between extractions when many tiles ask at once.
    co_await platform::yieldToEventLoop();
    std::optional<QString> result;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<QString>> running = task();
        result = co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    // The gate opens on success and failure alike, before the rethrow, so an error never blocks
    // the next extraction.
    gate.complete();
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return result;
}

SharedFuture<void> VideoThumbnailService::_ensureVideoEngineInitialized() {
    // Created once and then reused, whether the start succeeded or failed.
    if (!_videoEngineInitialization) {
        // Starting the engine takes tens of milliseconds: not on the UI thread.
        QCoro::Task<void> starting =
            platform::runInBackground(&platform::VideoEngine::ensureInitialized);
        _videoEngineInitialization = SharedFuture<void>::fromTask(std::move(starting));
    }
    return *_videoEngineInitialization;
}

QCoro::Task<std::optional<QString>> VideoThumbnailService::_extractThumbnail(QString source,
                                                                             QString outputPath) {
    // Tells the observer when the extraction ends, on every path.
    struct Notice {
        const VideoThumbnailService* service;
        QString source;
        ~Notice() { service->_notifyExtraction(source, true); }
    } notice{this, source};
    // The observer gets false now and true from Notice's destructor when the extraction ends.
    _notifyExtraction(source, false);

    std::optional<QString> engineFailure;
    try {
        const SharedFuture<void> engine = _ensureVideoEngineInitialized();
        co_await engine;
    } catch (...) {
        engineFailure = currentErrorText();
    }
    if (engineFailure) {
        debugLog(kLogPrefix + QStringLiteral("Failed to initialize video engine: ") +
                 *engineFailure);
        co_return std::nullopt;
    }

    const QString normalized = normalizeMediaSource(source);
    QCoro::Task<std::unique_ptr<VideoPlayer>> creating = VideoPlayer::create(
        platform::VideoPlayerOptions::forThumbnails(), {.hardwareAcceleration = false});
    // Disposed on every path by its destructor.
    const std::unique_ptr<VideoPlayer> player = co_await creating;
    player->output()->setTargetSize(kOutputSize);
    // Making a thumbnail should not be heard.
    player->setVolume(0);
    // Watched from before opening: the engine may find out while open() is still returning.
    auto unplayable = std::make_shared<bool>(false);
    // The flag is shared with the duration wait, which stops at once if an error has already been
    // reported.
    QObject::connect(player.get(), &VideoPlayer::errorOccurred, player.get(),
                     [unplayable] { *unplayable = true; });

    std::optional<QString> openFailure;
    try {
        QCoro::Task<void> opening = player->open(normalized);
        co_await opening;
    } catch (...) {
        openFailure = currentErrorText();
    }
    if (openFailure) {
        debugLog(kLogPrefix + QStringLiteral("open failed src=") + normalized +
                 QStringLiteral(" err=") + *openFailure);
        co_return std::nullopt;
    }

    // A capture that throws is logged here; one that returns none is passed on silently.
    std::optional<QString> failure;
    try {
        QCoro::Task<std::optional<QString>> capturing =
            _captureFrame(*player, unplayable, outputPath);
        std::optional<QString> captured = co_await capturing;
        co_return captured;
    } catch (...) {
        failure = currentErrorText();
    }
    debugLog(kLogPrefix + QStringLiteral("Error extracting thumbnail: ") + *failure);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> VideoThumbnailService::_captureFrame(
    VideoPlayer& player, std::shared_ptr<const bool> unplayable, QString outputPath) {
    QCoro::Task<void> waitingForDuration = _waitForDuration(player, std::move(unplayable));
    co_await waitingForDuration;
    // A duration still 0 after the limit, or a source that cannot be played, gives no thumbnail.
    const qint64 duration = player.duration().count();
    if (duration <= 0) {
        co_return std::nullopt;
    }
    // One tenth into the video, at most one second (llround rounds half away from zero).
    const milliseconds position(
        std::clamp<qint64>(std::llround(double(duration) * 0.1), 0, kLatestCapture.count()));
    // Opening started playback, which would otherwise run on through the waits
    // below (2.5 s together) and past the moment, or the end, of a short video.
    player.pause();
    // A 4,321 ms video is sought to 432 ms; a 60 s video is sought to 1,000 ms, the cap.
    player.seek(position);
    // Gives the seek and decoder time to work before the size wait; the two waits together are the
    // 2.5 s counted above.
    co_await _clock().sleep(kSettleDelay);
    QCoro::Task<void> waitingForSize = _waitForVideoDimensions(player);
    // Ends at its limit even when no size comes, and the capture goes on.
    co_await waitingForSize;
    QCoro::Task<void> landing = waitForSeekToLand(player);
    co_await landing;

    QCoro::Task<std::optional<QByteArray>> shooting = player.screenshotJpeg();
    const std::optional<QByteArray> jpeg = co_await shooting;
    // No image from the player means no thumbnail and no file.
    if (!jpeg) {
        co_return std::nullopt;
    }
    // Written on a worker; the path is returned only after the write has committed.
    QCoro::Task<void> writing = platform::runInBackground(&writeThumbnailFile, outputPath, *jpeg);
    co_await writing;
    player.dispose();
    co_return outputPath;
}

QCoro::Task<void> VideoThumbnailService::_waitForDuration(VideoPlayer& player,
                                                          std::shared_ptr<const bool> unplayable) {
    // Ends at the first positive duration, at an error, or after 5 s.
    LimitedWait wait(_clock(), kDurationLimit);
    const std::function<void()> stop = wait.stopper();
    wait.track(QObject::connect(&player, &VideoPlayer::durationChanged, [stop](milliseconds d) {
        if (d > 0ms) {
            stop();
        }
    }));
    // A source that cannot be played never gets a duration: no point waiting for one.
    wait.track(
        QObject::connect(&player, &VideoPlayer::errorOccurred, [stop](const QString&) { stop(); }));
    // Checked after connecting, so a duration or error reported before now is not missed.
    if (player.duration() > 0ms || *unplayable) {
        stop();
    }
    const SharedFuture<void> finished = wait.finished();
    co_await finished;
}

QCoro::Task<void> VideoThumbnailService::_waitForVideoDimensions(VideoPlayer& player) {
    LimitedWait wait(_clock(), kDimensionsLimit);
    // Only sizes announced from now on count; unknown is 0.
    auto size = std::make_shared<QSize>(0, 0);
    const auto stopWhenKnown = [size, stop = wait.stopper()] {
        // Stops only when both sides are positive; a width alone keeps waiting.
        if (size->width() > 0 && size->height() > 0) {
            stop();
        }
    };
    wait.track(QObject::connect(&player, &VideoPlayer::widthChanged, [size, stopWhenKnown](int w) {
        size->setWidth(w);
        stopWhenKnown();
    }));
    wait.track(QObject::connect(&player, &VideoPlayer::heightChanged, [size, stopWhenKnown](int h) {
        size->setHeight(h);
        stopWhenKnown();
    }));
    const SharedFuture<void> finished = wait.finished();
    co_await finished;
}

QCoro::Task<void> VideoThumbnailService::waitForSeekToLand(VideoPlayer& player) {
    // A seek that has already landed needs no wait.
    if (!player.isSeeking()) {
        co_return;
    }
    LimitedWait wait(_clock(), kSeekLandingLimit);
    // Ends at seekCompleted or after 3 s; the screenshot is taken either way.
    wait.track(QObject::connect(&player, &VideoPlayer::seekCompleted, wait.stopper()));
    const SharedFuture<void> finished = wait.finished();
    co_await finished;
}

QCoro::Task<qint64> VideoThumbnailService::getCacheSize() {
    co_await init();
    // The directory is measured on a worker thread.
    QCoro::Task<qint64> sizing = platform::runInBackground(&sizeOfCache, *_cacheDir);
    co_return co_await sizing;
}

QCoro::Task<void> VideoThumbnailService::clearCache() {
    co_await init();
    // The map is emptied at once, and the files are deleted afterwards on a worker.
    _memoryCache.clear();
    QCoro::Task<void> deleting = platform::runInBackground(&deleteCacheFiles, *_cacheDir);
    co_await deleting;
}

QCoro::Task<void> VideoThumbnailService::_checkAndEnforceCacheLimit() {
    try {
        QCoro::Task<qint64> sizing = getCacheSize();
        const qint64 size = co_await sizing;
        // A 500 MB limit is 524,288,000 bytes, so a 530,000,000-byte cache asks to free 5,712,000
        // bytes.
        const qint64 limit = qint64(_maxCacheSizeMb) * kBytesPerMegabyte;
        if (size > limit) {
            QCoro::Task<void> freeing = _clearOldestFiles(size - limit);
            co_await freeing;
        }
    } catch (...) {
        // Failures are only logged, since no caller awaits this task.
        debugLog(kLogPrefix + QStringLiteral("Error enforcing cache limit: ") + currentErrorText());
    }
}

QCoro::Task<void> VideoThumbnailService::_clearOldestFiles(qint64 bytesToFree) {
    co_await init();
    QCoro::Task<std::vector<Deletion>> deleting =
        platform::runInBackground(&deleteLeastRecentlyAccessed, *_cacheDir, bytesToFree);
    const std::vector<Deletion> deletions = co_await deleting;
    // Deleted keys leave the map, so getThumbnail extracts them anew; each failure is logged on
    // its own.
    for (const Deletion& deletion : deletions) {
        if (deletion.error) {
            debugLog(kLogPrefix + QStringLiteral("Error deleting cache file: ") + *deletion.error);
        } else {
            _memoryCache.remove(deletion.key);
        }
    }
}

}  // namespace quovex::app
