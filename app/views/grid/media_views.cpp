/*
 * Shows the browser's items as a scrolling grid of square tiles, or a message in their place: sign
 * in, placeholders while the first page loads, a load failure, an empty space or a project hint.
 * rebuild runs whenever a watched provider changes; it takes a Look snapshot first, picks the
 * content, sets the scroll range, reconciles the per-tile DraggableClipContainer objects kept in
 * tiles_ for the tiles in view, and repaints only what changed. Painting, hit testing, keys,
 * tooltips and mouse presses all work from the same layout arithmetic (edge from zoom, 8 px
 * padding and gaps). Mouse and key input goes to the tiles or to the browser provider, and
 * scrolling near the end asks the paged provider for the next page.
 */
#include "app/views/grid/media_views.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

#include "app/providers/auth_providers.h"
#include "app/providers/browser_provider.h"
#include "app/providers/paged_items_provider.h"
#include "app/providers/projects_provider.h"
#include "app/providers/refresh_trigger_provider.h"
#include "app/providers/search_providers.h"
#include "app/providers/selection_providers.h"
#include "app/theme/material_icons.h"
#include "app/theme/quovex_theme.h"
#include "app/theme/text_scale.h"
#include "app/views/common/failure_view.h"
#include "app/views/common/flat_scroll_bar.h"
#include "app/views/grid/clip_painting.h"
#include "app/views/grid/draggable_clip_container.h"
#include "app/views/grid/tile_failure_mark.h"
#include "platform/async/event_loop.h"

namespace quovex::app {

namespace {

constexpr double kSpacing = 8;
constexpr double kPadding = 8;
// Distance in pixels from the bottom of the scroll range at which _onScroll asks for the next
// page.
constexpr double kNearEndPx = 200;
// Slot indices are computed in qint64 and capped here so they still fit an int on a very tall
// grid.
constexpr qint64 kMostSlots = std::numeric_limits<int>::max();
// MESSAGE_MARGIN and MESSAGE_MOST_WIDTH size the message column in fitMessage.
constexpr int MESSAGE_MARGIN = 16;
constexpr int MESSAGE_MOST_WIDTH = 520;

// The grid's layout rule: square tiles of one edge, 8 px gaps, laid from the
// leading edge; leftover width stays empty at the end of each row.
struct FixedTileSizeGridDelegate {
    double tileSize;
    double mainAxisSpacing = kSpacing;
    double crossAxisSpacing = kSpacing;

    // The width counts one extra gap, so n tiles need n edges plus n−1 gaps. Example: width 800,
    // edge 240 gives floor(808 / 248) = 3. The result is never below 1, even when the width is
    // narrower than one tile.
    static int computeCrossAxisCount(double width, double tileSize, int maximum = 1'000'000) {
        const double count = std::floor((width + kSpacing) / (tileSize + kSpacing));
        return int(std::clamp(count, 1.0, double(maximum)));
    }

    double stride() const { return tileSize + mainAxisSpacing; }

    // Tile i of c columns, in content coordinates, mirrored for right to left.
    QRectF tileRect(int index, int columns, double width, bool rightToLeft) const {
        // Example: index 5 in 3 columns is column 2, row 1.
        const int column = index % columns;
        const int row = index / columns;
        double x = kPadding + column * (tileSize + crossAxisSpacing);
        // Mirroring puts column 0 against the right edge. The padding is then taken from the right
        // side, and the leftover width lands at the left.
        if (rightToLeft) {
            x = width - x - tileSize;
        }
        return {x, kPadding + row * stride(), tileSize, tileSize};
    }
};

// Example: zoom 0 gives 100 px and zoom 1 gives 240 px. Any result outside 60 to 300 px is clamped
// to that range.
double tileEdgeFor(double zoom) {
    return std::clamp(zoom * 140 + 100, 60.0, 300.0);
}

// The tile the arrow key moves to from index i of n in c columns, if any.
std::optional<int> arrowTarget(int key, int i, int n, int c) {
    // An index of −1 means nothing is selected. In that case Left and Up do nothing, while Right
    // and Down go to tile 0.
    switch (key) {
        case Qt::Key_Left:
            return i >= 1 ? std::optional(i - 1) : std::nullopt;
        case Qt::Key_Right:
            return i < n - 1 ? std::optional(i + 1) : std::nullopt;
        case Qt::Key_Up:
            if (i >= c) {
                return i - c;
            }
            // From the first row, Up only moves when nothing is selected (i is −1).
            return i < 0 ? std::optional(0) : std::nullopt;
        case Qt::Key_Down:
            if (i < 0) {
                return 0;
            }
            if (i + c < n) {
                return i + c;
            }
            // When no full row lies below, Down goes to the last item. Example: n = 10, c = 4, i =
            // 7 gives 11 ≥ 10, so the target is 9. Down does nothing on the last item itself.
            return i < n - 1 ? std::optional(n - 1) : std::nullopt;
        default:
            return std::nullopt;
    }
}

}  // namespace

MediaGrid::MediaGrid(platform::state::ProviderContainer& container, QWidget* parent)
    : QAbstractScrollArea(parent),
      container_(container),
      consumer_(this, container, [this](platform::state::WidgetRef& ref) { rebuild(ref); }) {
    // Strong focus lets both Tab and clicks bring the arrow keys and Space to this widget.
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    // Columns always fit the width, so there is never anything to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid paints its whole viewport, the page's colour between the
    // tiles: a scroll then moves the pixels and paints only what came into view.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // With tracking off, moves arrive only while a button is held, which is all mouseMoveEvent's
    // drag check uses.
    viewport()->setMouseTracking(false);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &MediaGrid::_onScroll);
    styleScrollBar();
    // Builds the message labels and the failure view once, before any rebuild or resize reaches
    // fitMessage.
    showMessage();
}

MediaGrid::~MediaGrid() = default;

void MediaGrid::rebuild(platform::state::WidgetRef& ref) {
    // Captured before any field changes, so repaintChanged and grownOnly compare against what was
    // last shown.
    const Look before = look();
    const bool canBrowse = ref.watch(canBrowseProvider);
    const BrowserState browser = ref.watch(browserProvider);
    const PagedItemsState paged = ref.watch(pagedItemsProvider);
    // Tiles read these when they build; watching them rebuilds the tiles on a change.
    playback_ = ref.watch(playbackModeActiveProvider);
    pendingDetails_ = paged.pendingDetails();
    zoom_ = browser.gridZoom();
    selectedId_ =
        browser.selectedItem() ? std::optional(browser.selectedItem()->id()) : std::nullopt;
    selectedIds_ = browser.selectedItemIds();
    // Only a change in the set of failed details repaints the view for the failure marks.
    if (paged.detailsFailures() != detailsFailures_) {
        detailsFailures_ = paged.detailsFailures();
        viewport()->update();
    }

    if (!canBrowse) {
        content_ = Content::signIn;
        items_.clear();
    } else {
        items_ = ref.watch(quovexMediaItemsProvider);
        const QStringList spacePath = ref.watch(selectedSpacePathProvider);
        projectName_ = ref.watch(selectedProjectNameProvider).value_or(QString());
        const std::optional<QString> projectsFailure = ref.watch(projectsLoadFailureProvider);
        // The cases are checked in order. Placeholders show only while nothing has arrived for a
        // load with no space chosen; an items failure wins over a projects failure; the project
        // hint is the last resort.
        if (spacePath.isEmpty() && paged.isLoading() && paged.items().isEmpty()) {
            content_ = Content::placeholders;
        } else if (items_.isEmpty() && paged.loadError()) {
            content_ = Content::failure;
            failureTitle_ = QStringLiteral("Could not load the items");
            failureText_ = *paged.loadError();
        } else if (items_.isEmpty() && projectsFailure && paged.items().isEmpty()) {
            content_ = Content::failure;
            failureTitle_ = QStringLiteral("Could not load the projects");
            failureText_ = *projectsFailure;
        } else if (items_.isEmpty() && !spacePath.isEmpty()) {
            content_ = Content::emptySpace;
        } else if (!items_.isEmpty()) {
            content_ = Content::tiles;
        } else {
            content_ = Content::projectHint;
        }
    }
    // Every other content keeps items_ empty, so visibleRange, tileIndexAt, keys and painting see
    // no tiles.
    if (content_ != Content::tiles) {
        items_.clear();
    }
    showMessage();
    // relayout must follow the choice of content: contentHeight counts items_ only for tiles, and
    // the new range may clamp the scroll value before the tiles are reconciled.
    relayout();
    // A chunk of the listing published below the tiles in view changes none
    // of them: building them again at each of a large listing's chunks was
    // most of the grid's share of its arrival.
    const bool grownOnly = before.content == Content::tiles && content_ == Content::tiles &&
                           before.zoom == zoom_ && before.selectedId == selectedId_ &&
                           before.playback == playback_ &&
                           before.pendingDetails == pendingDetails_ &&
                           before.selectedIds == selectedIds_ && items_.extends(before.items);
    // When only the listing grew, kept tiles just receive the longer listing, and only tiles new
    // to the view are built.
    reconcileTiles(!grownOnly);
    repaintChanged(before);
}

MediaGrid::Look MediaGrid::look() const {
    // Everything painted tiles depend on, so the next rebuild can tell a growth of the listing
    // from a change of look.
    return {content_,       zoom_,        columnCount(), verticalScrollBar()->value(),
            selectedId_,    selectedIds_, items_,        playback_,
            pendingDetails_};
}

// A chunk of the listing published below the view changes only the scroll
// range: the tiles in view are compared by their records, and only those
// that changed, came or went are painted.
void MediaGrid::repaintChanged(const Look& before) {
    // Any change of layout, scroll or selection moves or restyles every tile, so the whole
    // viewport is repainted.
    if (before.content != Content::tiles || content_ != Content::tiles || before.zoom != zoom_ ||
        before.columns != columnCount() || before.scroll != verticalScrollBar()->value() ||
        before.selectedId != selectedId_ || before.selectedIds != selectedIds_) {
        viewport()->update();
        return;
    }
    const auto [first, end] = visibleSlots();
    for (int i = first; i < end; ++i) {
        // was and is differ where a slot gained or lost its tile.
        const bool was = i < before.items.size();
        const bool is = i < items_.size();
        // A record no longer shared with the earlier listing's record at that slot counts as
        // changed.
        if (was != is || (is && !items_.at(i).isSharedWith(before.items.at(i)))) {
            viewport()->update(tileRect(i).toAlignedRect());
        }
    }
}

double MediaGrid::tileEdge() const {
    return tileEdgeFor(zoom_);
}

int MediaGrid::leastWidthFor(double zoom) const {
    // One tile plus padding on both sides plus the scroll bar's width. Example: zoom 0 gives 100 +
    // 16 = 116 px plus the bar.
    return int(std::ceil(tileEdgeFor(zoom) + 2 * kPadding)) +
           verticalScrollBar()->sizeHint().width();
}

int MediaGrid::columnCount() const {
    // The padding on both sides is taken off the viewport width before the columns are counted.
    return FixedTileSizeGridDelegate::computeCrossAxisCount(viewport()->width() - 2 * kPadding,
                                                            tileEdge());
}

int MediaGrid::keyboardColumnCount() const {
    // Same count as columnCount, but capped at 100 columns for arrow-key moves.
    return FixedTileSizeGridDelegate::computeCrossAxisCount(viewport()->width() - 2 * kPadding,
                                                            tileEdge(), 100);
}

int MediaGrid::placeholderCount() const {
    // Two rows' worth, kept between 5 and 12. Example: 3 columns gives 6; 8 columns gives 12.
    return std::clamp(2 * keyboardColumnCount(), 5, 12);
}

int MediaGrid::contentHeight() const {
    const int count = content_ == Content::tiles ? int(items_.size()) : 0;
    if (count == 0) {
        return 0;
    }
    const int columns = columnCount();
    const int rows = (count + columns - 1) / columns;
    // The last row has no gap after it. Example: 10 items in 4 columns with edge 100 gives 3 rows,
    // so 16 + 3 × 108 − 8 = 332.
    return int(std::ceil(2 * kPadding + rows * (tileEdge() + kSpacing) - kSpacing));
}

void MediaGrid::relayout() {
    QScrollBar* bar = verticalScrollBar();
    // The range is 0 when the content fits the viewport.
    const int range = std::max(0, contentHeight() - viewport()->height());
    bar->setRange(0, range);
    bar->setPageStep(viewport()->height());
    // A third of a stride per wheel step. Example: edge 100 gives 108 / 3 = 36 px.
    bar->setSingleStep(int(tileEdge() + kSpacing) / 3);
}

QRectF MediaGrid::tileRect(int index) const {
    const FixedTileSizeGridDelegate delegate{tileEdge()};
    const QRectF rect = delegate.tileRect(index, columnCount(), viewport()->width(),
                                          layoutDirection() == Qt::RightToLeft);
    // Content coordinates moved into viewport coordinates by the scroll value.
    return rect.translated(0, -verticalScrollBar()->value());
}

// Returns −1 for gaps, the padding, other contents and empty slots of a partial last row.
int MediaGrid::tileIndexAt(QPoint position) const {
    if (content_ != Content::tiles) {
        return -1;
    }
    const double t = tileEdge();
    const double stride = t + kSpacing;
    double x = position.x();
    if (layoutDirection() == Qt::RightToLeft) {
        // Measured from the right edge, undoing the mirroring in tileRect.
        x = viewport()->width() - x;
    }
    x -= kPadding;
    const double y = position.y() + verticalScrollBar()->value() - kPadding;
    if (x < 0 || y < 0) {
        return -1;
    }
    const int column = int(x / stride);
    const int row = int(y / stride);
    // A remainder past the edge is a gap. Example: edge 100 and stride 108, a point 102 px past
    // the padding is in column 0 but in its gap, so the result is −1.
    if (column >= columnCount() || std::fmod(x, stride) >= t || std::fmod(y, stride) >= t) {
        return -1;
    }
    const qint64 index = qint64(row) * columnCount() + column;
    return index < items_.size() ? int(index) : -1;
}

std::pair<int, int> MediaGrid::visibleRange() const {
    if (content_ != Content::tiles || items_.isEmpty()) {
        return {0, 0};
    }
    const auto [first, end] = visibleSlots();
    // Slots clipped to the number of items, so a partial last row ends at the last item.
    return {int(std::min<qint64>(first, items_.size())), int(std::min<qint64>(end, items_.size()))};
}

// The places in view, whether or not a tile fills them.
std::pair<int, int> MediaGrid::visibleSlots() const {
    const double stride = tileEdge() + kSpacing;
    const int top = verticalScrollBar()->value();
    // Rows overlapping the view. Example: top 0, height 500, stride 108 gives rows 0 to int(492 /
    // 108) = 4. The end below is exclusive, hence the + 1.
    const int firstRow = std::max(0, int((top - kPadding) / stride));
    const int lastRow = std::max(0, int((top + viewport()->height() - kPadding) / stride));
    const int columns = columnCount();
    const qint64 first = qint64(firstRow) * columns;
    const qint64 end = (qint64(lastRow) + 1) * columns;
    return {int(std::min<qint64>(first, kMostSlots)), int(std::min<qint64>(end, kMostSlots))};
}

DecodeSize MediaGrid::tilePictureSize(const MediaItem& item) const {
    const double edge = tileEdge();
    // The tile's thumbnail area scaled by the device pixel ratio, so pictures are decoded in
    // physical pixels.
    const QSizeF area = layoutClipTile(item, QRectF(0, 0, edge, edge), {}, QuovexTheme::of(this))
                            .thumbnailArea.size() *
                        devicePixelRatioF();
    return DecodeSize::cover(QSize(qRound(area.width()), qRound(area.height())));
}

void MediaGrid::reconcileTiles(bool rebuildAll) {
    // Every tile in view moves from tiles_ into a new map, and what stays behind in tiles_ is
    // destroyed.
    const auto [first, end] = visibleRange();
    // Every tile's picture area has the same size: pictures are decoded to
    // cover it, so that a frame copies them instead of scaling them.
    std::optional<DecodeSize> pictureSize;
    const auto pictureSizeOnce = [&]() -> const DecodeSize& {
        if (!pictureSize) {
            // Lazy: computed from the first visible item only when some tile is built, and reused
            // for the others.
            pictureSize = tilePictureSize(items_.at(first));
        }
        return *pictureSize;
    };
    std::unordered_map<QString, std::unique_ptr<DraggableClipContainer>> kept;
    kept.reserve(size_t(end - first));
    for (int i = first; i < end; ++i) {
        const QString& id = items_.at(i).id();
        auto found = tiles_.find(id);
        if (found != tiles_.end()) {
            kept.emplace(id, std::move(found->second));
            tiles_.erase(found);
            // A full rebuild builds kept tiles again. Otherwise they only get the grown listing
            // their drags pick from.
            if (rebuildAll) {
                buildTile(*kept[id], i, pictureSizeOnce());
            } else {
                kept[id]->setAllItems(items_);
            }
            continue;
        }
        // An id met earlier in this range has already moved out of tiles_; the repeat gets no
        // second tile.
        if (kept.count(id)) {
            continue;
        }
        auto tile = std::make_unique<DraggableClipContainer>(container_, viewport(), items_.at(i));
        DraggableClipContainer& made = *tile;
        // The lambda holds a reference to the tile. Destroying the tile's QObject removes the
        // connection, so the lambda never runs on a destroyed tile.
        connect(&made, &DraggableClipContainer::changed, viewport(),
                [this, &made] { updateTile(made); });
        kept.emplace(id, std::move(tile));
        buildTile(made, i, pictureSizeOnce());
    }
    // Whatever is left has left the view or lost its item: its timer goes with it.
    tiles_ = std::move(kept);
}

void MediaGrid::updateTile(const DraggableClipContainer& tile) {
    // A tile scrolled out of view repaints nothing.
    const auto [first, end] = visibleRange();
    for (int i = first; i < end; ++i) {
        if (items_.at(i).id() == tile.item().id()) {
            viewport()->update(tileRect(i).toAlignedRect());
            return;
        }
    }
}

void MediaGrid::buildTile(DraggableClipContainer& tile, int index, const DecodeSize& pictureSize) {
    const MediaItem& item = items_.at(index);
    tile.setDecodeSize(pictureSize);
    // The item is copied into the lambda, so the tap selects the record from this build even after
    // items_ changes.
    const auto onTap = [this, item] {
        setFocus(Qt::MouseFocusReason);
        container_.read(browserProvider.notifier()).setActiveContext(BrowserContext::grid);
        container_.read(browserProvider.notifier()).selectItem(item);
    };
    // The tile is selected when its id matches the browser's current item.
    tile.build(item, selectedId_ == item.id(), onTap, items_);
}

DraggableClipContainer* MediaGrid::tileState(const QString& id) const {
    auto found = tiles_.find(id);
    // Null for any id without a tile in view.
    return found == tiles_.end() ? nullptr : found->second.get();
}

void MediaGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QuovexColors& colors = QuovexTheme::of(this);
    // The viewport is opaque, so every paint fills its area first.
    painter.fillRect(event->rect(), colors.backgroundAlt);
    if (content_ == Content::placeholders) {
        // Placeholders ignore the scroll value. The content height is 0 for them, so the range
        // stays 0.
        const FixedTileSizeGridDelegate delegate{tileEdge()};
        const int columns = columnCount();
        for (int k = 0; k < placeholderCount(); ++k) {
            const QRectF rect = delegate.tileRect(k, columns, viewport()->width(),
                                                  layoutDirection() == Qt::RightToLeft);
            // Each placeholder gets a slightly different hue from its index.
            painter.fillRect(rect, QColor::fromHsvF((k % 360) / 360.0, 0.08, 0.22));
            paintSpinner(painter, rect.center(), 18, std::nullopt, colors.textSubtle);
        }
        return;
    }
    const auto [first, end] = visibleRange();
    for (int i = first; i < end; ++i) {
        const QRectF rect = tileRect(i);
        if (!rect.intersects(event->rect())) {
            continue;
        }
        if (DraggableClipContainer* tile = tileState(items_.at(i).id())) {
            tile->paint(painter, rect, colors);
        }
        // The mark is drawn over the tile, even when no tile state exists for that slot.
        if (const std::optional<QRectF> mark = failureMarkRect(i)) {
            paintTileFailureMark(painter, *mark, colors);
        }
    }
}

std::optional<QRectF> MediaGrid::failureMarkRect(int index) const {
    // Also takes the −1 of tileIndexAt, so callers can pass a hit result straight in.
    if (content_ != Content::tiles || index < 0 || index >= items_.size() ||
        !detailsFailures_.contains(items_.at(index).id())) {
        return std::nullopt;
    }
    const ClipTileLayout layout =
        layoutClipTile(items_.at(index), tileRect(index), {}, QuovexTheme::of(this));
    return tileFailureMarkRect(layout.thumbnailArea);
}

QString MediaGrid::failureTipAt(QPoint position) const {
    const int index = tileIndexAt(position);
    const std::optional<QRectF> mark = failureMarkRect(index);
    // Only a point inside the mark itself, not the rest of the tile, gets a tip.
    if (!mark || !mark->contains(position)) {
        return {};
    }
    const MediaItem& item = items_.at(index);
    return tileFailureTip(item, detailsFailures_.value(item.id()));
}

bool MediaGrid::viewportEvent(QEvent* event) {
    // Tooltips are handled here in full. An empty tip hides any tip still shown, and returning
    // true keeps the scroll area's default handling out.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = failureTipAt(help->pos());
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), tip, viewport());
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void MediaGrid::fitMessage() {
    message_->setGeometry(viewport()->rect());
    if (failure_) {
        failure_->setGeometry(viewport()->rect());
    }
    if (!messageIcon_) {
        return;
    }
    // Lines at most MESSAGE_MOST_WIDTH wide, centred; a narrow grid (the
    // window at its least width) wraps them inside itself.
    const int side = std::max(MESSAGE_MARGIN, (viewport()->width() - MESSAGE_MOST_WIDTH) / 2);
    message_->layout()->setContentsMargins(side, MESSAGE_MARGIN, side, MESSAGE_MARGIN);
    // The layout centres by size hints, which know nothing of wrapping.
    const int lineWidth = std::max(1, viewport()->width() - 2 * side);
    for (QLabel* label : {messageTitle_, messageBody_, messageHint_}) {
        // A label never given a text has no height for a width (-1).
        label->setMinimumHeight(std::max(0, label->heightForWidth(lineWidth)));
    }
    // Too short for every line: the hint goes first, then the body.
    for (QLabel* label : {messageBody_, messageHint_}) {
        label->setVisible(!label->text().isEmpty());
    }
    // While the layout is still taller than the viewport, the hint is hidden first and then the
    // body. The icon and title always stay.
    for (QLabel* label : {messageHint_, messageBody_}) {
        if (message_->layout()->totalHeightForWidth(viewport()->width()) > viewport()->height()) {
            label->hide();
        }
    }
}

void MediaGrid::resizeEvent(QResizeEvent* event) {
    // Resizing can change the column count and the rows in view. Kept tiles are not rebuilt, and
    // tiles newly in view are built.
    QAbstractScrollArea::resizeEvent(event);
    fitMessage();
    relayout();
    reconcileTiles(false);
}

void MediaGrid::scrollContentsBy(int dx, int dy) {
    // Tiles for the rows coming into view must exist before the exposed strip is painted.
    reconcileTiles(false);
    // The rectangle form leaves the message view where it is.
    viewport()->scroll(dx, dy, viewport()->rect());
}

void MediaGrid::_onScroll() {
    const PagedItemsState paged = container_.read(pagedItemsProvider);
    // Nothing is asked for while a page is loading or when there are no more pages.
    if (paged.isLoading() || !paged.hasMore()) {
        return;
    }
    const QScrollBar* bar = verticalScrollBar();
    // Example: with a maximum of 2000, the next page is asked for from value 1800 on.
    if (bar->value() >= bar->maximum() - kNearEndPx) {
        // Not inside a layout pass that moved the position: after it.
        QPointer<MediaGrid> self(this);
        // QPointer guards against the grid being destroyed before the microtask runs.
        platform::scheduleMicrotask([self] {
            if (self) {
                self->container_.read(pagedItemsProvider.notifier()).loadNextPage();
            }
        });
    }
}

void MediaGrid::_onGridFocused() {
    container_.read(browserProvider.notifier()).setActiveContext(BrowserContext::grid);
}

void MediaGrid::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    _onGridFocused();
}

void MediaGrid::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    // Focus is taken on the first show only, so later shows keep whatever the user focused.
    if (!shownOnce_) {
        shownOnce_ = true;
        setFocus(Qt::OtherFocusReason);
    }
}

void MediaGrid::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // The scroll bar and the message colours are read from the theme, so they are set again on a
    // palette or style change.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        styleScrollBar();
        showMessage();
        viewport()->update();
    }
}

void MediaGrid::keyPressEvent(QKeyEvent* event) {
    if (!_handleKeyEvent(event)) {
        // Passed on to the window, not to the scroll area's own arrow keys.
        event->ignore();
    }
}

bool MediaGrid::_handleKeyEvent(QKeyEvent* event) {
    // Held keys do not repeat, so a held arrow moves one tile.
    if (event->isAutoRepeat() || event->type() != QEvent::KeyPress) {
        return false;
    }
    const std::optional<MediaItem> selected = container_.read(browserProvider).selectedItem();
    // Space opens the viewer on the selected item with the whole listing. It counts as handled
    // even when no opener is set.
    if (event->key() == Qt::Key_Space && selected) {
        if (viewerOpener_) {
            viewerOpener_(*selected, items_.toList());
        }
        return true;
    }
    if (items_.isEmpty()) {
        return false;
    }
    // Stays −1 when nothing is selected or the selected item is not in this listing; arrowTarget
    // treats −1 as "no tile".
    int i = -1;
    if (selected) {
        // Ids are unique in a listing: the tile the keys moved to last is the usual answer.
        if (keyIndexHint_ >= 0 && keyIndexHint_ < items_.size() &&
            items_.at(keyIndexHint_).id() == selected->id()) {
            i = keyIndexHint_;
        } else {
            for (int k = 0; k < items_.size(); ++k) {
                if (items_.at(k).id() == selected->id()) {
                    i = k;
                    break;
                }
            }
        }
    }
    const int n = int(items_.size());
    const std::optional<int> target = arrowTarget(event->key(), i, n, keyboardColumnCount());
    // A target outside the listing leaves the key to the window.
    if (!target || *target < 0 || *target >= n) {
        return false;
    }
    selectTile(*target);
    return true;
}

void MediaGrid::selectTile(int index) {
    // Remembered so the next key finds this index without searching the listing.
    keyIndexHint_ = index;
    container_.read(browserProvider.notifier()).selectItem(items_.at(index));
    // Keep the tile the keys moved to in view.
    const QRectF rect = tileRect(index);
    QScrollBar* bar = verticalScrollBar();
    // Scrolls just enough to show the tile plus the padding. Example: a tile top at −30 moves the
    // value by floor(−38) = −38.
    if (rect.top() < 0) {
        bar->setValue(bar->value() + int(std::floor(rect.top() - kPadding)));
    } else if (rect.bottom() > viewport()->height()) {
        bar->setValue(bar->value() +
                      int(std::ceil(rect.bottom() - viewport()->height() + kPadding)));
    }
}

void MediaGrid::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        const int index = tileIndexAt(at);
        // A press on a failure mark retries that item's details and does not start a tap or a
        // drag.
        if (const std::optional<QRectF> mark = failureMarkRect(index); mark && mark->contains(at)) {
            // The mark asks again at once; the tile is not selected.
            pressIndex_ = -1;
            container_.read(pagedItemsProvider.notifier()).retryDetails(items_.at(index).id());
            event->accept();
            return;
        }
    }
    _onGridFocused();
    // Only the left button can begin a tap or a drag.
    pressIndex_ = event->button() == Qt::LeftButton ? tileIndexAt(event->position().toPoint()) : -1;
    pressPosition_ = event->position().toPoint();
    event->accept();
}

void MediaGrid::mouseMoveEvent(QMouseEvent* event) {
    // A drag begins only after the pointer moves QApplication::startDragDistance (Manhattan) from
    // the press.
    if (pressIndex_ < 0 || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - pressPosition_).manhattanLength() <
            QApplication::startDragDistance()) {
        return;
    }
    const int index = pressIndex_;
    // Cleared first, so the release after the drag does not also tap.
    pressIndex_ = -1;
    if (DraggableClipContainer* tile = tileState(items_.at(index).id())) {
        // The grab offset is the press point relative to the tile's top left.
        tile->startDrag(QPointF(pressPosition_) - tileRect(index).topLeft());
    }
}

void MediaGrid::mouseReleaseEvent(QMouseEvent* event) {
    const int index = pressIndex_;
    pressIndex_ = -1;
    // A tap needs the release on the same tile as the press.
    if (event->button() != Qt::LeftButton || index < 0 ||
        tileIndexAt(event->position().toPoint()) != index) {
        return;
    }
    if (DraggableClipContainer* tile = tileState(items_.at(index).id())) {
        tile->tap(event->modifiers());
    }
}

void MediaGrid::contextMenuEvent(QContextMenuEvent* event) {
    const int index = tileIndexAt(event->pos());
    // Gaps and non-tile contents get no menu.
    if (index < 0) {
        return;
    }
    if (DraggableClipContainer* tile = tileState(items_.at(index).id())) {
        tile->showContextMenu(event->globalPos());
    }
}

void MediaGrid::styleScrollBar() {
    styleFlatScrollBar(verticalScrollBar(), QuovexTheme::of(this));
}

void MediaGrid::showMessage() {
    // messageIcon_ marks that the labels, layout and failure view were built. They are made once
    // and kept.
    if (!messageIcon_) {
        auto* layout = new QVBoxLayout(message_);
        layout->setAlignment(Qt::AlignVCenter);
        layout->setSpacing(8);
        messageIcon_ = new QLabel(message_);
        messageTitle_ = new QLabel(message_);
        messageBody_ = new QLabel(message_);
        messageHint_ = new QLabel(message_);
        for (QLabel* label : {messageIcon_, messageTitle_, messageBody_, messageHint_}) {
            label->setAlignment(Qt::AlignCenter);
            // The service's and the user's words, never markup.
            label->setTextFormat(Qt::PlainText);
            // The full width of the margins fitMessage sets, so lines wrap there.
            layout->addWidget(label);
        }
        for (QLabel* label : {messageTitle_, messageBody_, messageHint_}) {
            label->setWordWrap(true);
        }
        failure_ = new FailureView(
            FailureView::Form::centred,
            [this] {
                // Retry bumps the refresh trigger by one, and the providers watching it load
                // again.
                container_.read(quovexRefreshTriggerProvider.notifier()).update([](int n) {
                    return n + 1;
                });
            },
            viewport());
    }
    // Only a failure offers something to press; it has a view of its own.
    message_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The failure view replaces the message and is sized to the viewport.
    if (content_ == Content::failure) {
        message_->hide();
        failure_->setFailure(failureTitle_, failureText_);
        failure_->setGeometry(viewport()->rect());
        failure_->show();
        return;
    }
    failure_->hide();
    QString icon;
    QString title;
    QString body;
    QString hint;
    switch (content_) {
        case Content::signIn:
            icon = QStringLiteral("lock_outline");
            title = QStringLiteral("Sign in to browse your assets");
            body = QStringLiteral(
                "Connect your Quovex account to view and manage\nyour projects, "
                "spaces, and media items.");
            hint = QStringLiteral(
                "Sign in via the profile icon, or set a Tenant ID\nin Settings to "
                "browse public projects anonymously.");
            break;
        case Content::emptySpace:
            icon = QStringLiteral("folder_open");
            title = QStringLiteral("No items in this space");
            body = QStringLiteral("Items created in ComfyUI will appear here");
            break;
        case Content::projectHint:
            icon = QStringLiteral("photo_library");
            title = projectName_.isEmpty() ? QStringLiteral("Select a project to browse items")
                                           : QStringLiteral("No items in project");
            break;
        case Content::failure:
        case Content::placeholders:
        case Content::tiles:
            // These contents have no message; placeholders and tiles are painted instead.
            message_->hide();
            return;
    }
    const QuovexColors& colors = QuovexTheme::of(this);
    messageIcon_->setFont(materialIconFont(48));
    messageIcon_->setText(icon);
    messageTitle_->setFont(scaledFont(16, QFont::Medium));
    messageTitle_->setText(title);
    messageBody_->setFont(scaledFont(13));
    messageBody_->setText(body);
    // Empty lines take no room. fitMessage sets visibility again when space is short.
    messageBody_->setVisible(!body.isEmpty());
    messageHint_->setFont(scaledFont(12));
    messageHint_->setText(hint);
    messageHint_->setVisible(!hint.isEmpty());
    const auto colour = [](QLabel* label, const QColor& c) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, c);
        label->setPalette(palette);
    };
    colour(messageIcon_, colors.textSubtle);
    colour(messageTitle_, colors.textSubtle);
    colour(messageBody_, colors.textMuted);
    colour(messageHint_, colors.textMuted);
    // Sizes the margins and label heights for the new texts before the message is shown.
    fitMessage();
    message_->show();
}

}  // namespace quovex::app
