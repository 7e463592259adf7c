/*
 * Installs an event filter that takes drags of media items begun in the same window, reading the
 * dragged list through windowDragMediaItems. DragEnter decides once whether the drag is taken and
 * reports how many items hover, DragMove repeats that decision, and DragLeave and Drop both clear
 * the hover before a drop passes the items on. The filter is parented to its target, so Qt deletes
 * it with the widget.
 */
#include "app/views/media/media_items_drop.h"

#include <QDragEnterEvent>
#include <QWidget>

#include <utility>

#include "app/views/grid/clip_drag.h"

namespace quovex::app {

namespace {

class MediaItemDropFilter : public QObject {
  public:
    MediaItemDropFilter(QWidget* target, std::function<void(std::optional<int>)> onHover,
                        std::function<void(const QList<MediaItem>&)> onDrop)
        : QObject(target),
          target_(target),
          onHover_(std::move(onHover)),
          onDrop_(std::move(onDrop)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != target_) {
            return false;
        }
        switch (event->type()) {
            case QEvent::DragEnter: {
                auto* drag = static_cast<QDragEnterEvent*>(event);
                const QList<MediaItem>* items = windowDragMediaItems(drag, target_);
                // The enter decision is kept so that DragMove only repeats it and does not read
                // the drag again on every move.
                hovering_ = items && !items->isEmpty();
                if (!hovering_) {
                    drag->ignore();
                    return true;
                }
                drag->acceptProposedAction();
                onHover_(int(items->size()));
                return true;
            }
            case QEvent::DragMove: {
                auto* drag = static_cast<QDragMoveEvent*>(event);
                if (hovering_) {
                    drag->acceptProposedAction();
                } else {
                    drag->ignore();
                }
                return true;
            }
            case QEvent::DragLeave:
                hovering_ = false;
                onHover_(std::nullopt);
                return true;
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                // The hover is cleared before onDrop runs, so onHover always hears nullopt before
                // the items are handed over.
                hovering_ = false;
                onHover_(std::nullopt);
                const QList<MediaItem>* items = windowDragMediaItems(drop, target_);
                if (!items || items->isEmpty()) {
                    drop->ignore();
                    return true;
                }
                drop->acceptProposedAction();
                // The list is copied first because onDrop may change the state the pointer from
                // windowDragMediaItems points into.
                const QList<MediaItem> dropped = *items;
                onDrop_(dropped);
                return true;
            }
            default:
                return false;
        }
    }

  private:
    QWidget* target_;
    std::function<void(std::optional<int>)> onHover_;
    std::function<void(const QList<MediaItem>&)> onDrop_;
    bool hovering_ = false;
};

}  // namespace

void acceptMediaItemDrops(QWidget* target, std::function<void(std::optional<int>)> onHover,
                          std::function<void(const QList<MediaItem>&)> onDrop) {
    // Without setAcceptDrops Qt delivers no drag events to the target, so the filter would never
    // see any.
    target->setAcceptDrops(true);
    target->installEventFilter(
        new MediaItemDropFilter(target, std::move(onHover), std::move(onDrop)));
}

}  // namespace quovex::app
