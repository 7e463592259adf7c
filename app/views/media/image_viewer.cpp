/*
 * Runs the full-window image and video viewer over the items of a list, one current item at a
 * time. ImageViewerOverlay holds the state: the items, the current item and its index, the scale
 * with its transform, the picture request and the video player. The painted children (ZoomSurface,
 * the top and bottom bars, two arrows) read that state back through display(), controlRect(),
 * isShown() and isEnabled(), and call back into it for clicks, drags and wheel turns. Each change
 * of item or zoom ends in redraw(), which syncs the failure card and repaints every child.
 * showImageViewerAsync puts a viewer in a WindowOverlay and waits for it to close, and
 * openTilesViewer wraps that with the playback flag and browser selection.
 */
#include "app/views/media/image_viewer.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

#include "app/core/utils/failure_reason.h"
#include "app/providers/browser_provider.h"
#include "app/providers/paged_items_provider.h"
#include "app/theme/material_icons.h"
#include "app/theme/quovex_colors.h"
#include "app/theme/text_scale.h"
#include "app/views/common/failure_card.h"
#include "app/views/common/failure_view.h"
#include "app/views/common/spinner.h"
#include "app/views/common/window_overlay.h"
#include "app/views/media/video_player.h"
#include "platform/state/clock_provider.h"
#include "platform/state/state.h"

namespace quovex::app {

namespace {

// One zoom step, added to or taken from the scale by the buttons, the keys and each wheel notch.
constexpr double kZoomStep = 0.25;
// The angle delta of one standard wheel notch, in eighths of a degree; smaller deltas from
// fine-grained wheels and touchpads add up until they reach it.
constexpr int kWheelNotch = 120;
// Bounds on the width pictures are decoded at, whatever the viewer's size and pixel ratio (see
// decodeWidth()).
constexpr int kMinDecodeWidth = 256;
constexpr int kMaxDecodeWidth = 4096;
// Bar heights, button edges and margins in logical pixels; controlRect() and layoutChildren()
// derive every hit region and child geometry from them.
constexpr double kTopBarHeight = 84;
constexpr double kBottomBarHeight = 72;
constexpr double kBarPadding = 16;
constexpr double kButtonEdge = 40;
constexpr double kZoomLabelWidth = 80;
constexpr double kArrowEdge = 48;
constexpr double kArrowMargin = 16;
// The edge of the square box that stands in for content without a decoded picture.
constexpr double kPlaceholderEdge = 400;
constexpr int kBarrierAlpha = 222;  // 87 % of 255

using Control = ImageViewerOverlay::Control;

// The source of a video item: its location, else its thumbnail path.
QString videoSourceOf(const MediaItem& item) {
    // A location that is present but empty counts as absent, so the thumbnail path is used; an
    // empty result leaves the viewer on its placeholder.
    if (item.location() && !item.location()->isEmpty()) {
        return *item.location();
    }
    return item.thumbnailPath().value_or(QString());
}

// A vertical shade drawn from a picture made once per size: gradient fills
// of this size on every video frame would stall the UI thread.
class ShadeCache {
  public:
    ShadeCache(QColor top, QColor bottom) : top_(top), bottom_(bottom) {}

    // The image is rebuilt only when the widget's size in device pixels changes; any other paint
    // just blits it.
    void paint(QPainter& painter, const QWidget* widget) {
        const double ratio = widget->devicePixelRatioF();
        const QSize pixels(int(std::ceil(widget->width() * ratio)),
                           int(std::ceil(widget->height() * ratio)));
        // A change of device pixel ratio with the same logical size also changes `pixels`, so
        // moving to another screen redraws the gradient at the new density.
        if (image_.size() != pixels) {
            image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            image_.fill(Qt::transparent);
            QPainter fill(&image_);
            QLinearGradient shade(0, 0, 0, pixels.height());
            shade.setColorAt(0, top_);
            shade.setColorAt(1, bottom_);
            fill.fillRect(image_.rect(), shade);
            // Tagging the image with the ratio makes drawImage place it at the widget's logical
            // size, not its device size.
            image_.setDevicePixelRatio(ratio);
        }
        painter.drawImage(QPointF(0, 0), image_);
    }

  private:
    QColor top_;
    QColor bottom_;
    QImage image_;
};

void paintButton(QPainter& painter, const QRectF& box, const QString& icon, bool enabled) {
    // Disabled buttons use white at 77 of 255 alpha, so they read as faint on the dark shade.
    drawMaterialIcon(painter, box, icon, enabled ? QColor(Qt::white) : QColor(255, 255, 255, 77),
                     24);
}

// A painted bar of the viewer: its controls are hit regions with tooltips.
class ViewerBar : public QWidget {
  public:
    ViewerBar(ImageViewerOverlay* viewer, QList<Control> controls, QColor top, QColor bottom)
        : QWidget(viewer), viewer_(viewer), controls_(std::move(controls)), shade_(top, bottom) {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_NoSystemBackground);
    }

  protected:
    // Subclasses reach the viewer's state through this to paint the current item and the control
    // rectangles.
    ImageViewerOverlay* viewer() const { return viewer_; }

    // The control under `point` (bar coordinates) that is shown.
    std::optional<Control> hit(const QPointF& point) const {
        // Controls are tested in list order; the first shown one whose rectangle contains the
        // point wins.
        for (const Control control : controls_) {
            // controlRect() is in viewer coordinates; translating by -pos() brings it into this
            // bar's coordinates, since each bar is a direct child of the viewer.
            if (viewer_->isShown(control) &&
                QRectF(viewer_->controlRect(control)).translated(-pos()).contains(point)) {
                return control;
            }
        }
        return std::nullopt;
    }

    void paintShade(QPainter& painter) { shade_.paint(painter, this); }

    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            if (const std::optional<Control> control = hit(help->pos())) {
                // Passing the control's rectangle keeps the tip up only while the pointer stays
                // over that control.
                QToolTip::showText(help->globalPos(), viewer_->toolTipOf(*control), this,
                                   viewer_->controlRect(*control).translated(-pos()));
            } else {
                QToolTip::hideText();
                // With no control under the pointer the event is ignored, so the bar shows no
                // tooltip of its own.
                event->ignore();
            }
            return true;
        }
        return QWidget::event(event);
    }

    void mousePressEvent(QMouseEvent* event) override {
        // Presses are accepted even off any control, so they do not fall through to the widgets
        // beneath the bar.
        event->accept();
        pressed_ = event->button() == Qt::LeftButton ? hit(event->position()) : std::nullopt;
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        // The pressed control is cleared on every release, so a later release cannot reuse an old
        // press.
        const std::optional<Control> pressed = std::exchange(pressed_, std::nullopt);
        // A click fires only when the left button is released over the same control it was pressed
        // on and the viewer reports it enabled; dragging off the control cancels it.
        if (!pressed || event->button() != Qt::LeftButton || hit(event->position()) != pressed ||
            !viewer_->isEnabled(*pressed)) {
            return;
        }
        switch (*pressed) {
            case Control::close:
                viewer_->close();
                break;
            case Control::zoomOut:
                viewer_->_zoomOut();
                break;
            case Control::zoomIn:
                viewer_->_zoomIn();
                break;
            case Control::fit:
                viewer_->_resetZoom();
                break;
            case Control::previous:
                viewer_->_navigatePrevious();
                break;
            case Control::next:
                viewer_->_navigateNext();
                break;
        }
    }

  private:
    ImageViewerOverlay* viewer_;
    QList<Control> controls_;
    ShadeCache shade_;
    std::optional<Control> pressed_;
};

// Name, artifact with the revision badge, a video's position and the close button.
class TopBar : public ViewerBar {
  public:
    // Shade fades from black at 180 alpha at the top to clear at the bottom.
    explicit TopBar(ImageViewerOverlay* viewer)
        : ViewerBar(viewer, {Control::close}, QColor(0, 0, 0, 180), QColor(0, 0, 0, 0)) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintShade(painter);
        painter.setRenderHint(QPainter::Antialiasing);
        const MediaItem& item = viewer()->currentItem();
        const QRectF close = QRectF(viewer()->controlRect(Control::close)).translated(-pos());
        // The text is laid out from the right: the close button, then a video's position text, and
        // the name and artifact get what is left.
        double right = close.left() - kBarPadding;
        // Images show their position in the bottom bar instead, so it is only measured here for
        // videos.
        const QString position =
            viewer()->currentItem().isVideo() ? viewer()->positionText() : QString();
        if (!position.isEmpty()) {
            painter.setFont(scaledFont(14, QFont::Medium));
            const double w = painter.fontMetrics().horizontalAdvance(position);
            painter.setPen(QColor(255, 255, 255, 200));
            painter.drawText(QRectF(right - w, 0, w, height()), Qt::AlignVCenter, position);
            right -= w + kBarPadding;
        }
        const double left = kBarPadding;
        // Clamped to zero so a very narrow viewer elides the text to nothing rather than passing a
        // negative width.
        const double textWidth = std::max(0.0, right - left);

        const QFont nameFont = scaledFont(16, QFont::DemiBold);
        painter.setFont(nameFont);
        painter.setPen(Qt::white);
        const QFontMetricsF nameMetrics(nameFont);
        // The name line starts 14 px from the top and is one font line high.
        const QRectF nameRect(left, 14, textWidth, nameMetrics.height());
        // Unclipped: accents and stacked marks may rise above the font's line
        // box, which is all the rect is.
        painter.drawText(nameRect,
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                         nameMetrics.elidedText(item.name(), Qt::ElideRight, textWidth));

        const QFont smallFont = scaledFont(13);
        const QFontMetricsF smallMetrics(smallFont);
        const QFont badgeFont = scaledFont(11, QFont::DemiBold);
        const QFontMetricsF badgeMetrics(badgeFont);
        // The artifact line sits 4 px under the name.
        const double lineTop = nameRect.bottom() + 4;
        const double lineHeight = smallMetrics.height();
        // The badge is the revision's width plus 12 px of padding, and no badge at all when the
        // revision is empty.
        const double badgeWidth =
            item.revision().isEmpty() ? 0 : badgeMetrics.horizontalAdvance(item.revision()) + 12;
        // The artifact gives up the badge's width plus an 8 px gap, so both fit in textWidth; e.g.
        // textWidth 300 and a badge of 40 leave 252 for the artifact.
        const double artifactWidth =
            std::max(0.0, textWidth - (badgeWidth > 0 ? badgeWidth + 8 : 0));
        const QString artifact =
            smallMetrics.elidedText(item.artifactName(), Qt::ElideRight, artifactWidth);
        painter.setFont(smallFont);
        painter.setPen(QColor(255, 255, 255, 180));
        painter.drawText(QRectF(left, lineTop, artifactWidth, lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                         artifact);
        if (badgeWidth > 0) {
            // The badge follows the elided artifact text, 8 px after it, or starts at the left
            // edge when there is no artifact text.
            const double x =
                left + smallMetrics.horizontalAdvance(artifact) + (artifact.isEmpty() ? 0 : 8);
            // The badge is 2 px taller than its font and centred vertically on the small text
            // line.
            const QRectF badge(x, lineTop + (lineHeight - badgeMetrics.height() - 2) / 2,
                               badgeWidth, badgeMetrics.height() + 2);
            painter.setPen(Qt::NoPen);
            painter.setBrush(brand::accent);
            painter.drawRoundedRect(badge, 4, 4);
            painter.setFont(badgeFont);
            painter.setPen(Qt::white);
            painter.drawText(badge, Qt::AlignCenter | Qt::TextSingleLine, item.revision());
        }
        paintButton(painter, close, QStringLiteral("close"), true);
    }
};

// Zoom controls and an image's position; for a video only the shade.
class BottomBar : public ViewerBar {
  public:
    explicit BottomBar(ImageViewerOverlay* viewer)
        : ViewerBar(viewer, {Control::zoomOut, Control::zoomIn, Control::fit}, QColor(0, 0, 0, 0),
                    QColor(0, 0, 0, 180)) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintShade(painter);
        // Videos get only the shade: the zoom controls are hidden for them, so nothing else is
        // drawn.
        if (!viewer()->isShown(Control::zoomIn)) {
            return;
        }
        painter.setRenderHint(QPainter::Antialiasing);
        const auto local = [this](Control c) {
            return QRectF(viewer()->controlRect(c)).translated(-pos());
        };
        paintButton(painter, local(Control::zoomOut), QStringLiteral("remove"),
                    viewer()->isEnabled(Control::zoomOut));
        const QRectF zoomOut = local(Control::zoomOut);
        painter.setFont(scaledFont(14, QFont::Medium));
        painter.setPen(Qt::white);
        // The zoom percentage fills the 80 px gap between the zoom-out and zoom-in buttons that
        // controlRect() leaves for it.
        painter.drawText(QRectF(zoomOut.right(), zoomOut.top(), kZoomLabelWidth, zoomOut.height()),
                         Qt::AlignCenter, viewer()->zoomText());
        paintButton(painter, local(Control::zoomIn), QStringLiteral("add"),
                    viewer()->isEnabled(Control::zoomIn));
        paintButton(painter, local(Control::fit), QStringLiteral("fit_screen"), true);
        const QString position = viewer()->positionText();
        if (!position.isEmpty()) {
            const QRectF fit = local(Control::fit);
            painter.setPen(QColor(255, 255, 255, 200));
            // The position text starts 16 px right of the fit button, in a 160 px box.
            painter.drawText(QRectF(fit.right() + kBarPadding, fit.top(), 160, fit.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, position);
        }
    }
};

// A 48 px round dark button with a chevron; drawn faint and inert while disabled.
class NavigationArrow : public ViewerBar {
  public:
    // A single-control bar, so hover tips, hits and clicks run through ViewerBar like the bar
    // buttons; layoutChildren() moves it to its control's rectangle.
    NavigationArrow(ImageViewerOverlay* viewer, Control control, QString icon)
        : ViewerBar(viewer, {control}, QColor(0, 0, 0, 0), QColor(0, 0, 0, 0)),
          control_(control),
          icon_(std::move(icon)) {
        setFixedSize(int(kArrowEdge), int(kArrowEdge));
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool enabled = viewer()->isEnabled(control_);
        // A disabled arrow is drawn at 0.3 opacity, and the release handler does nothing for it
        // because isEnabled() is false.
        painter.setOpacity(enabled ? 1.0 : 0.3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 138));
        painter.drawEllipse(QRectF(rect()));
        drawMaterialIcon(painter, QRectF(rect()), icon_, Qt::white, 32);
    }

  private:
    Control control_;
    QString icon_;
};

// The pan-and-zoom surface: the picture, its placeholder or its spinner,
// drawn through the viewer's transform. Drags pan, the wheel zooms about the
// pointer, a double click resets the zoom.
class ZoomSurface : public QWidget {
  public:
    explicit ZoomSurface(ImageViewerOverlay* viewer) : QWidget(viewer), viewer_(viewer) {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_NoSystemBackground);
    }

    // Cleared for a video with no source, whose placeholder is not panned or zoomed; set again for
    // every image.
    bool zoomable = true;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const MediaItem& item = viewer_->currentItem();
        // The picture and placeholder are painted through the viewer's transform, so pans and
        // zooms move them without recomputing geometry.
        if (zoomable) {
            painter.setTransform(viewer_->transform());
        }
        switch (viewer_->display()) {
            case ImageViewerOverlay::Display::picture: {
                // Low filter quality: the picture was decoded near the size it is shown at.
                painter.drawImage(viewer_->transform().inverted().mapRect(viewer_->contentRect()),
                                  viewer_->picture());
                break;
            }
            case ImageViewerOverlay::Display::loading:
                // The spinner goes back to identity so it stays centred and unscaled whatever the
                // zoom.
                painter.setTransform(QTransform());
                paintSpinner(painter, QRectF(rect()).center(), 40, viewer_->loadingProgress(),
                             brand::accent);
                break;
            case ImageViewerOverlay::Display::placeholder:
            case ImageViewerOverlay::Display::video:
                paintPlaceholder(painter, item);
                break;
            case ImageViewerOverlay::Display::failed:
                // The failure card lies over the surface.
                break;
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        // Drags only start on a zoomable surface; with no start point the move and release
        // handlers do nothing.
        if (event->button() == Qt::LeftButton && zoomable) {
            dragFrom_ = event->position();
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        event->accept();
        if (dragFrom_ && (event->buttons() & Qt::LeftButton)) {
            // Each move pans by the distance since the previous move, not since the press, so the
            // picture follows the pointer exactly.
            viewer_->panBy(event->position() - *dragFrom_);
            dragFrom_ = event->position();
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        if (dragFrom_ && event->button() == Qt::LeftButton) {
            dragFrom_.reset();
            // After the drag the viewer recomputes its scale from the transform.
            viewer_->interactionEnded();
        }
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override {
        event->accept();
        if (event->button() == Qt::LeftButton && zoomable) {
            viewer_->_resetZoom();
        }
    }

    void wheelEvent(QWheelEvent* event) override {
        event->accept();
        if (zoomable) {
            viewer_->_onScrollZoom(event);
        }
    }

  private:
    void paintPlaceholder(QPainter& painter, const MediaItem& item) {
        // Same box as the picture's, so the placeholder pans and zooms with the surface.
        const QRectF box = viewer_->transform().inverted().mapRect(viewer_->contentRect());
        painter.fillRect(box, item.thumbColor());
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor text(255, 255, 255, 200);
        const double centreY = box.center().y();
        // Laid out around the box's vertical centre: the 64 px icon ends 20 px above it, the name
        // sits just below, and the caption under that.
        drawMaterialIcon(painter, QRectF(box.left(), centreY - 84, box.width(), 64),
                         item.isVideo() ? QStringLiteral("videocam") : QStringLiteral("image"),
                         text, 64);
        const QFont nameFont = scaledFont(16, QFont::Medium);
        painter.setFont(nameFont);
        painter.setPen(text);
        const QRectF nameRect(box.left() + 16, centreY - 4, box.width() - 32, 24);
        painter.drawText(
            nameRect, Qt::AlignCenter | Qt::TextSingleLine,
            QFontMetricsF(nameFont).elidedText(item.name(), Qt::ElideRight, nameRect.width()));
        painter.setFont(scaledFont(13));
        painter.setPen(QColor(255, 255, 255, 140));
        painter.drawText(QRectF(box.left(), centreY + 26, box.width(), 20), Qt::AlignCenter,
                         QStringLiteral("No preview available"));
    }

    ImageViewerOverlay* viewer_;
    std::optional<QPointF> dragFrom_;
};

}  // namespace

ImageViewerOverlay::ImageViewerOverlay(platform::state::ProviderContainer& container,
                                       MediaItem initialItem, QList<MediaItem> items,
                                       std::function<void(const MediaItem&)> onItemChanged,
                                       QWidget* parent)
    : QWidget(parent),
      container_(container),
      items_(std::move(items)),
      onItemChanged_(std::move(onItemChanged)),
      _currentItem(std::move(initialItem)) {
    setObjectName(QStringLiteral("imageViewerOverlay"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    // Maps each id to its first position in the list, so indexOf() finds an item in constant time.
    firstIndexById_.reserve(items_.size());
    for (int i = 0; i < items_.size(); ++i) {
        firstIndexById_.insert(items_.at(i).id(), i);
    }
    // QHash keeps the last insert: walk back so that the first entry wins.
    for (int i = int(items_.size()) - 1; i >= 0; --i) {
        // e.g. ids a, b, a: the first loop leaves a at 2, and the backward walk ends at index 0,
        // so a maps to 0.
        firstIndexById_[items_.at(i).id()] = i;
    }
    // -1 when the initial item is not in the list; navigation then treats the viewer as before the
    // first item.
    _currentIndex = indexOf(_currentItem);

    // Children are created before showCurrent(), which updates all of them; the arrows' tooltips
    // are fixed, so they are set once here.
    surface_ = new ZoomSurface(this);
    topBar_ = new TopBar(this);
    topBar_->setObjectName(QStringLiteral("viewerTopBar"));
    bottomBar_ = new BottomBar(this);
    previousArrow_ = new NavigationArrow(this, Control::previous, QStringLiteral("chevron_left"));
    nextArrow_ = new NavigationArrow(this, Control::next, QStringLiteral("chevron_right"));
    previousArrow_->setToolTip(toolTipOf(Control::previous));
    nextArrow_->setToolTip(toolTipOf(Control::next));
    failure_ = new FailureCard([this] { retry(); }, this);
    failure_->setObjectName(QStringLiteral("viewerFailure"));
    failure_->hide();
    // Not visible yet, so no picture is requested here; showEvent() requests it once the viewer
    // has its size.
    showCurrent();
    // Started without being awaited; the request counter lets a later navigation discard this
    // lookup's result.
    _maybeResolvePreview();
}

ImageViewerOverlay::~ImageViewerOverlay() {
    releaseMedia();
}

VideoPlayerWidget* ImageViewerOverlay::videoPlayer() const {
    return _videoPlayerKey;
}

int ImageViewerOverlay::indexOf(const MediaItem& item) const {
    return firstIndexById_.value(item.id(), -1);
}

// Navigation ----------------------------------------------------------------

void ImageViewerOverlay::_navigateNext() {
    // With no current index (-1) the next item is the first; at the last item or with fewer than
    // two items nothing happens.
    if (items_.size() < 2 || _currentIndex >= items_.size() - 1) {
        return;
    }
    navigateTo(_currentIndex < 0 ? 0 : _currentIndex + 1);
    // Focus returns to the viewer after an arrow click, so the keys keep working.
    setFocus(Qt::OtherFocusReason);
}

void ImageViewerOverlay::_navigatePrevious() {
    if (items_.size() < 2 || _currentIndex <= 0) {
        return;
    }
    navigateTo(_currentIndex - 1);
    setFocus(Qt::OtherFocusReason);
}

void ImageViewerOverlay::_navigateFirst() {
    if (!items_.isEmpty()) {
        navigateTo(0);
    }
}

void ImageViewerOverlay::_navigateLast() {
    if (!items_.isEmpty()) {
        navigateTo(items_.size() - 1);
    }
}

void ImageViewerOverlay::navigateTo(qsizetype index) {
    // The item-changed callback runs outside this object; checking the guard after it keeps a
    // viewer destroyed by the callback from starting a lookup.
    QPointer<ImageViewerOverlay> self(this);
    _currentItem = items_.at(index);
    _currentIndex = indexOf(_currentItem);
    // A preview failure belongs to the previous item, and the zoom starts afresh for each item.
    previewFailure_.reset();
    _scale = 1.0;
    _transformationController = QTransform();
    showCurrent();
    if (onItemChanged_) {
        onItemChanged_(_currentItem);
    }
    if (self) {
        _maybeResolvePreview();
    }
}

QCoro::Task<void> ImageViewerOverlay::_maybeResolvePreview() {
    // The counter moves on even when no lookup follows, so any lookup still running for an earlier
    // item finds its id stale and drops its result.
    const int requestId = ++_previewRequestId;
    const MediaItem item = _currentItem;
    // Videos and items that already have a thumbnail need no lookup, and nor does any entry whose
    // type is not "item".
    if (item.isVideo() || item.thumbnailPath()) {
        co_return;
    }
    if (item.type() != QLatin1String("item")) {
        co_return;
    }
    QPointer<ImageViewerOverlay> self(this);
    std::optional<MediaItem> preview;
    try {
        preview = co_await container_.read(pagedItemsProvider.notifier()).fetchPreviewForItem(item);
    } catch (...) {
        // The lookup logs its own failures; the viewer says it, never "No preview".
        if (self && requestId == _previewRequestId) {
            // The reason is kept only when the viewer still exists and no newer lookup started;
            // display() then reports failed and the card shows it.
            previewFailure_ = plainFailureReason(std::current_exception());
            redraw();
        }
        co_return;
    }
    // A missing preview leaves the item on its placeholder.
    if (!self || requestId != _previewRequestId || !preview) {
        co_return;
    }
    // The position in the list stays that of the entry the preview was fetched for.
    _currentItem = *preview;
    // The looked-up item replaces the current one, so its picture is requested with a fresh zoom.
    _scale = 1.0;
    _transformationController = QTransform();
    showCurrent();
}

// Content -------------------------------------------------------------------

void ImageViewerOverlay::showCurrent() {
    // The content is built first, so the bars and redraw() read the new item's state.
    if (_currentItem.isVideo()) {
        _buildVideoPlayer();
    } else {
        _buildImage();
    }
    _buildTopBar();
    _buildBottomBar();
    redraw();
}

void ImageViewerOverlay::_buildImage() {
    // Moving to an image ends the video player.
    releaseMedia();
    // Only ZoomSurface is ever stored in surface_, which makes this cast hold.
    auto* surface = static_cast<ZoomSurface*>(surface_);
    surface->zoomable = true;
    surface->show();
    // Decoded for the box the viewer has once it is placed, not before.
    picture_ = isVisible() ? requestPictureOf(_currentItem) : nullptr;
    if (picture_) {
        // The request reports progress and completion through changed, which repaints the viewer;
        // the connection goes with the request when it is replaced.
        connect(picture_.get(), &ImageRequest::changed, this, [this] { redraw(); });
    }
    preloadNeighbours();
}

std::shared_ptr<ImageRequest> ImageViewerOverlay::requestPictureOf(const MediaItem& item) const {
    if (item.isVideo()) {
        return nullptr;
    }
    // Every request asks for a width at most the viewer's decode width, so neighbours preloaded
    // here match the request made when they become current.
    const DecodeSize size = DecodeSize::widthAtMost(decodeWidth());
    if (item.hasLocalThumbnail()) {
        // A local item prefers its location, using the thumbnail path only when the location is
        // missing or empty.
        const QString source = item.location() && !item.location()->isEmpty()
                                   ? *item.location()
                                   : item.thumbnailPath().value_or(QString());
        // With neither the loader is not called and the item shows its placeholder.
        return source.isEmpty() ? nullptr : ImageLoader::instance().load(source, size);
    }
    if (item.hasHttpThumbnail()) {
        // hasHttpThumbnail() is taken to mean the thumbnail path is present here.
        return ImageLoader::instance().load(*item.thumbnailPath(), size);
    }
    return nullptr;
}

void ImageViewerOverlay::preloadNeighbours() {
    // The earlier neighbours' requests are dropped first, so only the two neighbours of the
    // current item are held.
    preloads_.clear();
    // Hidden, the viewer has no size to decode for; with no index it has no neighbours.
    if (!isVisible() || _currentIndex < 0) {
        return;
    }
    // e.g. index 4 of 10 holds requests for 5 and 3; at index 0 only 1 is held.
    for (const int index : {_currentIndex + 1, _currentIndex - 1}) {
        if (index >= 0 && index < items_.size()) {
            if (std::shared_ptr<ImageRequest> request = requestPictureOf(items_.at(index))) {
                // Holding the requests keeps the loader decoding them, so stepping to a neighbour
                // can find its picture ready.
                preloads_.push_back(std::move(request));
            }
        }
    }
}

void ImageViewerOverlay::_buildVideoPlayer() {
    // Videos use no picture, so image requests are released as soon as a video becomes current.
    picture_.reset();
    preloads_.clear();
    const QString source = videoSourceOf(_currentItem);
    // No source: no player, and the surface shows the placeholder without panning or zooming.
    if (source.isEmpty()) {
        releaseMedia();
        auto* surface = static_cast<ZoomSurface*>(surface_);
        surface->zoomable = false;
        surface->show();
        return;
    }
    // The surface is hidden so the player, stacked beneath the bars, is what shows.
    surface_->hide();
    if (_videoPlayerKey) {
        // The same player for every video: the new source opens on it.
        _videoPlayerKey->setSrc(source);
        return;
    }
    auto* player =
        new VideoPlayerWidget(source, *container_.read(platform::state::clockProvider), this);
    _videoPlayerKey = player;
    // Sized to the whole viewer; layoutChildren() keeps it so on resize.
    player->setGeometry(rect());
    // Kept under the top bar, so the bars and arrows created before it stay above.
    player->stackUnder(topBar_);
    player->show();
}

void ImageViewerOverlay::releaseMedia() {
    if (_videoPlayerKey) {
        // Deletes the player, if any, which stops its playback at once; display() then reports a
        // placeholder for a video.
        delete _videoPlayerKey.data();
    }
}

void ImageViewerOverlay::_buildTopBar() {
    // The top bar reads everything it paints from the viewer, so a repaint is enough to rebuild
    // it.
    topBar_->update();
}

void ImageViewerOverlay::_buildBottomBar() {
    const bool image = !_currentItem.isVideo();
    // A video's bottom bar is only a shade: the player's own controls lie beneath it.
    bottomBar_->setAttribute(Qt::WA_TransparentForMouseEvents, !image);
    bottomBar_->update();
    // With fewer than two items there is nowhere to go, so the arrows are hidden rather than just
    // disabled.
    const bool arrows = items_.size() >= 2;
    previousArrow_->setVisible(arrows);
    nextArrow_->setVisible(arrows);
    previousArrow_->update();
    nextArrow_->update();
}

ImageViewerOverlay::Display ImageViewerOverlay::display() const {
    if (_currentItem.isVideo()) {
        // A video shows the player when one exists; otherwise, with no source, its placeholder.
        return _videoPlayerKey ? Display::video : Display::placeholder;
    }
    // A preview lookup failure outranks the picture, since then there is no picture to load.
    if (previewFailure_) {
        return Display::failed;
    }
    // No request means none was made: hidden at the time, or no source for the item.
    if (!picture_) {
        return Display::placeholder;
    }
    switch (picture_->status()) {
        case ImageRequest::Status::ready:
            return Display::picture;
        case ImageRequest::Status::failed:
            return Display::failed;
        case ImageRequest::Status::loading:
            break;
    }
    // A local picture shows its placeholder until decoded; a download its progress.
    return _currentItem.hasHttpThumbnail() ? Display::loading : Display::placeholder;
}

std::optional<double> ImageViewerOverlay::loadingProgress() const {
    // Empty when no request exists; the spinner gets whatever progress the request reports.
    return picture_ ? picture_->progress() : std::nullopt;
}

QImage ImageViewerOverlay::picture() const {
    // A null image whenever display() is anything but picture, so callers never see a half-loaded
    // image.
    return display() == Display::picture ? picture_->image() : QImage();
}

int ImageViewerOverlay::decodeWidth() const {
    // The longer side in device pixels, e.g. 1920 x 1080 at ratio 1.5 gives 2880; 3000 x 2000 at
    // ratio 2 gives 6000, clamped to 4096.
    const double longer = std::max(width(), height()) * devicePixelRatioF();
    return std::clamp(int(std::lround(longer)), kMinDecodeWidth, kMaxDecodeWidth);
}

QRectF ImageViewerOverlay::contentRect() const {
    QRectF box;
    if (display() == Display::picture) {
        const QImage& image = picture_->image();
        // The picture's logical size, fitted into the viewer keeping its aspect ratio; e.g. 4000 x
        // 2000 in a 1000 x 800 viewer becomes 1000 x 500, centred at y 150 to 650.
        QSizeF fitted = QSizeF(image.size()) / image.devicePixelRatio();
        fitted.scale(QSizeF(size()), Qt::KeepAspectRatio);
        box = QRectF(QPointF(0, 0), fitted);
    } else {
        // Anything but a decoded picture uses a fixed 400 px square.
        box = QRectF(0, 0, kPlaceholderEdge, kPlaceholderEdge);
    }
    box.moveCenter(QRectF(rect()).center());
    const bool zoomable = static_cast<ZoomSurface*>(surface_)->zoomable;
    // Zoomable content is mapped through the current pan and zoom; the video placeholder stays in
    // its untransformed box.
    return zoomable ? _transformationController.mapRect(box) : box;
}

// Zoom ----------------------------------------------------------------------

void ImageViewerOverlay::_zoomIn() {
    // Clamped to the scale limits; at a limit _zoomAtPoint() sees no change and returns.
    _setZoom(std::min(_scale + kZoomStep, kMaxScale));
}

void ImageViewerOverlay::_zoomOut() {
    _setZoom(std::max(_scale - kZoomStep, kMinScale));
}

void ImageViewerOverlay::_setZoom(double target) {
    // The buttons and keys zoom about the viewer's centre.
    _zoomAtPoint(QPointF(width() / 2.0, height() / 2.0), target);
}

void ImageViewerOverlay::_zoomAtPoint(const QPointF& point, double target) {
    // An unchanged scale, e.g. zooming in at the upper limit, leaves the transform and display as
    // they are.
    if (target == _scale) {
        return;
    }
    // The step is a ratio of the new scale to the old, e.g. 1.25 to 1.5 multiplies by 1.2, so
    // repeated steps compose on the existing transform.
    const double factor = target / _scale;
    // The current transform first, then the scaling about the point.
    _transformationController =
        _transformationController * QTransform::fromTranslate(-point.x(), -point.y()) *
        QTransform::fromScale(factor, factor) * QTransform::fromTranslate(point.x(), point.y());
    _scale = target;
    redraw();
}

void ImageViewerOverlay::_resetZoom() {
    _scale = 1.0;
    _transformationController = QTransform();
    redraw();
}

void ImageViewerOverlay::_onScrollZoom(QWheelEvent* event) {
    // Only vertical wheel movement zooms.
    const int dy = event->angleDelta().y();
    if (dy == 0) {
        return;
    }
    // A turn the other way starts counting afresh.
    if ((dy > 0) != (wheelRemainder_ > 0)) {
        wheelRemainder_ = 0;
    }
    // Partial deltas build up: two 60-unit deltas make one step, and a single 240-unit delta makes
    // two.
    wheelRemainder_ += dy;
    const QPointF point = event->position();
    while (std::abs(wheelRemainder_) >= kWheelNotch) {
        const bool in = wheelRemainder_ > 0;
        // Each notch is taken off the remainder towards zero, so what is left is always less than
        // one notch in the current direction.
        wheelRemainder_ -= in ? kWheelNotch : -kWheelNotch;
        _zoomAtPoint(point, in ? std::min(_scale + kZoomStep, kMaxScale)
                               : std::max(_scale - kZoomStep, kMinScale));
    }
}

void ImageViewerOverlay::panBy(const QPointF& delta) {
    // Appended after the current transform, so the pan is in screen pixels whatever the zoom.
    _transformationController *= QTransform::fromTranslate(delta.x(), delta.y());
    redraw();
}

void ImageViewerOverlay::interactionEnded() {
    const QTransform& t = _transformationController;
    // The lengths of the transform's scale rows give its scale, e.g. 1.5 when m11 is 1.5 and m12
    // is 0; this keeps _scale, the zoom label and the button limits in step with the transform
    // after a drag.
    const double sx = std::hypot(t.m11(), t.m12());
    const double sy = std::hypot(t.m21(), t.m22());
    _scale = std::max(sx, sy);
    redraw();
}

// Bars ----------------------------------------------------------------------

QString ImageViewerOverlay::positionText() const {
    if (items_.size() < 2) {
        return {};
    }
    // 1-based for display, e.g. index 2 of 10 reads "3 / 10".
    return QStringLiteral("%1 / %2").arg(_currentIndex + 1).arg(items_.size());
}

QString ImageViewerOverlay::zoomText() const {
    // Truncated to a whole percent, e.g. a scale of 1.25 reads "125%".
    return QString::number(int(_scale * 100)) + QLatin1Char('%');
}

bool ImageViewerOverlay::isShown(Control control) const {
    switch (control) {
        case Control::close:
            return true;
        case Control::zoomOut:
        case Control::zoomIn:
        case Control::fit:
            // The zoom controls exist only for images; a video's bottom bar is just a shade.
            return !_currentItem.isVideo();
        case Control::previous:
        case Control::next:
            return items_.size() >= 2;
    }
    // Reached only by a value outside the enum.
    return false;
}

bool ImageViewerOverlay::isEnabled(Control control) const {
    switch (control) {
        case Control::zoomOut:
            return _scale > kMinScale;
        case Control::zoomIn:
            return _scale < kMaxScale;
        case Control::previous:
            // With no current index (-1) previous is disabled but next is enabled, matching
            // _navigateNext() going to the first item.
            return _currentIndex >= 1;
        case Control::next:
            return _currentIndex < items_.size() - 1;
        default:
            return true;
    }
}

QRect ImageViewerOverlay::controlRect(Control control) const {
    const double topCentre = kTopBarHeight / 2;
    const double bottomCentre = height() - kBottomBarHeight / 2;
    // The zoom row is centred: out, label, in, fit.
    const double rowWidth = kButtonEdge + kZoomLabelWidth + kButtonEdge + kButtonEdge;
    const double rowLeft = (width() - rowWidth) / 2;
    const auto box = [](double x, double centreY, double edge) {
        // Rounded outwards to whole pixels, so these rects are used both for the hit tests and for
        // placing the arrow widgets.
        return QRectF(x, centreY - edge / 2, edge, edge).toAlignedRect();
    };
    switch (control) {
        case Control::close:
            // Close sits 16 px from the right edge, centred in the top bar.
            return box(width() - kBarPadding - kButtonEdge, topCentre, kButtonEdge);
        case Control::zoomOut:
            return box(rowLeft, bottomCentre, kButtonEdge);
        case Control::zoomIn:
            return box(rowLeft + kButtonEdge + kZoomLabelWidth, bottomCentre, kButtonEdge);
        case Control::fit:
            return box(rowLeft + 2 * kButtonEdge + kZoomLabelWidth, bottomCentre, kButtonEdge);
        case Control::previous:
            // The arrows sit 16 px in from each side, centred vertically in the viewer.
            return box(kArrowMargin, height() / 2.0, kArrowEdge);
        case Control::next:
            return box(width() - kArrowMargin - kArrowEdge, height() / 2.0, kArrowEdge);
    }
    return {};
}

QString ImageViewerOverlay::toolTipOf(Control control) const {
    switch (control) {
        case Control::close:
            return QStringLiteral("Close (Esc)");
        case Control::zoomOut:
            return QStringLiteral("Zoom out (-)");
        case Control::zoomIn:
            return QStringLiteral("Zoom in (+)");
        case Control::fit:
            return QStringLiteral("Fit to screen (F)");
        case Control::previous:
            return QStringLiteral("Previous (\u2190)");
        case Control::next:
            return QStringLiteral("Next (\u2192)");
    }
    return {};
}

// Keys, layout, closing -----------------------------------------------------

void ImageViewerOverlay::keyPressEvent(QKeyEvent* event) {
    // Held keys do not repeat, so holding an arrow steps only once.
    if (event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    // Keypad twins arrive with the same keys, only a modifier apart.
    const bool video = _currentItem.isVideo();
    switch (event->key()) {
        case Qt::Key_Escape:
            close();
            return;
        case Qt::Key_Equal:
        case Qt::Key_Plus:
            if (!video) {
                _zoomIn();
            }
            break;
        case Qt::Key_Minus:
            if (!video) {
                _zoomOut();
            }
            break;
        case Qt::Key_0:
        case Qt::Key_F:
            if (!video) {
                _resetZoom();
            }
            break;
        // Space and M are accepted even for images, so they never reach enclosing handlers while
        // the viewer has focus.
        case Qt::Key_Space:
            if (video && _videoPlayerKey) {
                _videoPlayerKey->togglePlayPause();
            }
            event->accept();
            return;
        case Qt::Key_M:
            if (video && _videoPlayerKey) {
                _videoPlayerKey->toggleMute();
            }
            event->accept();
            return;
        case Qt::Key_Left:
        // Up and Down step like Left and Right.
        case Qt::Key_Up:
            _navigatePrevious();
            event->accept();
            return;
        case Qt::Key_Right:
        case Qt::Key_Down:
            _navigateNext();
            event->accept();
            return;
        case Qt::Key_Home:
            _navigateFirst();
            break;
        case Qt::Key_End:
            _navigateLast();
            break;
        default:
            break;
    }
    // Everything else goes on to the enclosing handlers.
    event->ignore();
}

void ImageViewerOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
    // A new box may need the picture at another width.
    if (isVisible() && !_currentItem.isVideo()) {
        _buildImage();
        redraw();
    }
}

void ImageViewerOverlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    layoutChildren();
    // The first show is where an image gets its picture, since the constructor ran while the
    // viewer was hidden.
    if (!_currentItem.isVideo()) {
        _buildImage();
        redraw();
    }
    // The focus request is queued once, on the first show only.
    if (!focusedOnce_) {
        focusedOnce_ = true;
        // Once the first frame is drawn the viewer asks for the keyboard.
        QTimer::singleShot(0, this, [this] {
            // Not once the viewer closed meanwhile: focus has gone back by then.
            const WindowOverlay* layer = WindowOverlay::of(this);
            // The window overlay may have closed the viewer between the show and the queued call.
            if (isVisible() && !(layer && layer->isClosed())) {
                setFocus(Qt::OtherFocusReason);
            }
        });
    }
}

void ImageViewerOverlay::layoutChildren() {
    surface_->setGeometry(rect());
    // The video player, when present, covers the whole viewer like the surface.
    if (_videoPlayerKey) {
        _videoPlayerKey->setGeometry(rect());
    }
    topBar_->setGeometry(0, 0, width(), int(kTopBarHeight));
    bottomBar_->setGeometry(0, height() - int(kBottomBarHeight), width(), int(kBottomBarHeight));
    // The arrows are placed at the same rects their clicks are tested against.
    previousArrow_->move(controlRect(Control::previous).topLeft());
    nextArrow_->move(controlRect(Control::next).topLeft());
    // Raised in this order, so the arrows lie over the bars and all of them over the surface and
    // the player.
    topBar_->raise();
    bottomBar_->raise();
    previousArrow_->raise();
    nextArrow_->raise();
    // The failure card is centred again for the new size.
    syncFailure();
}

void ImageViewerOverlay::retry() {
    // A preview failure is cleared and the lookup runs again with a new request id.
    if (previewFailure_) {
        previewFailure_.reset();
        redraw();
        _maybeResolvePreview();
        return;
    }
    // The failed request goes first: the loader would hand it back otherwise.
    picture_.reset();
    // Then the picture is requested afresh, and the card hides once the new request is loading.
    _buildImage();
    redraw();
}

void ImageViewerOverlay::syncFailure() {
    // The card shows exactly when display() says failed, and its text depends on whether the
    // preview lookup or the picture failed.
    const bool failed = display() == Display::failed;
    if (failed) {
        if (previewFailure_) {
            failure_->view()->setFailure(QStringLiteral("Could not look up the preview"),
                                         *previewFailure_);
        } else {
            failure_->view()->setFailure(
                QStringLiteral("Could not load the picture"),
                _currentItem.hasHttpThumbnail()
                    ? QStringLiteral("The picture could not be downloaded or decoded.")
                    : QStringLiteral("The picture file could not be read or decoded."));
        }
        const QSize size = failure_->sizeHint();
        // Centred in the viewer at its preferred size, and raised above the bars.
        failure_->setGeometry(
            QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
        failure_->raise();
    }
    failure_->setVisible(failed);
}

void ImageViewerOverlay::redraw() {
    // The card is synced before the repaint, so it appears or hides in the same frame as the
    // content.
    syncFailure();
    surface_->update();
    topBar_->update();
    bottomBar_->update();
    previousArrow_->update();
    nextArrow_->update();
    // Lets outside listeners follow every change of item, zoom or loading state.
    emit changed();
}

void ImageViewerOverlay::close() {
    // Dismissing the window overlay that holds the viewer is the one way it closes; without one,
    // nothing happens.
    if (WindowOverlay* layer = WindowOverlay::of(this)) {
        layer->dismiss();
    }
}

QCoro::Task<void> showImageViewerAsync(platform::state::ProviderContainer& container,
                                       QWidget* context, MediaItem initialItem,
                                       QList<MediaItem> items,
                                       std::function<void(const MediaItem&)> onItemChanged) {
    // Created without a parent; WindowOverlay::show() places it in the window.
    auto* viewer = new ImageViewerOverlay(container, std::move(initialItem), std::move(items),
                                          std::move(onItemChanged));
    WindowOverlay* layer = WindowOverlay::show(context, viewer,
                                               {.barrier = QColor(0, 0, 0, kBarrierAlpha),
                                                .placement = WindowOverlay::Placement::fullWindow,
                                                .closeOnEscape = true,
                                                .closeOnBarrierPress = true});
    // When no overlay could be shown the viewer is not shown and nothing waits.
    if (!layer) {
        co_return;
    }
    // No sound after the close, even before the layer is deleted.
    QPointer<ImageViewerOverlay> guard(viewer);
    // The closed signal comes before the layer and viewer are deleted; the guard skips the release
    // when the viewer is already gone.
    QObject::connect(layer, &WindowOverlay::closed, viewer, [guard] {
        if (guard) {
            guard->releaseMedia();
        }
    });
    const platform::SharedFuture<std::optional<QVariant>> closed = layer->result();
    // Completes when the layer gives its result, i.e. when the viewer is dismissed.
    co_await closed;
}

QCoro::Task<void> openTilesViewer(platform::state::ProviderContainer& container, QWidget* grid,
                                  MediaItem item, QList<MediaItem> items) {
    // The container belongs to the window's page: a viewer closed with the
    // window may end after both are gone, and then nothing is left to reset.
    const QPointer<QWidget> window(grid->window());
    // The flag is set for as long as the viewer is open.
    container.read(playbackModeActiveProvider.notifier()).setState(true);
    try {
        co_await showImageViewerAsync(
            container, grid, std::move(item), std::move(items),
            [&container](const MediaItem& shown) {
                // Each item the viewer shows becomes the browser's selection, so the grid follows
                // the viewer.
                container.read(browserProvider.notifier()).selectItem(shown);
            });
    } catch (const std::exception&) {
        // However the viewer ends, the flag goes back.
    }
    // The flag is reset only while the window still exists, since the container goes with the
    // window's page.
    if (window) {
        container.read(playbackModeActiveProvider.notifier()).setState(false);
    }
}

}  // namespace quovex::app
