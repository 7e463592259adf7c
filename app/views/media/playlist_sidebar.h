#pragma once

#include <QColor>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "app/models/media_item.h"
#include "app/models/playlist.h"
#include "platform/async/clock.h"
#include "platform/state/state.h"

namespace quovex::app {

// The label colours a playlist can take, in the order the swatches show them;
// the first is the default of a new playlist.
inline constexpr std::array<QRgb, 7> kPlaylistColors{0xFF6B4EFF, 0xFF00B894, 0xFF0984E3, 0xFFFDAB46,
                                                     0xFFD63031, 0xFF636E72, 0xFF9B7DFF};

// The column left of the browser listing the playlists: the one being edited
// is marked, a click selects one, a right-click offers renaming and deleting,
// the header creates one or collapses the column to a vertical label, and
// grid tiles dropped on a row are added to that playlist.
class PlaylistSidebar : public QWidget {
    Q_OBJECT
  public:
    static constexpr int EXPANDED_WIDTH = 200;
    static constexpr int COLLAPSED_WIDTH = 40;

    explicit PlaylistSidebar(platform::state::ProviderContainer& container,
                             QWidget* parent = nullptr);
    ~PlaylistSidebar() override;

    // Whether the list (not the vertical label) is shown at the current width.
    bool showsList() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    struct Parts;

    void build(platform::state::WidgetRef& ref);
    void animateTo(int width);
    void animationFrame();
    void applyWidth(double width);

    platform::state::ProviderContainer& container_;
    std::unique_ptr<Parts> parts_;
    double width_ = EXPANDED_WIDTH;
    double fromWidth_ = EXPANDED_WIDTH;
    int targetWidth_ = EXPANDED_WIDTH;
    qint64 animationStartMs_ = 0;
    platform::Timer frames_;
    platform::state::Consumer consumer_;
};

// One playlist in the sidebar: its colour bar, its name and its item count;
// while grid tiles hover over it, tinted in its colour with the count they
// would add.
class PlaylistItem : public QWidget {
    Q_OBJECT
  public:
    struct Fields {
        Playlist playlist;
        bool isSelected = false;
        std::function<void()> onTap;
        // The pointer's position in window coordinates.
        std::function<void(QPoint)> onContextMenu;
        std::function<void(const QList<MediaItem>&)> onDropItems;
    };

    explicit PlaylistItem(Fields fields, QWidget* parent = nullptr);

    void setFields(Fields fields);
    const Playlist& playlist() const { return fields_.playlist; }
    bool isSelected() const { return fields_.isSelected; }
    // The second line as shown now.
    QString detailText() const;
    // The number of tiles hovering over the row, if any.
    std::optional<int> hoverCount() const { return dragCount_; }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    Fields fields_;
    std::optional<int> dragCount_;
    bool pointerOver_ = false;
    Qt::MouseButton pressed_ = Qt::NoButton;
};

}  // namespace quovex::app
