#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "app/core/utils/date_time.h"
#include "app/models/media_item.h"
#include "app/views/grid/clip_painting.h"

namespace quovex::app {

class ClipThumbnail;

// One media tile: thumbnail, date and revision bar, name and chips, an
// optional close badge, the selection border and the faded deprecated look.
// Painted by the widget itself with the routine the grid uses too.
class ClipContainer : public QWidget {
    Q_OBJECT
  public:
    ClipContainer(MediaItem item, bool isSelected, std::function<void()> onTap = {},
                  std::optional<double> size = {}, bool showCloseButton = false,
                  std::function<void()> onClose = {}, QWidget* parent = nullptr);
    ~ClipContainer() override;

    void setItem(MediaItem item);
    void setSelected(bool isSelected);
    const MediaItem& item() const { return item_; }

    // The top bar's date label: "Today", "Yesterday", "<n>d ago" within a
    // week, else month/day.
    static QString formatDate(const DateTime& date);
    static QString formatDate(const DateTime& date, const DateTime& now);

    ClipTileLayout tileLayout() const;
    QSize sizeHint() const override;

  protected:
    // For the wrappers: a press that became a drag is no tap; a dragged clip is drawn faded.
    void cancelPress() { pressed_ = false; }
    void setPaintOpacity(double opacity);
    ClipThumbnailState thumbnailState() const;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    ClipTileOptions options() const;
    void reloadThumbnail();

    MediaItem item_;
    bool isSelected_;
    std::function<void()> onTap_;
    std::optional<double> size_;
    bool showCloseButton_;
    std::function<void()> onClose_;
    ClipThumbnail* thumbnail_ = nullptr;
    bool pressed_ = false;
    double paintOpacity_ = 1;
};

}  // namespace quovex::app
