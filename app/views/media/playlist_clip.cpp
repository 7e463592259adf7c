/*
 * Adds drag-to-reorder and a copy menu to a playlist tile built on ClipContainer. A left press
 * records where it happened. Once the pointer has moved the platform's drag distance with the
 * button still held, the clip starts a move-only drag that carries its index and a picture from
 * dragImage. It paints faded until that drag returns. The index comes from the constructor or
 * setIndex, so it must follow the clip's place in the playlist.
 */
#include "app/views/media/playlist_clip.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

#include "app/views/grid/clip_drag.h"
#include "app/views/grid/clip_menu.h"
#include "app/views/grid/clip_thumbnail.h"

namespace quovex::app {

namespace {
// Opacity of the clip while its own drag runs; it goes back to 1 when the drag ends.
constexpr double kDraggedOpacity = 0.3;
}

PlaylistClip::PlaylistClip(MediaItem item, int index, double size, bool isSelected,
                           std::function<void()> onTap, std::function<void()> onRemove,
                           QWidget* parent)
    : ClipContainer(std::move(item), isSelected, std::move(onTap), size, true, std::move(onRemove),
                    parent),
      index_(index),
      size_(size) {}

QPixmap PlaylistClip::dragImage(double devicePixelRatio) const {
    ClipThumbnail content(item(), playlistDragDecodeSize(size_, devicePixelRatio),
                          ClipThumbnail::Purpose::dragImage);
    ClipThumbnailState state = content.state();
    // A picture not decoded at the drag size yet: the clip's own one will do.
    if (state.kind != ClipThumbnailState::Kind::image &&
        thumbnailState().kind == ClipThumbnailState::Kind::image &&
        hasImageThumbnail(item().thumbnailPath())) {
        state = thumbnailState();
    }
    return clipDragImage(item(), size_, 1, state, devicePixelRatio);
}

void PlaylistClip::mousePressEvent(QMouseEvent* event) {
    // Only a left press can start a drag.
    mayDrag_ = event->button() == Qt::LeftButton;
    pressPosition_ = event->position().toPoint();
    ClipContainer::mousePressEvent(event);
    event->accept();
}

void PlaylistClip::mouseMoveEvent(QMouseEvent* event) {
    // The threshold is checked against the Manhattan distance from the press point.
    if (!mayDrag_ || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - pressPosition_).manhattanLength() <
            QApplication::startDragDistance()) {
        return;
    }
    // Cleared so that one press starts at most one drag.
    mayDrag_ = false;
    cancelPress();
    auto* drag = new QDrag(this);
    drag->setMimeData(playlistIndexMimeData(index_, this));
    drag->setPixmap(dragImage(devicePixelRatioF()));
    drag->setHotSpot(pressPosition_);
    QPointer<PlaylistClip> self(this);
    setPaintOpacity(kDraggedOpacity);
    // exec runs its own event loop until the drop or cancel, and this clip may be deleted
    // meanwhile; the guarded pointer checks that before opacity is restored.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    if (self) {
        setPaintOpacity(1);
    }
}

void PlaylistClip::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = new QMenu(this);
    // The menu deletes itself when closed, and popup returns at once.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    addClipCopyEntries(*menu, this, item());
    menu->popup(event->globalPos());
}

}  // namespace quovex::app
