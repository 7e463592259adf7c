/*
 * Shows a remote image in a fixed box, but only after a check that the address answers, and keeps
 * a caller-given placeholder visible whenever no image is shown. Construction and setUrl both run
 * startCheck. It bumps a generation counter, clears the old result and request, and starts the
 * check coroutine; available drops any answer from an older generation. A passing check asks the
 * shared loader for an image decoded to cover the box, and the request's changed signal drives
 * showImage. showImage emits shownChanged only when the image goes from shown to not shown, or
 * back.
 */
#include <QPainter>
#include <QPainterPath>

#include "app/views/common/image_availability.h"
#include "app/views/common/network_image.h"

namespace quovex::app {

SafeNetworkImage::SafeNetworkImage(Fields fields, QWidget* placeholder, QWidget* parent,
                                   platform::Clock& clock)
    : QWidget(parent), fields_(std::move(fields)), placeholder_(placeholder), clock_(&clock) {
    const QSize box = fields_.size.toSize();
    setFixedSize(box);
    if (placeholder_) {
        placeholder_->setParent(this);
        placeholder_->setGeometry(rect());
        placeholder_->show();
    }
    startCheck();
}

SafeNetworkImage::~SafeNetworkImage() = default;

void SafeNetworkImage::setUrl(std::optional<QString> url) {
    // The same address, including none at all, keeps the current check or image.
    if (url == fields_.url) {
        return;
    }
    fields_.url = std::move(url);
    startCheck();
}

QSize SafeNetworkImage::sizeHint() const {
    return fields_.size.toSize();
}

void SafeNetworkImage::startCheck() {
    // Bumped first, so any check still in flight no longer matches and its answer is ignored.
    const quint64 generation = ++generation_;
    checkResult_.reset();
    request_.reset();
    // Clears the old picture at once, which shows the placeholder until the new check answers.
    showImage(QImage());
    const std::optional<QUrl> url = usableImageUrl(fields_.url);
    if (!url) {
        return;
    }
    // Passing a QPointer rather than this means a widget deleted during the check simply gets no
    // answer.
    check(QPointer<SafeNetworkImage>(this), generation, *url, fields_.timeout, clock_);
}

QCoro::Task<void> SafeNetworkImage::check(QPointer<SafeNetworkImage> self, quint64 generation,
                                          QUrl url, std::chrono::milliseconds timeout,
                                          platform::Clock* clock) {
    bool ok = false;
    try {
        ok = co_await checkImageAvailable(url, timeout, *clock);
    } catch (...) {
        ok = false;
    }
    if (self) {
        self->available(generation, url, ok);
    }
}

void SafeNetworkImage::available(quint64 generation, const QUrl& url, bool ok) {
    if (generation != generation_) {
        return;
    }
    checkResult_ = ok;
    emit checked(ok);
    if (!ok) {
        return;
    }
    // The checked address itself, never the raw text: the loader reads
    // anything not starting with "http" as a file path.
    const QSize pixels = (fields_.size * devicePixelRatioF()).toSize();
    request_ =
        ImageLoader::instance().load(url.toString(QUrl::FullyEncoded), DecodeSize::cover(pixels));
    // Holding the request weakly and comparing it with request_ ignores signals from a request
    // that a later startCheck replaced.
    const auto follow = [this, request = std::weak_ptr<ImageRequest>(request_)] {
        const std::shared_ptr<ImageRequest> current = request.lock();
        if (!current || current != request_) {
            return;
        }
        if (current->status() == ImageRequest::Status::ready) {
            showImage(current->image());
        } else if (current->status() == ImageRequest::Status::failed) {
            showImage(QImage());
        }
    };
    connect(request_.get(), &ImageRequest::changed, this, follow);
    // Run once now in case the request is already ready or failed when connected.
    follow();
}

void SafeNetworkImage::showImage(QImage image) {
    const bool wasShown = showsImage();
    image_ = std::move(image);
    if (!image_.isNull()) {
        image_.setDevicePixelRatio(devicePixelRatioF());
    }
    if (placeholder_) {
        placeholder_->setVisible(image_.isNull());
    }
    update();
    if (wasShown != showsImage()) {
        emit shownChanged();
    }
}

void SafeNetworkImage::paintEvent(QPaintEvent*) {
    if (image_.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (fields_.borderRadius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), fields_.borderRadius, fields_.borderRadius);
        painter.setClipPath(clip);
    }
    // Decoded at the box's pixel size: copied, not scaled.
    const QSizeF shown = image_.deviceIndependentSize();
    painter.drawImage(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2),
                      image_);
}

void SafeNetworkImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (placeholder_) {
        placeholder_->setGeometry(rect());
    }
}

}  // namespace quovex::app
