#pragma once

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/core/utils/growing_list.h"
#include "app/models/media_item.h"
#include "app/views/common/network_image.h"
#include "app/views/grid/clip_painting.h"
#include "app/views/grid/restore_targets.h"
#include "platform/async/clock.h"

class QMenu;
class QPainter;
class QWidget;

namespace quovex::platform::state {
class ProviderContainer;
}

namespace quovex::app {

class ClipThumbnail;

// A grid tile's behaviour and state: dragging the selection, Control-click,
// the context menu and the automatic expansion of items into clips. The grid
// keeps one per tile in view, keyed by the item's id, made when the tile
// comes into view and destroyed when it leaves or its item goes; its painting
// is ClipContainer's, drawn by the grid at the tile's place.
class DraggableClipContainer : public QObject {
    Q_OBJECT
  public:
    // `host` is the widget the tile is drawn on: menus, drags and messages go there.
    DraggableClipContainer(platform::state::ProviderContainer& container, QWidget* host,
                           MediaItem item);
    ~DraggableClipContainer() override;

    // The tile's fields; every call is a build of the tile and runs the
    // auto-expansion check.
    void build(MediaItem item, bool isSelected, std::function<void()> onTap,
               GrowingList<MediaItem> allItems);
    // The listing a drag of the selection picks from, grown since the build.
    void setAllItems(GrowingList<MediaItem> allItems) { allItems_ = std::move(allItems); }

    const MediaItem& item() const { return item_; }
    bool isLoadMoreSentinel() const { return item_.isLoadMoreSentinel(); }
    // Drawn with the selection border: the current item or one of the selection.
    bool drawnSelected() const;
    bool isDragging() const { return dragging_; }

    // The pixels the tile's pictures are decoded to; the picture at the
    // earlier size stays up until the new one is ready.
    void setDecodeSize(DecodeSize decodeSize, bool force = false);
    ClipThumbnailState thumbnailState() const;

    void paint(QPainter& painter, const QRectF& rect, const QuovexColors& colors) const;

    // A primary click; Control held toggles the tile in the selection.
    void tap(Qt::KeyboardModifiers modifiers);
    // What a drag of this tile carries, and the count its drag image shows.
    QList<MediaItem> dragPayload() const;
    int dragCount() const;
    QPixmap dragImage(double devicePixelRatio) const;
    // Starts a drag held at `grabOffset` from the tile's top left; returns when it ends.
    void startDrag(QPointF grabOffset);
    // Opens the context menu at `globalPosition`; the menu deletes itself when closed.
    QMenu* showContextMenu(QPoint globalPosition);

  signals:
    // The tile looks different now.
    void changed();

  private:
    QSet<QString> selectedIds() const;
    void _scheduleAutoExpandIfNeeded();
    QList<MediaItem> _getSelectedItems() const;
    QCoro::Task<void> deprecate(QList<MediaItem> targets, bool multi);
    RestoreTargets restoreTargetsOf(const QList<MediaItem>& targets) const;
    QCoro::Task<void> restore(RestoreTargets targets, bool multi);
    int pendingInView() const;
    bool playbackActive() const;

    platform::state::ProviderContainer& container_;
    QPointer<QWidget> host_;
    MediaItem item_;
    bool isSelected_ = false;
    std::function<void()> onTap_;
    GrowingList<MediaItem> allItems_;
    DecodeSize decodeSize_;
    ClipThumbnail* thumbnail_ = nullptr;
    ClipThumbnail* previous_ = nullptr;
    platform::Timer autoExpandTimer_;
    std::optional<QString> autoExpandId_;
    bool dragging_ = false;
};

}  // namespace quovex::app
