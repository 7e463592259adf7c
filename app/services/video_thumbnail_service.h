#pragma once

namespace quovex::app {

// Turns video sources into cached JPEG thumbnails; one instance per run.
class VideoThumbnailService {
  public:
    static VideoThumbnailService& instance();

    VideoThumbnailService(const VideoThumbnailService&) = delete;
    VideoThumbnailService& operator=(const VideoThumbnailService&) = delete;

    // Takes effect with the next new thumbnail.
    void updateSettings(bool autoClear, int maxCacheSizeMb);
    bool autoClearCache() const { return _autoClearCache; }
    int maxCacheSizeMb() const { return _maxCacheSizeMb; }

  private:
    VideoThumbnailService() = default;

    int _maxCacheSizeMb = 500;
    bool _autoClearCache = false;
};

inline VideoThumbnailService& videoThumbnailService() {
    return VideoThumbnailService::instance();
}

}  // namespace quovex::app
