#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/models/media_item.h"
#include "app/views/common/network_image.h"

class QWheelEvent;

namespace quovex::platform::state {
class ProviderContainer;
}

namespace quovex::app {

class FailureCard;
class VideoPlayerWidget;

// The media viewer: one item at a time over the whole window, an image with
// zoom and pan or a video in its player, with a top bar (name, artifact,
// revision, close), a bottom bar (zoom controls and position for images),
// previous and next arrows and keyboard control, stepping through `items`
// without wrapping around. Bare items without a picture get a preview looked
// up through the listing.
class ImageViewerOverlay : public QWidget {
    Q_OBJECT
  public:
    // What the content area shows; `failed` when the preview lookup or the
    // picture could not be read (said with "Try again").
    enum class Display { placeholder, loading, picture, video, failed };
    // The viewer's own buttons, for hit tests and tooltips.
    enum class Control { close, zoomOut, zoomIn, fit, previous, next };

    static constexpr double kMinScale = 0.5;
    static constexpr double kMaxScale = 5.0;

    ImageViewerOverlay(platform::state::ProviderContainer& container, MediaItem initialItem,
                       QList<MediaItem> items, std::function<void(const MediaItem&)> onItemChanged,
                       QWidget* parent = nullptr);
    ~ImageViewerOverlay() override;

    const MediaItem& currentItem() const { return _currentItem; }
    // The first entry of `items` with the id of the entry on display, or -1.
    int currentIndex() const { return _currentIndex; }
    const QList<MediaItem>& items() const { return items_; }
    double scale() const { return _scale; }
    const QTransform& transform() const { return _transformationController; }
    // The player while a video with a source is shown.
    VideoPlayerWidget* videoPlayer() const;

    Display display() const;
    // Received over expected bytes of a network picture, none while unknown.
    std::optional<double> loadingProgress() const;
    // The decoded picture on display (null unless the display is a picture).
    QImage picture() const;
    // The failure shown while the display is `failed`.
    FailureCard* failureCard() const { return failure_; }
    // The width pictures are decoded to for the current window and pixel ratio.
    int decodeWidth() const;
    // Where the picture (or the placeholder box) is drawn, in the viewer's coordinates.
    QRectF contentRect() const;

    // The "i / n" text, empty while not shown; in the top bar for videos.
    QString positionText() const;
    QString zoomText() const;
    bool isShown(Control control) const;
    bool isEnabled(Control control) const;
    // Where a control is, in the viewer's coordinates; its tooltip.
    QRect controlRect(Control control) const;
    QString toolTipOf(Control control) const;

    void _navigateNext();
    void _navigatePrevious();
    void _navigateFirst();
    void _navigateLast();
    void _zoomIn();
    void _zoomOut();
    void _setZoom(double target);
    void _zoomAtPoint(const QPointF& point, double target);
    void _resetZoom();
    // A wheel event over the image: one zoom step per notch about the pointer.
    void _onScrollZoom(QWheelEvent* event);
    // A drag over the image moved by `delta`.
    void panBy(const QPointF& delta);
    // A drag over the image ended: the scale is read back from the transform.
    void interactionEnded();

    // Closes the viewer's layer.
    void close();
    // Ends a playing video at once (the layer closes before it is deleted).
    void releaseMedia();

  signals:
    // Anything the viewer draws changed.
    void changed();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    enum class Move { next, previous, first, last };

    void navigateTo(qsizetype index);
    // "Try again": the failed lookup or picture once more.
    void retry();
    void syncFailure();
    int indexOf(const MediaItem& item) const;
    QCoro::Task<void> _maybeResolvePreview();
    void showCurrent();
    void _buildImage();
    void _buildVideoPlayer();
    void _buildTopBar();
    void _buildBottomBar();
    void preloadNeighbours();
    std::shared_ptr<ImageRequest> requestPictureOf(const MediaItem& item) const;
    void layoutChildren();
    void redraw();

    platform::state::ProviderContainer& container_;
    QList<MediaItem> items_;
    std::function<void(const MediaItem&)> onItemChanged_;
    QHash<QString, int> firstIndexById_;

    MediaItem _currentItem;
    QTransform _transformationController;
    double _scale = 1.0;
    QPointer<VideoPlayerWidget> _videoPlayerKey;
    int _previewRequestId = 0;
    // Why the preview of the current item could not be looked up.
    std::optional<QString> previewFailure_;
    int _currentIndex = -1;
    double wheelRemainder_ = 0;

    std::shared_ptr<ImageRequest> picture_;
    std::vector<std::shared_ptr<ImageRequest>> preloads_;
    bool focusedOnce_ = false;

    QWidget* surface_ = nullptr;
    QWidget* topBar_ = nullptr;
    QWidget* bottomBar_ = nullptr;
    QWidget* previousArrow_ = nullptr;
    QWidget* nextArrow_ = nullptr;
    FailureCard* failure_ = nullptr;
};

// Opens the media viewer over the window of `context` on `initialItem`, able
// to step through `items`; `onItemChanged` hears of each item shown.
// Completes when the viewer closes. Callers set `playbackModeActiveProvider`
// to true before and back to false after.
QCoro::Task<void> showImageViewerAsync(platform::state::ProviderContainer& container,
                                       QWidget* context, MediaItem initialItem,
                                       QList<MediaItem> items,
                                       std::function<void(const MediaItem&)> onItemChanged);

// Opens the viewer over the grid's tiles without waiting for it: the
// playback flag is set only while it is open, and each item shown becomes
// the browser's selection.
QCoro::Task<void> openTilesViewer(platform::state::ProviderContainer& container, QWidget* grid,
                                  MediaItem item, QList<MediaItem> items);

}  // namespace quovex::app
