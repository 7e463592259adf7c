/*
 * Watches one window's paints through an event filter on the whole application and turns each
 * burst of them into signals sent after those paints are done. The filter notes how many live
 * tiles the grid's viewport is about to draw. It then queues a single afterPaints call, which
 * clears the pending flag, emits windowPainted and, when tiles were seen, tilesPainted with that
 * count. tilesInView works apart from the signals, matching the published media listing against
 * the tiles whose rectangles meet the grid's viewport.
 */
#include "app/demo/window_paint_watch.h"

#include <QApplication>
#include <QEvent>

#include <algorithm>
#include <utility>

#include "app/providers/search_providers.h"
#include "app/views/grid/media_views.h"

namespace quovex::app {

WindowPaintWatch::WindowPaintWatch(QWidget* window, QObject* parent)
    : QObject(parent), window_(window) {
    qApp->installEventFilter(this);
}

WindowPaintWatch::~WindowPaintWatch() {
    // Removing the filter here stops the application from calling into a destroyed watcher.
    qApp->removeEventFilter(this);
}

MediaGrid* WindowPaintWatch::grid() const {
    // window_ is a QPointer, so once the window is destroyed this gives null rather than a
    // dangling pointer.
    return window_ ? window_->findChild<MediaGrid*>() : nullptr;
}

std::vector<DraggableClipContainer*> WindowPaintWatch::tilesInView(
    platform::state::ProviderContainer& container) const {
    std::vector<DraggableClipContainer*> tiles;
    MediaGrid* shown = grid();
    if (!shown || shown->content() != MediaGrid::Content::tiles) {
        return tiles;
    }
    const GrowingList<MediaItem> items = container.read(quovexMediaItemsProvider);
    const QRectF view = shown->viewport()->rect();
    // At least one column, so the row arithmetic below never works with a zero row width.
    const int columns = std::max(1, shown->columnCount());
    // Rows above the view are skipped whole: tile `columns` starts the second row.
    const double stride = shown->tileRect(columns).top() - shown->tileRect(0).top();
    // Example: with a stride of 200 and tile 0 scrolled to top -650, firstRow is int(3.25) = 3, so
    // the scan starts at item 3 * columns; a stride that is not positive starts at item 0.
    const int firstRow = stride > 0 ? std::max(0, int(-shown->tileRect(0).top() / stride)) : 0;
    for (qsizetype i = qsizetype(firstRow) * columns; i < items.size(); ++i) {
        const QRectF rect = shown->tileRect(int(i));
        // Tiles come in row order, so the first tile that starts below the view ends the scan.
        if (rect.top() >= view.bottom()) {
            break;
        }
        // A tile in a visible row can still miss the view sideways; it is skipped without ending
        // the scan.
        if (!rect.intersects(view)) {
            continue;
        }
        tiles.push_back(shown->tileState(items.at(i).id()));
    }
    return tiles;
}

bool WindowPaintWatch::eventFilter(QObject* watched, QEvent* event) {
    // Every path returns false, so each event still reaches its widget; the filter only looks.
    if (event->type() != QEvent::Paint || !window_ || !watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    // Paints of other top-level windows are ignored.
    if (widget->window() != window_) {
        return false;
    }
    // What the grid is about to draw is what this paint shows.
    if (auto* shown = qobject_cast<MediaGrid*>(widget->parentWidget());
        shown && shown->viewport() == widget && shown->content() == MediaGrid::Content::tiles &&
        shown->liveTileCount() > 0) {
        // Only a paint of the grid's own viewport, in tile mode with live tiles, sets the count; a
        // later such paint in the same turn overwrites it.
        paintedTiles_ = shown->liveTileCount();
    }
    // pending_ lets many paints in one turn queue just one afterPaints; the queued call runs after
    // the events already waiting, these paints included.
    if (!pending_) {
        pending_ = true;
        QMetaObject::invokeMethod(this, &WindowPaintWatch::afterPaints, Qt::QueuedConnection);
    }
    return false;
}

void WindowPaintWatch::afterPaints() {
    pending_ = false;
    // The count is reset as it is read, so a later turn with no grid paint reports no tiles.
    const int tiles = std::exchange(paintedTiles_, 0);
    emit windowPainted();
    if (tiles > 0) {
        emit tilesPainted(tiles);
    }
}

}  // namespace quovex::app
