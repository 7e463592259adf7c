#include "platform/video/video_surface.h"

#include <QPainter>

#include <cmath>

#include "platform/video/video_output.h"

namespace quovex::platform {

VideoSurface::VideoSurface(VideoOutput* output, QWidget* parent)
    : QWidget(parent), output_(output) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (output_ != nullptr) {
        connect(output_, &VideoOutput::frameChanged, this, &VideoSurface::onFrame);
    }
    updateTargetSize();
}

QRect VideoSurface::pictureRect() const {
    const QSize video = output_ ? output_->videoSize() : QSize();
    if (video.isEmpty()) {
        return rect();
    }
    QSizeF picture(video);
    picture.scale(QSizeF(size()), Qt::KeepAspectRatio);
    QRectF box(QPointF(0, 0), picture);
    box.moveCenter(QRectF(rect()).center());
    return box.toAlignedRect() & rect();
}

void VideoSurface::onFrame() {
    const QSize frame = output_ ? output_->frame().size() : QSize();
    // A frame of the size painted last has its black in the same place.
    if (frame == paintedFrameSize_) {
        update(pictureRect());
    } else {
        update();
    }
}

void VideoSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QImage frame = output_ ? output_->frame() : QImage();
    paintedFrameSize_ = frame.size();
    const double ratio = devicePixelRatioF();
    const QSize pixels(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
    if (frame.size() == pixels) {
        // Drawn at the widget's own size in device pixels: a plain copy, no
        // filtering (which the painter would spread over worker threads and wait for).
        painter.drawImage(QRectF(rect()), frame, QRectF(frame.rect()));
        return;
    }
    painter.fillRect(rect(), Qt::black);
    if (frame.isNull()) {
        return;
    }
    // Until the output has drawn at the new size, keep the picture's proportions.
    QSizeF size = QSizeF(frame.size()) / ratio;
    size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    QRectF target(QPointF(0, 0), size);
    target.moveCenter(QRectF(rect()).center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, frame);
}

void VideoSurface::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateTargetSize();
}

void VideoSurface::updateTargetSize() {
    if (output_ != nullptr) {
        output_->setTargetSize(size() * devicePixelRatioF());
    }
}

}  // namespace quovex::platform
