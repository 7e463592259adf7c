#pragma once

#include <QObject>

#include <memory>
#include <optional>

#include "app/models/media_item.h"
#include "app/views/common/network_image.h"
#include "app/views/grid/clip_painting.h"

namespace quovex::app {

class VideoThumbnailRequest;

// The picture of one clip: picks the source by the tile's rules (a video
// thumbnail, an http image, a local image or nothing), asks for it and says
// what to draw. One per shown tile, clip or drag image.
class ClipThumbnail : public QObject {
    Q_OBJECT
  public:
    enum class Purpose {
        tile,       // the clip tile: video thumbnails of the location
        dragImage,  // a drag image: video thumbnails of the thumbnail path
    };

    ClipThumbnail(const MediaItem& item, DecodeSize decodeSize, Purpose purpose,
                  QObject* parent = nullptr);
    ~ClipThumbnail() override;

    ClipThumbnailState state() const;

  signals:
    void changed();

  private:
    Purpose purpose_;
    bool fromNetwork_ = false;
    std::shared_ptr<ImageRequest> image_;
    VideoThumbnailRequest* video_ = nullptr;
};

}  // namespace quovex::app
