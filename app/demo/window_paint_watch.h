#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace quovex::platform::state {
class ProviderContainer;
}

namespace quovex::app {

class DraggableClipContainer;
class MediaGrid;

// Follows what one window paints, from outside the views: an event filter on
// the application sees every paint of the window's widgets and tells, once
// that paint is over, whether the grid drew tiles.
class WindowPaintWatch : public QObject {
    Q_OBJECT
  public:
    explicit WindowPaintWatch(QWidget* window, QObject* parent = nullptr);
    ~WindowPaintWatch() override;

    QWidget* window() const { return window_; }
    // The window's grid, while grid mode shows one.
    MediaGrid* grid() const;
    // The state objects of the grid's tiles in view, in grid order, for the
    // listing `container` publishes; null for a tile the grid has not built yet.
    std::vector<DraggableClipContainer*> tilesInView(
        platform::state::ProviderContainer& container) const;

  signals:
    // Some widget of the window was painted (once per turn of the event loop).
    void windowPainted();
    // The grid's viewport was painted with `count` tiles in view.
    void tilesPainted(int count);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void afterPaints();

    QPointer<QWidget> window_;
    bool pending_ = false;
    int paintedTiles_ = 0;
};

}  // namespace quovex::app
