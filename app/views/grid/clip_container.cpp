/*
 * A square media tile that paints itself from `layoutClipTile` and `paintClipTile`, using its
 * current options and the state of a `ClipThumbnail` child. The constructor fixes the size when
 * one is given and then creates the thumbnail. `setItem` replaces the thumbnail for the new item,
 * and the thumbnail's `changed` signal repaints the tile. A left press followed by a left release
 * inside the tile runs the close callback when the release lands on the close badge, and the tap
 * callback otherwise.
 */
#include "app/views/grid/clip_container.h"

#include <QMouseEvent>
#include <QPainter>

#include "app/theme/quovex_theme.h"
#include "app/views/grid/clip_thumbnail.h"

namespace quovex::app {

namespace {
// 24 × 3600 × 1,000,000 microseconds.
constexpr qint64 kMicrosecondsPerDay = 86'400'000'000LL;
}

ClipContainer::ClipContainer(MediaItem item, bool isSelected, std::function<void()> onTap,
                             std::optional<double> size, bool showCloseButton,
                             std::function<void()> onClose, QWidget* parent)
    : QWidget(parent),
      item_(std::move(item)),
      isSelected_(isSelected),
      onTap_(std::move(onTap)),
      size_(size),
      showCloseButton_(showCloseButton),
      onClose_(std::move(onClose)) {
    setMinimumSize(int(kMinimumClipEdge), int(kMinimumClipEdge));
    // With a given size the tile is a fixed square, its edge rounded up to whole pixels; without
    // one, only the minimum applies.
    if (size_) {
        const int edge = int(std::ceil(effectiveClipEdge(size_, 0)));
        setFixedSize(edge, edge);
    }
    reloadThumbnail();
}

ClipContainer::~ClipContainer() = default;

void ClipContainer::setItem(MediaItem item) {
    item_ = std::move(item);
    reloadThumbnail();
    update();
}

void ClipContainer::setSelected(bool isSelected) {
    if (isSelected_ != isSelected) {
        isSelected_ = isSelected;
        update();
    }
}

void ClipContainer::reloadThumbnail() {
    // Deleting the old thumbnail also drops its `changed` connection. The decode size follows the
    // device pixel ratio at the time of this call.
    delete thumbnail_;
    const double ratio = devicePixelRatioF();
    thumbnail_ =
        new ClipThumbnail(item_, clipDecodeSize(size_, ratio), ClipThumbnail::Purpose::tile, this);
    connect(thumbnail_, &ClipThumbnail::changed, this, qOverload<>(&QWidget::update));
}

QString ClipContainer::formatDate(const DateTime& date) {
    return formatDate(date, DateTime::now());
}

QString ClipContainer::formatDate(const DateTime& date, const DateTime& now) {
    // This counts whole 24-hour spans, truncated, not calendar days. For example, 23 hours ago
    // gives 0 ("Today") even if the date fell yesterday, and 47 hours ago gives 1 ("Yesterday").
    const qint64 days = date.microsecondsUntil(now) / kMicrosecondsPerDay;
    if (days == 0) {
        return QStringLiteral("Today");
    }
    if (days == 1) {
        return QStringLiteral("Yesterday");
    }
    if (days < 7) {
        return QString::number(days) + QStringLiteral("d ago");
    }
    // A week or more: month/day without leading zeros or year, e.g. "3/14".
    return QString::number(date.month()) + QLatin1Char('/') + QString::number(date.day());
}

ClipTileOptions ClipContainer::options() const {
    return {.isSelected = isSelected_, .size = size_, .showCloseButton = showCloseButton_};
}

ClipTileLayout ClipContainer::tileLayout() const {
    return layoutClipTile(item_, QRectF(rect()), options(), QuovexTheme::of(this));
}

QSize ClipContainer::sizeHint() const {
    const int edge = int(std::ceil(effectiveClipEdge(size_, 140)));
    return {edge, edge};
}

void ClipContainer::setPaintOpacity(double opacity) {
    paintOpacity_ = opacity;
    update();
}

ClipThumbnailState ClipContainer::thumbnailState() const {
    return thumbnail_->state();
}

void ClipContainer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(paintOpacity_);
    const QuovexColors& colors = QuovexTheme::of(this);
    paintClipTile(painter, layoutClipTile(item_, QRectF(rect()), options(), colors), item_,
                  options(), thumbnail_->state(), colors);
}

void ClipContainer::mousePressEvent(QMouseEvent* event) {
    // The press is accepted only when there is a callback to run. Otherwise it goes on to the
    // parent, though `pressed_` still records the left press.
    pressed_ = event->button() == Qt::LeftButton;
    event->setAccepted(pressed_ && (onTap_ || onClose_));
}

void ClipContainer::mouseReleaseEvent(QMouseEvent* event) {
    // A release with no matching left press, or one outside the tile, counts as neither a tap nor
    // a close. `pressed_` is reset so a later release cannot count.
    if (!pressed_ || event->button() != Qt::LeftButton ||
        !rect().contains(event->position().toPoint())) {
        pressed_ = false;
        event->ignore();
        return;
    }
    pressed_ = false;
    // The layout is computed at release time, so the badge rectangle matches the present size. A
    // hit on the badge never falls through to `onTap_`, even without `onClose_`.
    const ClipTileLayout layout = tileLayout();
    if (layout.closeBadge && layout.closeBadge->contains(event->position())) {
        if (onClose_) {
            onClose_();
        }
    } else if (onTap_) {
        onTap_();
    }
    event->accept();
}

}  // namespace quovex::app
