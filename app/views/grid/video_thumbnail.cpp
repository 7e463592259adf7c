/*
 * VideoThumbnailRequest asks the thumbnail service for a still of a video and loads that file
 * through ImageLoader at its decode size. It emits changed at each step, and display() reduces its
 * state to placeholder, picture or error. VideoThumbnail owns one request and answers each changed
 * with refresh. refresh shows the placeholder or error child over the whole rect; once the display
 * is picture, the widget paints the picture itself with drawFitted.
 */
#include "app/views/grid/video_thumbnail.h"

#include <QPainter>

#include <cmath>

#include "app/services/video_thumbnail_service.h"
#include "app/views/common/network_image.h"
#include "platform/async/event_loop.h"

namespace quovex::app {

VideoThumbnailRequest::VideoThumbnailRequest(DecodeSize decodeSize, QObject* parent)
    : QObject(parent), decodeSize_(decodeSize) {}

VideoThumbnailRequest::~VideoThumbnailRequest() = default;

void VideoThumbnailRequest::setVideoPath(const QString& videoPath) {
    // asked_ lets the first call load even for an empty path; asking again for the same path does
    // nothing.
    if (asked_ && videoPath == videoPath_) {
        return;
    }
    asked_ = true;
    videoPath_ = videoPath;
    _loadThumbnail();
}

QCoro::Task<void> VideoThumbnailRequest::_loadThumbnail() {
    // Each load takes a new ticket. A later setVideoPath raises latest_, so an older load that
    // resumes finds its ticket stale and leaves the state alone.
    const quint64 ticket = ++latest_;
    _isLoading = true;
    _hasError = false;
    picture_.reset();
    emit changed();

    QPointer<VideoThumbnailRequest> self(this);
    const QString videoPath = videoPath_;
    std::optional<QString> result;
    bool failed = false;
    try {
        // The placeholder gets its frame even when the answer is at hand.
        co_await platform::yieldToEventLoop();
        // self is null when the request was destroyed while suspended, so no member may be touched
        // then.
        if (!self || ticket != latest_) {
            co_return;
        }
        result = co_await videoThumbnailService().getThumbnail(videoPath);
    } catch (const std::exception&) {
        failed = true;
    }
    if (!self || ticket != latest_) {
        co_return;
    }
    _isLoading = false;
    if (failed) {
        _hasError = true;
    } else {
        _thumbnailPath = result;
        // A null or empty path from the service counts as an error, as does any std::exception the
        // service throws.
        _hasError = !result || result->isEmpty();
    }
    showPictureOf(_hasError ? std::nullopt : _thumbnailPath);
    emit changed();
}

void VideoThumbnailRequest::showPictureOf(const std::optional<QString>& path) {
    picture_.reset();
    if (!path) {
        return;
    }
    picture_ = ImageLoader::instance().load(*path, decodeSize_);
    // The image request's own changes are passed on, so a refresh follows when the picture
    // finishes loading or fails.
    connect(picture_.get(), &ImageRequest::changed, this, &VideoThumbnailRequest::changed);
}

VideoThumbnailRequest::Display VideoThumbnailRequest::display() const {
    if (_isLoading) {
        return Display::placeholder;
    }
    if (_hasError || !picture_) {
        return Display::error;
    }
    switch (picture_->status()) {
        case ImageRequest::Status::loading:
            return Display::placeholder;
        case ImageRequest::Status::ready:
            return Display::picture;
        case ImageRequest::Status::failed:
            break;
    }
    return Display::error;
}

const QImage& VideoThumbnailRequest::picture() const {
    // A static empty image keeps the returned reference valid when there is no picture.
    static const QImage none;
    return picture_ ? picture_->image() : none;
}

VideoThumbnail::VideoThumbnail(QString videoPath, Fit fit, QWidget* placeholder, QWidget* errorView,
                               QWidget* parent)
    : QWidget(parent),
      fit_(fit),
      placeholder_(placeholder),
      errorView_(errorView),
      request_(new VideoThumbnailRequest({}, this)) {
    for (QWidget* child : {placeholder, errorView}) {
        if (child) {
            child->setParent(this);
            child->hide();
        }
    }
    // The connection is made before the path is set, so the changed emitted as the load begins
    // already reaches refresh.
    connect(request_, &VideoThumbnailRequest::changed, this, &VideoThumbnail::refresh);
    request_->setVideoPath(videoPath);
    refresh();
}

void VideoThumbnail::setVideoPath(const QString& videoPath) {
    request_->setVideoPath(videoPath);
}

void VideoThumbnail::refresh() {
    const VideoThumbnailRequest::Display display = request_->display();
    for (const auto& [child, shown] :
         {std::pair{placeholder_, display == VideoThumbnailRequest::Display::placeholder},
          std::pair{errorView_, display == VideoThumbnailRequest::Display::error}}) {
        if (child) {
            // Geometry is set on every refresh, and resizeEvent calls refresh, so the children
            // keep covering the whole widget.
            child->setGeometry(rect());
            child->setVisible(shown);
        }
    }
    update();
}

void VideoThumbnail::resizeEvent(QResizeEvent*) {
    refresh();
}

void VideoThumbnail::paintEvent(QPaintEvent*) {
    if (request_->display() != VideoThumbnailRequest::Display::picture) {
        return;
    }
    QPainter painter(this);
    drawFitted(painter, rect(), request_->picture(), fit_);
}

void drawFitted(QPainter& painter, const QRectF& target, const QImage& picture,
                VideoThumbnail::Fit fit) {
    if (picture.isNull() || target.isEmpty()) {
        return;
    }
    if (fit == VideoThumbnail::Fit::cover && picture.devicePixelRatio() == 1) {
        // Decoded for this box's device pixels already: the middle is copied
        // as it is. Scaling would cost every frame, and Qt spreads smooth
        // scaling over worker threads that the UI thread then waits for.
        const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
        // A 100x100 target at ratio 2 is 200x200 device pixels. A 200x210 picture gives scale
        // max(1, 0.95) = 1, so its middle 200x200 from (0, 5) is drawn into the 100x100 target
        // unscaled.
        const QSizeF pixels = target.size() * ratio;
        const double scale =
            std::max(pixels.width() / picture.width(), pixels.height() / picture.height());
        // Within 2% of 1, the picture is cropped rather than scaled.
        if (std::abs(scale - 1) < 0.02) {
            const QSize size = pixels.toSize().boundedTo(picture.size());
            const QRect source(QPoint((picture.width() - size.width()) / 2,
                                      (picture.height() - size.height()) / 2),
                               size);
            painter.drawImage(QRectF(target.topLeft(), QSizeF(size) / ratio), picture, source);
            return;
        }
    }
    const QSizeF own = picture.deviceIndependentSize();
    // With any fit other than cover, a 160x90 picture in a 100x100 target becomes 100x56.25,
    // placed 21.875 below the target's top. Cover expands the picture instead, and the clip cuts
    // off the overflow.
    const QSizeF scaled =
        own.scaled(target.size(), fit == VideoThumbnail::Fit::cover ? Qt::KeepAspectRatioByExpanding
                                                                    : Qt::KeepAspectRatio);
    const QRectF placed(target.center().x() - scaled.width() / 2,
                        target.center().y() - scaled.height() / 2, scaled.width(), scaled.height());
    painter.save();
    painter.setClipRect(target, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(placed, picture);
    painter.restore();
}

}  // namespace quovex::app
