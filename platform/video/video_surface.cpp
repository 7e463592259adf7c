#include "platform/video/video_surface.h"

#include <QPainter>

#include "platform/video/video_output.h"

namespace quovex::platform {

VideoSurface::VideoSurface(VideoOutput* output, QWidget* parent)
    : QWidget(parent), output_(output) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (output_ != nullptr) {
        connect(output_, &VideoOutput::frameChanged, this, qOverload<>(&QWidget::update));
    }
    updateTargetSize();
}

void VideoSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QImage frame = output_ ? output_->frame() : QImage();
    if (frame.isNull()) {
        return;
    }
    // Until the output has drawn at the new size, keep the picture's proportions.
    QSizeF size = QSizeF(frame.size()) / devicePixelRatioF();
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
