#pragma once

#include <QWidget>

#include <memory>

#include "platform/state/state.h"

class QVBoxLayout;

namespace quovex::app {

// The playlist strip under the browser: a resize handle, a header with the
// playlist's name, its count, a minimise button and the clip-size slider,
// and the selected playlist's clips in a row with reorder gaps between them
// (or a drop area while it has none). Grid tiles dropped anywhere on it are
// appended to the playlist.
class PlaylistArea : public QWidget {
    Q_OBJECT
  public:
    explicit PlaylistArea(platform::state::ProviderContainer& container, QWidget* parent = nullptr);
    ~PlaylistArea() override;

    // The clip edge for a strip height and zoom.
    static double itemSizeFor(double playlistHeight, double playlistZoom);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    struct Parts;

    void build(platform::state::WidgetRef& ref);
    void setDropHover(bool hovering);

    platform::state::ProviderContainer& container_;
    QVBoxLayout* layout_;
    std::unique_ptr<Parts> parts_;
    bool dropHover_ = false;
    double heightAtDragStart_ = 0;
    platform::state::Consumer consumer_;
};

}  // namespace quovex::app
