#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "platform/async/clock.h"
#include "platform/async/shared_future.h"

namespace quovex::platform {
class VideoPlayer;
}

namespace quovex::app {

// Turns video sources (local paths, http and https locations) into cached JPEG
// thumbnails of an early frame, one file per source in "video_thumbnails" of
// the application support directory. One instance per run, on the UI thread;
// extractions run one at a time in request order.
class VideoThumbnailService {
  public:
    static VideoThumbnailService& instance();

    VideoThumbnailService(const VideoThumbnailService&) = delete;
    VideoThumbnailService& operator=(const VideoThumbnailService&) = delete;

    // Resolves and creates the cache directory once; a failure before the
    // directory was resolved is kept and repeated to every later caller.
    QCoro::Task<void> init();

    // The path of the source's cached JPEG, or nothing when no thumbnail could
    // be made (the next request then tries again). Fails only when init fails.
    QCoro::Task<std::optional<QString>> getThumbnail(QString source);

    // Bytes in the regular files directly inside the cache directory; 0 when
    // the directory does not exist.
    QCoro::Task<qint64> getCacheSize();

    // Forgets the remembered paths and deletes the regular files directly
    // inside the cache directory, which stays.
    QCoro::Task<void> clearCache();

    // Takes effect with the next new thumbnail.
    void updateSettings(bool autoClear, int maxCacheSizeMb);
    bool autoClearCache() const { return _autoClearCache; }
    int maxCacheSizeMb() const { return _maxCacheSizeMb; }

    // What a test substitutes for the platform.
    struct TestEnvironment {
        // Returns the application support directory, or throws.
        std::function<QString()> applicationSupportDirectory;
        // Source of the extraction's time limits; the system clock when null.
        platform::Clock* clock = nullptr;
        // Told when an extraction starts (finished false) and when it ends.
        std::function<void(const QString& source, bool finished)> extractionObserver;
    };

    // Returns the instance to its state at the start of a run, engine
    // initialisation included, and installs `environment`. Work still queued
    // or running must have finished.
    void resetForTesting(TestEnvironment environment);

  private:
    using Extraction = std::function<QCoro::Task<std::optional<QString>>()>;

    VideoThumbnailService();

    static QString _getCacheKey(const QString& source);
    static platform::SharedFuture<void> _ensureVideoEngineInitialized();

    void _initialize();
    QCoro::Task<std::optional<QString>> _runSerializedExtraction(Extraction task);
    QCoro::Task<std::optional<QString>> _extractThumbnail(QString source, QString outputPath);
    // `unplayable` turns true when the player reports that the source cannot be played.
    QCoro::Task<std::optional<QString>> _captureFrame(platform::VideoPlayer& player,
                                                      std::shared_ptr<const bool> unplayable,
                                                      QString outputPath);
    QCoro::Task<void> _waitForDuration(platform::VideoPlayer& player,
                                       std::shared_ptr<const bool> unplayable);
    QCoro::Task<void> _waitForVideoDimensions(platform::VideoPlayer& player);
    // Until the frame seeked to is the current one (bounded: the seek may never land).
    QCoro::Task<void> waitForSeekToLand(platform::VideoPlayer& player);
    QCoro::Task<void> _checkAndEnforceCacheLimit();
    QCoro::Task<void> _clearOldestFiles(qint64 bytesToFree);
    void _notifyExtraction(const QString& source, bool finished) const;
    platform::Clock& _clock() const;

    std::optional<QString> _cacheDir;
    std::optional<platform::SharedFuture<void>> _initFuture;
    QHash<QString, QString> _memoryCache;
    QHash<QString, platform::Completer<std::optional<QString>>> _pending;
    platform::SharedFuture<void> _extractionQueue = platform::SharedFuture<void>::ready();
    int _maxCacheSizeMb = 500;
    bool _autoClearCache = false;

    TestEnvironment _environment;

    static std::optional<platform::SharedFuture<void>> _videoEngineInitialization;
};

inline VideoThumbnailService& videoThumbnailService() {
    return VideoThumbnailService::instance();
}

}  // namespace quovex::app
