/*
 * Chooses and requests the thumbnail for one clip, and maps that request's progress to a
 * ClipThumbnailState. The constructor starts a video thumbnail request, an image load, or neither.
 * Either request's changed signal is forwarded as changed, after which state() is read to learn
 * what to draw.
 */
#include "app/views/grid/clip_thumbnail.h"

#include "app/views/common/network_image.h"
#include "app/views/grid/video_thumbnail.h"

namespace quovex::app {

ClipThumbnail::ClipThumbnail(const MediaItem& item, DecodeSize decodeSize, Purpose purpose,
                             QObject* parent)
    : QObject(parent), purpose_(purpose) {
    const std::optional<QString>& path = item.thumbnailPath();
    const bool picture = hasImageThumbnail(path);
    // Videos whose thumbnail path is not an image get a generated thumbnail. Tiles use the
    // location when it is set and non-empty, while drag images keep the thumbnail path. A video
    // with no path starts no request and stays a placeholder.
    if (item.isVideo() && path && !picture) {
        QString source = *path;
        if (purpose == Purpose::tile && item.location() && !item.location()->isEmpty()) {
            source = *item.location();
        }
        video_ = new VideoThumbnailRequest(decodeSize, this);
        connect(video_, &VideoThumbnailRequest::changed, this, &ClipThumbnail::changed);
        video_->setVideoPath(source);
    } else if ((path && path->startsWith(QLatin1String("http"))) ||
               (item.hasLocalThumbnail() && picture)) {
        // Remembered so that, while the image loads, state() shows a spinner for downloads and the
        // bare background for local decoding.
        fromNetwork_ = path->startsWith(QLatin1String("http"));
        image_ = ImageLoader::instance().load(*path, decodeSize);
        connect(image_.get(), &ImageRequest::changed, this, &ClipThumbnail::changed);
    }
}

ClipThumbnail::~ClipThumbnail() = default;

ClipThumbnailState ClipThumbnail::state() const {
    using Kind = ClipThumbnailState::Kind;
    ClipThumbnailState s;
    if (video_) {
        switch (video_->display()) {
            case VideoThumbnailRequest::Display::picture:
                s.kind = Kind::image;
                s.image = video_->picture();
                break;
            case VideoThumbnailRequest::Display::placeholder:
                // The drag image shows its placeholder while the thumbnail loads.
                s.kind = purpose_ == Purpose::tile ? Kind::videoSpinner : Kind::placeholderIcon;
                break;
            case VideoThumbnailRequest::Display::error:
                s.kind = Kind::placeholderIcon;
                break;
        }
        return s;
    }
    // With no request at all, the default state, a placeholder icon, is returned.
    if (!image_) {
        return s;
    }
    switch (image_->status()) {
        case ImageRequest::Status::ready:
            s.kind = Kind::image;
            s.image = image_->image();
            break;
        case ImageRequest::Status::loading:
            s.kind = fromNetwork_ ? Kind::spinner : Kind::empty;
            s.progress = image_->progress();
            break;
        case ImageRequest::Status::failed:
            s.kind = Kind::placeholderIcon;
            break;
    }
    return s;
}

}  // namespace quovex::app
