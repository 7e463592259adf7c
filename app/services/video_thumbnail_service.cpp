#include "app/services/video_thumbnail_service.h"

namespace quovex::app {

VideoThumbnailService& VideoThumbnailService::instance() {
    static VideoThumbnailService* _instance = new VideoThumbnailService;
    return *_instance;
}

void VideoThumbnailService::updateSettings(bool autoClear, int maxCacheSizeMb) {
    _autoClearCache = autoClear;
    _maxCacheSizeMb = maxCacheSizeMb;
}

}  // namespace quovex::app
