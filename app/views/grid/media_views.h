#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QRectF>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "app/core/utils/growing_list.h"
#include "app/models/media_item.h"
#include "app/views/common/network_image.h"
#include "platform/state/consumer.h"

class QLabel;

namespace quovex::app {

class DraggableClipContainer;
class FailureView;

// The grid of grid mode: the filtered media items as square tiles of one
// size in rows, tile i at column i mod c and row i div c. Only the tiles in
// view are painted, with ClipContainer's painting; clicks, drags and menus
// are found by position; each tile in view has one DraggableClipContainer
// for its state, keyed by the item's id. Shows the sign-in view, placeholder
// tiles, the empty space or the project hint where there are no tiles.
class MediaGrid : public QAbstractScrollArea {
    Q_OBJECT
  public:
    // `failure`: the project list or the listing could not be read.
    enum class Content { signIn, placeholders, emptySpace, tiles, projectHint, failure };

    explicit MediaGrid(platform::state::ProviderContainer& container, QWidget* parent = nullptr);
    ~MediaGrid() override;

    Content content() const { return content_; }
    // The tile edge of the zoom, the columns of the width and those the arrow keys use.
    double tileEdge() const;
    // The width that holds one whole column of tiles at `zoom`, with the
    // padding and the scroll bar.
    int leastWidthFor(double zoom) const;
    int columnCount() const;
    int keyboardColumnCount() const;
    int placeholderCount() const;
    // Where tile `index` is, in viewport coordinates; -1 when no tile is at `position`.
    QRectF tileRect(int index) const;
    int tileIndexAt(QPoint position) const;
    // The per-tile state objects alive now (the tiles in view).
    int liveTileCount() const { return int(tiles_.size()); }
    DraggableClipContainer* tileState(const QString& id) const;
    // Where tile `index` shows that its expansion failed; none when it did not.
    std::optional<QRectF> failureMarkRect(int index) const;
    // The tooltip of the failure mark at `position`; empty where there is none.
    QString failureTipAt(QPoint position) const;

    // What Space on the selected tile opens: the viewer over the grid's
    // tiles, wired by the page, which knows the viewer.
    using ViewerOpener = std::function<void(const MediaItem& item, const QList<MediaItem>& items)>;
    void setViewerOpener(ViewerOpener opener) { viewerOpener_ = std::move(opener); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

  private:
    // What the tiles in view are drawn from.
    struct Look {
        Content content;
        double zoom;
        int columns;
        int scroll;
        std::optional<QString> selectedId;
        QSet<QString> selectedIds;
        GrowingList<MediaItem> items;
        bool playback;
        int pendingDetails;
    };

    void rebuild(platform::state::WidgetRef& ref);
    // The message fills the viewport, its lines wrapped inside it.
    void fitMessage();
    Look look() const;
    void repaintChanged(const Look& before);
    void relayout();
    void reconcileTiles(bool rebuildAll);
    void buildTile(DraggableClipContainer& tile, int index, const DecodeSize& pictureSize);
    DecodeSize tilePictureSize(const MediaItem& item) const;
    void updateTile(const DraggableClipContainer& tile);
    void styleScrollBar();
    void showMessage();
    std::pair<int, int> visibleRange() const;
    std::pair<int, int> visibleSlots() const;
    int contentHeight() const;
    void _onScroll();
    void _onGridFocused();
    bool _handleKeyEvent(QKeyEvent* event);
    void selectTile(int index);

    platform::state::ProviderContainer& container_;
    Content content_ = Content::projectHint;
    GrowingList<MediaItem> items_;
    ViewerOpener viewerOpener_;
    std::optional<QString> selectedId_;
    QSet<QString> selectedIds_;
    double zoom_ = 0.5;
    // What the tiles read as they build, as of the last rebuild.
    bool playback_ = false;
    int pendingDetails_ = 0;
    QString projectName_;
    // With `failure`: what could not be read, and why.
    QString failureTitle_;
    QString failureText_;
    // Rows whose expansion failed, by id, and why.
    QHash<QString, QString> detailsFailures_;
    std::unordered_map<QString, std::unique_ptr<DraggableClipContainer>> tiles_;
    int pressIndex_ = -1;
    int keyIndexHint_ = -1;
    QPoint pressPosition_;
    bool shownOnce_ = false;

    QWidget* message_ = new QWidget(viewport());
    QLabel* messageIcon_ = nullptr;
    QLabel* messageTitle_ = nullptr;
    QLabel* messageBody_ = nullptr;
    QLabel* messageHint_ = nullptr;
    FailureView* failure_ = nullptr;
    platform::state::Consumer consumer_;
};

}  // namespace quovex::app
