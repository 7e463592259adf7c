#pragma once

#include <functional>

#include "app/views/grid/clip_container.h"

namespace quovex::app {

// A clip of the playlist strip: a sized tile with a close badge that removes
// it, dragged with its position in the playlist so the strip can reorder it,
// and a context menu to copy its reference or location.
class PlaylistClip : public ClipContainer {
    Q_OBJECT
  public:
    PlaylistClip(MediaItem item, int index, double size, bool isSelected,
                 std::function<void()> onTap, std::function<void()> onRemove,
                 QWidget* parent = nullptr);

    int index() const { return index_; }
    // The clip moved to another position of the playlist.
    void setIndex(int index) { index_ = index; }
    // The picture under the pointer while the clip is dragged.
    QPixmap dragImage(double devicePixelRatio) const;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    int index_;
    double size_;
    QPoint pressPosition_;
    bool mayDrag_ = false;
};

}  // namespace quovex::app
