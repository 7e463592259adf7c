/*
 * Builds the playlist strip: a resize handle, a header with the playlist's name, count and
 * clip-size slider, and under it either a drop target for an empty playlist or a
 * sideways-scrolling row of clips. PlaylistArea::build runs from the browser state, swaps between
 * the empty widget and the row, and pushes the items, clip size and selection into them. User
 * actions go back as calls on BrowserNotifier. The row places its clips by arithmetic, keeps
 * widgets only for the clips in view, and animates the widening of the gap that a dragged clip
 * hovers over, using the clock provider's time and a periodic timer.
 */
#include "app/views/media/playlist_area.h"

#include <QAbstractScrollArea>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <unordered_map>

#include "app/providers/browser_provider.h"
#include "app/theme/appearance_watch.h"
#include "app/theme/css_color.h"
#include "app/theme/material_icons.h"
#include "app/theme/quovex_theme.h"
#include "app/theme/text_scale.h"
#include "app/views/common/single_line_text.h"
#include "app/views/grid/clip_drag.h"
#include "app/views/media/image_viewer.h"
#include "app/views/media/media_items_drop.h"
#include "app/views/media/playlist_clip.h"
#include "platform/log/debug_log.h"
#include "platform/state/clock_provider.h"

namespace quovex::app {

using platform::state::ProviderContainer;
using platform::state::WidgetRef;

namespace {

using namespace std::chrono_literals;

constexpr int kHandleHeight = 6;
constexpr int kHeaderHeight = 28;
// The height itemSizeFor takes off the strip for the header before sizing clips, together with
// kRowPadding.
constexpr double kHeaderSpace = 34;
constexpr double kRowPadding = 16;
constexpr int kHoverBorder = 2;
constexpr double kGapWidth = 12;
// How much wider a hovered reorder gap grows once its animation has finished.
constexpr double kGapHoverExtra = 12;
constexpr auto kGapAnimation = 150ms;
constexpr auto kFrame = 16ms;
constexpr int kSliderWidth = 80;
// The slider's integer range 0..kSliderSteps maps onto a zoom of 0..1.
constexpr int kSliderSteps = 100;
constexpr int kScrollBarHeight = 10;
constexpr double kTextPx = 12;
constexpr double kIconPx = 16;

// The bar above the strip that makes it taller when dragged up. It reports
// the distance from where the drag began, so that a slow drag adds up to
// steps the height can take.
class ResizeHandle : public QWidget {
  public:
    ResizeHandle(std::function<void()> onDragStart, std::function<void(double)> onDrag,
                 QWidget* parent)
        : QWidget(parent), onDragStart_(std::move(onDragStart)), onDrag_(std::move(onDrag)) {
        setObjectName(QStringLiteral("playlistResizeHandle"));
        setFixedHeight(kHandleHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::SizeVerCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const QuovexColors& colors = QuovexTheme::of(this);
        QPainter painter(this);
        painter.fillRect(rect(), colors.headerBackground);
        painter.fillRect(QRect(0, 0, width(), 1), colors.borderSubtle);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.textHint);
        // A 32 by 2 pixel grip centred in the bar.
        painter.drawRoundedRect(QRectF(width() / 2.0 - 16, height() / 2.0 - 1, 32, 2), 1, 1);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        // Global coordinates are used because the handle itself moves as the strip grows; local
        // positions would shift under the drag and feed back into the distance.
        startY_ = event->globalPosition().y();
        if (onDragStart_) {
            onDragStart_();
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (startY_ && (event->buttons() & Qt::LeftButton) && onDrag_) {
            // The distance is negative when dragging up; PlaylistArea subtracts it from the height
            // at drag start, so a start height of 200 dragged up 30 px asks for 230.
            onDrag_(event->globalPosition().y() - *startY_);
        }
    }
    // Clearing the start means moves without a press that began here report nothing.
    void mouseReleaseEvent(QMouseEvent*) override { startY_.reset(); }

  private:
    std::function<void()> onDragStart_;
    std::function<void(double)> onDrag_;
    std::optional<double> startY_;
};

// The header's middle: the playlist icon, the name (cut to fit) and the count.
class PlaylistTitle : public QWidget {
  public:
    explicit PlaylistTitle(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("playlistTitle"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setMinimumWidth(40);
    }
    void setTexts(const QString& name, const QString& count) {
        // Unchanged texts return early, so each build does not repaint or reset the accessible
        // fields.
        if (name == name_ && count == count_) {
            return;
        }
        name_ = name;
        count_ = count;
        setToolTip(name_);
        setAccessibleName(name_);
        setAccessibleDescription(count_);
        update();
    }
    const QString& name() const { return name_; }
    const QString& count() const { return count_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        const QuovexColors& colors = QuovexTheme::of(this);
        QPainter painter(this);
        drawMaterialIcon(painter, QRectF(0, 0, kIconPx, height()), QStringLiteral("playlist_play"),
                         colors.textSecondary, kIconPx);
        const QFont nameFont = scaledFont(kTextPx, QFont::DemiBold);
        const QFont countFont = scaledFont(kTextPx - 1);
        const double countWidth = QFontMetricsF(countFont).horizontalAdvance(count_);
        const double left = kIconPx + 6;
        // Room for the name is the width less the icon with its 6 px, an 8 px gap and the count;
        // with width 200 and a count 40 px wide that is 200 - 22 - 8 - 40 = 130. It never goes
        // below zero.
        const double room = std::max(0.0, width() - left - 8 - countWidth);
        const QString shown =
            QFontMetrics(nameFont).elidedText(singleLineText(name_), Qt::ElideRight, int(room));
        painter.setFont(nameFont);
        painter.setPen(colors.textSecondary);
        const QRectF nameBox(left, 0, room, height());
        QRectF used;
        // The box the text really took is read back so the count sits 8 px after the cut name and
        // not at the end of the room.
        painter.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown,
                         &used);
        painter.setFont(countFont);
        painter.setPen(colors.textMuted);
        painter.drawText(QRectF(left + used.width() + 8, 0, countWidth + 1, height()),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, count_);
    }

  private:
    QString name_;
    QString count_;
};

// A Material icon as a small label.
class IconLabel : public QWidget {
  public:
    IconLabel(QString name, QWidget* parent) : QWidget(parent), name_(std::move(name)) {
        // The width is the icon plus 4 px; the height matches the header so the icon is centred
        // vertically.
        setFixedSize(int(kIconPx) + 4, kHeaderHeight);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        drawMaterialIcon(painter, QRectF(rect()), name_, QuovexTheme::of(this).textSubtle, kIconPx);
    }

  private:
    QString name_;
};

// The strip's header: minimise, the playlist's name and count, the clip-size slider.
class PlaylistHeader : public QWidget {
  public:
    PlaylistHeader(std::function<void()> onMinimize, std::function<void(double)> onZoomChanged,
                   QWidget* parent)
        : QWidget(parent), onZoomChanged_(std::move(onZoomChanged)) {
        setObjectName(QStringLiteral("playlistHeader"));
        setFixedHeight(kHeaderHeight);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 0, 8, 0);
        row->setSpacing(4);
        minimize_->setObjectName(QStringLiteral("minimizePlaylistButton"));
        minimize_->setText(QStringLiteral("keyboard_arrow_down"));
        minimize_->setToolTip(QStringLiteral("Minimize playlist"));
        minimize_->setFocusPolicy(Qt::NoFocus);
        minimize_->setCursor(Qt::PointingHandCursor);
        minimize_->setFixedSize(24, 24);
        QObject::connect(minimize_, &QToolButton::clicked, this, std::move(onMinimize));
        row->addWidget(minimize_);
        row->addWidget(title_, 1);
        row->addWidget(new IconLabel(QStringLiteral("photo_size_select_small"), this));
        slider_->setObjectName(QStringLiteral("playlistZoomSlider"));
        slider_->setRange(0, kSliderSteps);
        slider_->setFixedWidth(kSliderWidth);
        slider_->setFocusPolicy(Qt::NoFocus);
        // Slider steps become a zoom fraction: value 50 gives 0.5.
        QObject::connect(slider_, &QSlider::valueChanged, this, [this](int value) {
            if (onZoomChanged_) {
                onZoomChanged_(double(value) / kSliderSteps);
            }
        });
        row->addWidget(slider_);
        row->addWidget(new IconLabel(QStringLiteral("photo_size_select_large"), this));
        restyle();
        // Colours are baked into the style sheets, so they are rebuilt whenever the appearance
        // changes.
        watchAppearance(this, [this] { restyle(); });
    }

    void setFields(const std::optional<QString>& playlistName, int itemCount, double zoom) {
        title_->setTexts(playlistName.value_or(QStringLiteral("No Playlist Selected")),
                         QString::number(itemCount) + QStringLiteral(" items"));
        // Blocking signals keeps a value coming from state from echoing back through onZoomChanged
        // into setPlaylistZoom.
        const QSignalBlocker blocker(slider_);
        // The zoom is rounded to the nearest step: 0.333 becomes 33.
        slider_->setValue(int(std::lround(zoom * kSliderSteps)));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const QuovexColors& colors = QuovexTheme::of(this);
        QPainter painter(this);
        painter.fillRect(rect(), colors.headerBackground);
        painter.fillRect(QRect(0, height() - 1, width(), 1), colors.separator);
    }

  private:
    void restyle() {
        const QuovexColors& colors = QuovexTheme::of(this);
        minimize_->setFont(materialIconFont(18));
        minimize_->setStyleSheet(
            QStringLiteral("QToolButton { border: none; background: "
                           "transparent; color: %1; border-radius: 4px; }"
                           "QToolButton:hover { background: %2; }")
                .arg(cssColor(colors.textSecondary), cssColor(colors.surfaceAlt3)));
        slider_->setStyleSheet(
            QStringLiteral("QSlider::groove:horizontal { height: 3px; background: %1;"
                           " border-radius: 1px; }"
                           "QSlider::sub-page:horizontal { background: %2; border-radius: 1px; }"
                           "QSlider::handle:horizontal { background: %2; width: 10px;"
                           " margin: -4px 0; border-radius: 5px; }")
                .arg(cssColor(colors.inputBorder), cssColor(brand::accent)));
    }

    std::function<void(double)> onZoomChanged_;
    // These children are made by default member initialisers, so they exist before the constructor
    // body lays them out.
    QToolButton* minimize_ = new QToolButton(this);
    PlaylistTitle* title_ = new PlaylistTitle(this);
    QSlider* slider_ = new QSlider(Qt::Horizontal, this);
};

// What the strip shows while the playlist has no clips; grid tiles dropped
// here are added to it.
class EmptyPlaylist : public QWidget {
  public:
    EmptyPlaylist(std::function<void(const QList<MediaItem>&)> onDropItems, QWidget* parent)
        : QWidget(parent), onDropItems_(std::move(onDropItems)) {
        setObjectName(QStringLiteral("emptyPlaylist"));
        acceptMediaItemDrops(
            this,
            [this](std::optional<int> count) {
                // The count becomes nullopt once the drag leaves or drops, which returns the
                // widget to its idle look.
                hovering_ = count;
                changed();
            },
            [this](const QList<MediaItem>& items) {
                if (onDropItems_) {
                    onDropItems_(items);
                }
            });
        setAccessibleName(text());
    }

    // The text shown now.
    QString text() const {
        if (!hovering_) {
            return QStringLiteral("Drag clips here to add to playlist");
        }
        // One item gives "Drop to add item to playlist", three give "Drop to add 3 items to
        // playlist".
        return QStringLiteral("Drop to add ") +
               (*hovering_ == 1 ? QStringLiteral("item")
                                : QString::number(*hovering_) + QStringLiteral(" items")) +
               QStringLiteral(" to playlist");
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const QuovexColors& colors = QuovexTheme::of(this);
        QPainter painter(this);
        painter.fillRect(rect(), colors.panelBackground);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half-pixel insets put the 1 px antialiased outline on whole pixels, with 8 px of margin
        // around the box.
        const QRectF box = QRectF(rect()).adjusted(8.5, 8.5, -8.5, -8.5);
        QColor outline = hovering_ ? brand::accent : colors.inputBorder;
        QColor fill = Qt::transparent;
        if (hovering_) {
            fill = brand::accent;
            fill.setAlphaF(0.12);
        }
        painter.setPen(QPen(outline, 1, hovering_ ? Qt::SolidLine : Qt::DashLine));
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 8, 8);
        const QColor tone = hovering_ ? brand::accent : colors.textMuted;
        const QFont font = scaledFont(kTextPx + 1);
        const double textWidth = QFontMetricsF(font).horizontalAdvance(text());
        // The icon (24), an 8 px gap and the text are centred together as one group.
        const double total = 24 + 8 + textWidth;
        const double x = box.center().x() - total / 2;
        drawMaterialIcon(
            painter, QRectF(x, box.top(), 24, box.height()),
            hovering_ ? QStringLiteral("add_circle") : QStringLiteral("drag_indicator"),
            hovering_ ? brand::accent : colors.textHint, 24);
        painter.setFont(font);
        painter.setPen(tone);
        painter.drawText(QRectF(x + 32, box.top(), textWidth + 2, box.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, text());
    }

  private:
    void changed() {
        setAccessibleName(text());
        update();
    }

    std::function<void(const QList<MediaItem>&)> onDropItems_;
    std::optional<int> hovering_;
};

// A reorder gap between clips: which dragged positions it takes.
struct DropZone {
    // Gap k lies just before clip k, so for n clips the gaps run from 0 to n.
    int index;

    // A clip dropped into one of its own neighbouring gaps stays where it is.
    bool accepts(int dragged) const { return dragged != index && dragged != index - 1; }
};

// The clips of the playlist in one row, laid out by arithmetic: gap 0, clip
// 0, gap 1, ... gap n. Only the clips in view are widgets, keyed by id, so
// only those load pictures. Clips dragged onto a gap move there; the arrow
// keys move the selection and keep it in view.
class PlaylistItems : public QAbstractScrollArea {
  public:
    // How the row reports user actions; any of them may be empty and is then skipped.
    struct Callbacks {
        std::function<void(const MediaItem&)> onSelect;
        std::function<void(int)> onRemove;
        // Called with the dragged clip's position and the gap it was dropped into, both as
        // positions in the list shown when the drag ended.
        std::function<void(int, int)> onReorder;
        std::function<void()> onFocused;
    };

    PlaylistItems(ProviderContainer& container, Callbacks callbacks, QWidget* parent)
        : QAbstractScrollArea(parent), container_(container), callbacks_(std::move(callbacks)) {
        setObjectName(QStringLiteral("playlistItems"));
        setFocusPolicy(Qt::StrongFocus);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Drag events reach the scroll area's handlers through its viewport, so the viewport must
        // accept drops.
        viewport()->setAcceptDrops(true);
        viewport()->setAutoFillBackground(false);
        // paintEvent fills the whole exposed rectangle itself, so Qt need not clear it first.
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
        styleScrollBar();
        watchAppearance(this, [this] {
            styleScrollBar();
            viewport()->update();
        });
    }

    void setFields(QList<MediaItem> items, double itemSize, std::optional<QString> selectedItemId) {
        // Sharing is an identity test on the implicitly shared list: the same list from state
        // counts as unchanged, while an equal but separately built list counts as new.
        const bool sameItems = items.isSharedWith(items_);
        const bool sameSize = itemSize == itemSize_;
        if (sameItems && sameSize && selectedItemId == selectedItemId_) {
            return;
        }
        if (!sameSize) {
            // The clips take their edge when they are made.
            for (auto& [key, live] : clips_) {
                live.clip->hide();
                live.clip->deleteLater();
            }
            clips_.clear();
        }
        items_ = std::move(items);
        itemSize_ = itemSize;
        selectedItemId_ = std::move(selectedItemId);
        // Gap animations are keyed by position, which means nothing in a different list, so they
        // are dropped with the hover.
        if (!sameItems) {
            gaps_.clear();
            hoveredGap_.reset();
        }
        relayout();
    }

    const QList<MediaItem>& items() const { return items_; }
    double itemSize() const { return itemSize_; }
    int liveClipCount() const { return int(clips_.size()); }

    // Where gap k and clip k begin, in content coordinates.
    double gapX(int k) const { return k * (kGapWidth + itemSize_) + extraBefore(k); }
    // Idle gaps are kGapWidth wide; with itemSize 90 and no hover, gapX(2) = 2 * 102 = 204 and
    // clipX(2) = 216, and n clips give a content width of n * 102 + 12.
    double gapWidth(int k) const { return kGapWidth + gapExtra(k); }
    double clipX(int k) const { return gapX(k) + gapWidth(k); }
    double contentWidth() const { return gapX(int(items_.size())) + gapWidth(int(items_.size())); }

    // The gap at a viewport position, if any.
    std::optional<int> gapAt(QPoint position) const {
        // The viewport position is turned into content coordinates by adding the scroll offset.
        const double x = position.x() + horizontalScrollBar()->value();
        const double stride = kGapWidth + itemSize_;
        const int n = int(items_.size());
        // The guess divides by the idle stride; widened gaps shift positions by at most two
        // widenings, well under a stride, so checking two gaps either side of the guess finds the
        // real one.
        const int guess = std::clamp(int(std::floor(x / stride)), 0, n);
        for (int k = std::max(0, guess - 2); k <= std::min(n, guess + 2); ++k) {
            if (x >= gapX(k) && x < gapX(k) + gapWidth(k)) {
                return k;
            }
        }
        return std::nullopt;
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(viewport());
        const QuovexColors& colors = QuovexTheme::of(this);
        painter.fillRect(event->rect(), colors.panelBackground);
        painter.setRenderHint(QPainter::Antialiasing);
        const double scroll = horizontalScrollBar()->value();
        // Clips are centred vertically in the viewport, and the gap highlights use the same top.
        const double top = (viewport()->height() - itemSize_) / 2;
        for (const auto& [k, gap] : gaps_) {
            const double extra = gapExtra(k);
            // Gaps with no extra width are idle and have no highlight.
            if (extra <= 0) {
                continue;
            }
            QColor fill = brand::accent;
            // The highlight fades in with the widening: a gap 6 px into its 12 px widening is
            // drawn at alpha 0.5.
            fill.setAlphaF(std::clamp(extra / kGapHoverExtra, 0.0, 1.0));
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            const double width = gapWidth(k);
            // The highlight is inset 4 px on each side of the gap.
            painter.drawRoundedRect(QRectF(gapX(k) - scroll + 4, top, width - 8, itemSize_), 3, 3);
        }
    }
    void resizeEvent(QResizeEvent* event) override {
        QAbstractScrollArea::resizeEvent(event);
        relayout();
    }
    // The base class is not called; instead of scrolling pixels, the clips are placed again from
    // the scroll bar's new value.
    void scrollContentsBy(int, int) override {
        placeClips();
        viewport()->update();
    }
    void wheelEvent(QWheelEvent* event) override {
        // The row scrolls sideways with an ordinary wheel too.
        QCoreApplication::sendEvent(horizontalScrollBar(), event);
    }
    void focusInEvent(QFocusEvent* event) override {
        QAbstractScrollArea::focusInEvent(event);
        if (callbacks_.onFocused) {
            callbacks_.onFocused();
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        // A key the strip does not take goes on to the window.
        event->setAccepted(_handleKeyEvent(event));
    }
    void dragEnterEvent(QDragEnterEvent* event) override {
        // Lists of tiles go on to the strip around the row.
        if (!windowDragPlaylistIndex(event, this)) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        const std::optional<int> gap = acceptingGap(event);
        setHoveredGap(gap);
        if (gap) {
            event->acceptProposedAction();
        } else {
            event->ignore();
        }
    }
    // Leaving starts the hovered gap closing again.
    void dragLeaveEvent(QDragLeaveEvent*) override { setHoveredGap(std::nullopt); }
    void dropEvent(QDropEvent* event) override {
        const std::optional<int> gap = acceptingGap(event);
        setHoveredGap(std::nullopt);
        if (!gap) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        // acceptingGap only returns a gap when the drag carries a playlist index, so the
        // dereference holds here.
        const int dragged = *windowDragPlaylistIndex(event, this);
        if (callbacks_.onReorder) {
            callbacks_.onReorder(dragged, *gap);
        }
    }

  private:
    // The extra width of one gap, moving linearly from `from` to `to` over kGapAnimation beginning
    // at startMs.
    struct GapAnimation {
        double from = 0;
        double to = 0;
        qint64 startMs = 0;
    };
    // index is the clip's position in items_ at its last placement; tapped and removed look it up
    // through the key.
    struct LiveClip {
        PlaylistClip* clip = nullptr;
        int index = 0;
    };

    platform::Clock& clock() const { return *container_.read(platform::state::clockProvider); }

    // The width is worked out from the clock at each call: going from 0 to 12, 75 ms into the 150
    // ms gives t = 0.5 and 6 px, so layout changes with time and is redone each frame.
    double gapExtra(int k) const {
        const auto found = gaps_.find(k);
        if (found == gaps_.end()) {
            return 0;
        }
        const GapAnimation& a = found->second;
        const double t = std::clamp(
            double(clock().monotonicMs() - a.startMs) / double(kGapAnimation.count()), 0.0, 1.0);
        return a.from + (a.to - a.from) * t;
    }
    // At most two gaps are ever wider than idle: the one hovered and the one it left.
    double extraBefore(int k) const {
        // gaps_ holds only animating or hovered gaps, so this sum stays short.
        double sum = 0;
        for (const auto& [gap, animation] : gaps_) {
            if (gap < k) {
                sum += gapExtra(gap);
            }
        }
        return sum;
    }

    std::optional<int> acceptingGap(const QDropEvent* event) const {
        const std::optional<int> dragged = windowDragPlaylistIndex(event, this);
        // Drags whose index falls outside this list are refused.
        if (!dragged || *dragged < 0 || *dragged >= items_.size()) {
            return std::nullopt;
        }
        const std::optional<int> gap = gapAt(event->position().toPoint());
        // A gap next to the dragged clip is refused too, so the drop would leave the order as it
        // was.
        if (!gap || !DropZone{*gap}.accepts(*dragged)) {
            return std::nullopt;
        }
        return gap;
    }

    void setHoveredGap(std::optional<int> gap) {
        if (gap == hoveredGap_) {
            return;
        }
        const qint64 now = clock().monotonicMs();
        // Each animation starts from the gap's current width, so a gap left halfway open closes
        // from there instead of jumping.
        const auto retarget = [&](int k, double to) {
            const double from = gapExtra(k);
            gaps_[k] = GapAnimation{from, to, now};
        };
        if (hoveredGap_) {
            retarget(*hoveredGap_, 0);
        }
        if (gap) {
            retarget(*gap, kGapHoverExtra);
        }
        hoveredGap_ = gap;
        // The frame timer starts only if it is not already running.
        if (!frames_.isActive()) {
            frames_ = clock().periodic(kFrame, [this] { animationFrame(); });
        }
        // One frame runs at once so the change shows without waiting a frame interval.
        animationFrame();
    }

    void animationFrame() {
        const qint64 now = clock().monotonicMs();
        bool running = false;
        for (auto it = gaps_.begin(); it != gaps_.end();) {
            // Gaps that have finished closing are removed; a gap that has finished opening stays
            // in the map and keeps its width while hovered.
            const bool done = now - it->second.startMs >= kGapAnimation.count();
            if (done && it->second.to == 0) {
                it = gaps_.erase(it);
                continue;
            }
            running = running || !done;
            ++it;
        }
        // The timer stops once nothing is moving; a fully open hovered gap needs no frames.
        if (!running) {
            frames_.cancel();
        }
        // Every frame lays out again, since a changing gap shifts every clip after it.
        relayout();
    }

    void relayout() {
        QScrollBar* bar = horizontalScrollBar();
        // The range is the content width beyond one viewport, never negative.
        const int range = std::max(0, int(std::ceil(contentWidth())) - viewport()->width());
        {
            // setRange may clamp the value and emit valueChanged, which would place clips through
            // scrollContentsBy mid-layout; placeClips runs below with the final value anyway.
            const QSignalBlocker blocker(bar);
            bar->setRange(0, range);
        }
        bar->setPageStep(viewport()->width());
        // One arrow step scrolls a third of a stride: with itemSize 90 that is 102 / 3 = 34 px.
        bar->setSingleStep(int(kGapWidth + itemSize_) / 3);
        placeClips();
        viewport()->update();
    }

    std::pair<int, int> visibleRange() const {
        const int n = int(items_.size());
        if (n == 0) {
            return {0, 0};
        }
        const double stride = kGapWidth + itemSize_;
        const double left = horizontalScrollBar()->value();
        const double right = left + viewport()->width();
        // Hovered gaps make clips start up to two widenings later than the stride says.
        const int first =
            std::clamp(int(std::floor((left - 2 * kGapHoverExtra) / stride)) - 1, 0, n);
        // end is exclusive, with one extra clip after the right edge.
        const int end = std::clamp(int(std::ceil(right / stride)) + 1, 0, n);
        return {first, end};
    }

    void placeClips() {
        const auto [first, end] = visibleRange();
        const double scroll = horizontalScrollBar()->value();
        const double width = viewport()->width();
        // Clip widgets are whole pixels, rounded up from the possibly fractional item size.
        const int edge = int(std::ceil(itemSize_));
        const int top = int(std::floor((viewport()->height() - itemSize_) / 2));
        std::unordered_map<QString, LiveClip> kept;
        kept.reserve(size_t(std::max(0, end - first)));
        for (int i = first; i < end; ++i) {
            const double x = clipX(i) - scroll;
            // Candidates wholly outside the viewport get no widget.
            if (x >= width || x + itemSize_ <= 0) {
                continue;
            }
            const MediaItem& item = items_.at(i);
            // Ids are unique in a playlist; a hand-edited file may repeat one.
            QString key = item.id();
            if (kept.count(key)) {
                key += QLatin1Char('\n') + QString::number(i);
            }
            LiveClip live;
            // Reused clips are taken out of clips_, so what is left there afterwards is exactly
            // the clips to delete.
            if (auto found = clips_.find(key); found != clips_.end()) {
                live = found->second;
                clips_.erase(found);
                // setItem runs only when the clip holds a different item object.
                if (!live.clip->item().isSharedWith(item)) {
                    live.clip->setItem(item);
                }
                live.clip->setIndex(i);
                live.clip->setSelected(selectedItemId_ == item.id());
            } else {
                // The callbacks capture the key, not the position, because positions change on
                // reorder or removal; tapped and removed look up the current position.
                live.clip = new PlaylistClip(
                    item, i, itemSize_, selectedItemId_ == item.id(), [this, key] { tapped(key); },
                    [this, key] { removed(key); }, viewport());
                live.clip->show();
            }
            live.index = i;
            live.clip->move(int(std::round(x)), top);
            // The size is set only when it differs, to avoid needless relayouts of the clip.
            if (live.clip->width() != edge) {
                live.clip->setFixedSize(edge, edge);
            }
            kept.emplace(key, live);
        }
        // Clips that left the view go with their picture requests.
        for (auto& [key, live] : clips_) {
            // Hiding first makes the clip vanish at once, before the deferred deletion runs.
            live.clip->hide();
            live.clip->deleteLater();
        }
        clips_ = std::move(kept);
    }

    void tapped(const QString& key) {
        const auto found = clips_.find(key);
        // The position is checked against the list, which may have shrunk since the clip was
        // placed.
        if (found != clips_.end() && found->second.index < items_.size()) {
            _onItemTapped(items_.at(found->second.index));
        }
    }
    void removed(const QString& key) {
        const auto found = clips_.find(key);
        if (found != clips_.end() && callbacks_.onRemove) {
            callbacks_.onRemove(found->second.index);
        }
    }

    void _onItemTapped(const MediaItem& item) {
        // setFocus calls onFocused through focusInEvent only when focus actually moves; the
        // explicit call below covers an already focused row, and onFocused does nothing if the
        // context is already the playlist.
        setFocus(Qt::MouseFocusReason);
        _onPlaylistFocused();
        if (callbacks_.onSelect) {
            callbacks_.onSelect(item);
        }
    }
    void _onPlaylistFocused() {
        if (callbacks_.onFocused) {
            callbacks_.onFocused();
        }
    }

    // The first item with the selected id, or -1 when nothing is selected or the id is not in this
    // list.
    int selectedPosition() const {
        if (!selectedItemId_) {
            return -1;
        }
        for (int i = 0; i < items_.size(); ++i) {
            if (items_.at(i).id() == *selectedItemId_) {
                return i;
            }
        }
        return -1;
    }

    bool _handleKeyEvent(QKeyEvent* event) {
        // Auto-repeat is refused, so holding an arrow moves the selection one step only.
        if (event->type() != QEvent::KeyPress || event->isAutoRepeat()) {
            return false;
        }
        switch (event->key()) {
            case Qt::Key_Space: {
                if (!selectedItemId_ || items_.isEmpty()) {
                    return false;
                }
                // If the selected id is not in this list, the viewer opens on the first item.
                const int at = selectedPosition();
                // The task is not awaited, so the key handler returns at once while the viewer
                // runs.
                openViewer(container_, this, items_.at(std::max(at, 0)), items_,
                           callbacks_.onSelect);
                return true;
            }
            case Qt::Key_Delete: {
                const int at = selectedPosition();
                if (at < 0) {
                    return false;
                }
                if (callbacks_.onRemove) {
                    callbacks_.onRemove(at);
                }
                return true;
            }
            // Both axes step along the one row.
            case Qt::Key_Left:
            case Qt::Key_Up:
                _navigatePlaylist(-1);
                return true;
            case Qt::Key_Right:
            case Qt::Key_Down:
                _navigatePlaylist(1);
                return true;
            default:
                return false;
        }
    }

    void _navigatePlaylist(int step) {
        if (items_.isEmpty()) {
            return;
        }
        // With no selection the step starts from position 0, so Right then selects the second clip
        // and Left the first.
        const int current = std::max(selectedPosition(), 0);
        const int target = std::clamp(current + step, 0, int(items_.size()) - 1);
        if (callbacks_.onSelect) {
            callbacks_.onSelect(items_.at(target));
        }
        // The target is brought into view now; the new selection itself comes back later through
        // build and setFields.
        ensureVisible(target);
    }

    void ensureVisible(int index) {
        QScrollBar* bar = horizontalScrollBar();
        // One gap of margin is kept on each side of the clip.
        const double left = clipX(index) - kGapWidth;
        const double right = clipX(index) + itemSize_ + kGapWidth;
        if (left < bar->value()) {
            bar->setValue(int(std::floor(left)));
        } else if (right > bar->value() + viewport()->width()) {
            bar->setValue(int(std::ceil(right - viewport()->width())));
        }
    }

    static QCoro::Task<void> openViewer(ProviderContainer& container, QPointer<QWidget> context,
                                        MediaItem item, QList<MediaItem> items,
                                        std::function<void(const MediaItem&)> onItemChanged) {
        // As in the grid's viewer: once the window has gone, so may the container.
        const QPointer<QWidget> window(context ? context->window() : nullptr);
        // Playback mode is on for as long as the viewer is open.
        container.read(playbackModeActiveProvider.notifier()).setState(true);
        try {
            co_await showImageViewerAsync(container, context, std::move(item), std::move(items),
                                          std::move(onItemChanged));
        } catch (const std::exception& error) {
            platform::debugLog(QStringLiteral("PlaylistArea: viewer failed: ") +
                               QString::fromUtf8(error.what()));
        }
        // The flag is cleared only while the window is still there.
        if (window) {
            container.read(playbackModeActiveProvider.notifier()).setState(false);
        }
    }

    void styleScrollBar() {
        // Flat fills: the style's gradients are painted by worker threads the UI thread waits for.
        const QuovexColors& colors = QuovexTheme::of(this);
        const QString sheet =
            QStringLiteral(
                "QScrollBar:horizontal { background: %1; height: %4px; margin: 0; border: none; }"
                "QScrollBar::handle:horizontal { background: %2; min-width: 32px; margin: 2px;"
                " border-radius: 3px; }"
                "QScrollBar::handle:horizontal:hover { background: %3; }"
                "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"
                "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal {"
                " background: none; }")
                .arg(colors.borderSubtle.name(), colors.surfaceAlt4.name(), colors.textMuted.name())
                .arg(kScrollBarHeight);
        // The sheet is set only when it changed, which avoids restyling the scroll bar on every
        // appearance signal with no change.
        if (horizontalScrollBar()->styleSheet() != sheet) {
            horizontalScrollBar()->setStyleSheet(sheet);
        }
    }

    ProviderContainer& container_;
    Callbacks callbacks_;
    QList<MediaItem> items_;
    double itemSize_ = 90;
    std::optional<QString> selectedItemId_;
    // Keyed by item id, or by id, a newline and the position for a repeated id.
    std::unordered_map<QString, LiveClip> clips_;
    // Ordered by gap position so extraBefore can sum the gaps below k.
    std::map<int, GapAnimation> gaps_;
    std::optional<int> hoveredGap_;
    // Runs while any gap animation is in progress.
    platform::Timer frames_;
};

}  // namespace

// Pointers to children that Qt owns through their parents; after build, at most one of empty and
// items is set.
struct PlaylistArea::Parts {
    ResizeHandle* handle = nullptr;
    QWidget* box = nullptr;
    QVBoxLayout* boxLayout = nullptr;
    PlaylistHeader* header = nullptr;
    EmptyPlaylist* empty = nullptr;
    PlaylistItems* items = nullptr;
};

// With height 150 and zoom 0.5 the inner height is 150 - 34 - 16 = 100, kept within 60..200, times
// 1.0 gives 100; zoom 0 gives 50, raised to 60, and the most is 200 * 1.5 = 300.
double PlaylistArea::itemSizeFor(double playlistHeight, double playlistZoom) {
    const double inner = std::clamp(playlistHeight - kHeaderSpace - kRowPadding, 60.0, 200.0);
    return std::clamp(inner * (playlistZoom + 0.5), 60.0, 300.0);
}

PlaylistArea::PlaylistArea(ProviderContainer& container, QWidget* parent)
    : QWidget(parent),
      container_(container),
      layout_(new QVBoxLayout(this)),
      parts_([this] {
          // This runs during member initialisation and uses layout_ and container_ directly.
          auto parts = std::make_unique<Parts>();
          BrowserNotifier* notifier = &container_.read(browserProvider.notifier());
          layout_->setContentsMargins(0, 0, 0, 0);
          layout_->setSpacing(0);
          // The height at drag start is stored so each move sets an absolute height from the total
          // distance rather than adding up small steps.
          parts->handle = new ResizeHandle(
              [this, notifier] { heightAtDragStart_ = notifier->state().playlistHeight(); },
              [this, notifier](double totalDy) {
                  notifier->setPlaylistHeight(heightAtDragStart_ - totalDy);
              },
              this);
          layout_->addWidget(parts->handle);
          parts->box = new QWidget(this);
          parts->box->setObjectName(QStringLiteral("playlistBox"));
          parts->boxLayout = new QVBoxLayout(parts->box);
          parts->boxLayout->setContentsMargins(0, 0, 0, 0);
          parts->boxLayout->setSpacing(0);
          parts->header = new PlaylistHeader(
              [notifier] { notifier->toggleShowPlaylistArea(); },
              [notifier](double zoom) { notifier->setPlaylistZoom(zoom); }, parts->box);
          parts->boxLayout->addWidget(parts->header);
          layout_->addWidget(parts->box);
          return parts;
      }()),
      consumer_(this, container, [this](WidgetRef& ref) { build(ref); }) {
    setObjectName(QStringLiteral("PlaylistArea"));
    // The whole strip takes tile drops, drawing a border while they hover; the empty widget's own
    // filter gets drops that fall on it first.
    acceptMediaItemDrops(
        this, [this](std::optional<int> count) { setDropHover(count.has_value()); },
        [this](const QList<MediaItem>& items) {
            container_.read(browserProvider.notifier()).addMultipleToPlaylist(items);
        });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

PlaylistArea::~PlaylistArea() = default;

void PlaylistArea::build(WidgetRef& ref) {
    // Watching here, and not reading, is what makes the strip rebuild when the browser state
    // changes.
    const BrowserState state = ref.watch(browserProvider);
    BrowserNotifier* notifier = &ref.read(browserProvider.notifier());
    Parts& p = *parts_;
    // Only the box under the handle takes the stored height, so the strip is that height plus the
    // handle.
    p.box->setFixedHeight(int(std::round(state.playlistHeight())));
    const std::optional<Playlist>& selected = state.selectedPlaylist();
    p.header->setFields(selected ? std::optional<QString>(selected->name()) : std::nullopt,
                        int(state.playlistItems().size()), state.playlistZoom());

    const bool empty = state.playlistItems().isEmpty();
    // The empty widget and the row replace each other whenever the playlist becomes empty or gains
    // clips.
    if (empty && p.items) {
        // The row goes with its scroll position and focus.
        delete p.items;
        p.items = nullptr;
    } else if (!empty && p.empty) {
        delete p.empty;
        p.empty = nullptr;
    }
    if (empty && !p.empty) {
        p.empty = new EmptyPlaylist(
            [notifier](const QList<MediaItem>& items) { notifier->addMultipleToPlaylist(items); },
            p.box);
        p.boxLayout->addWidget(p.empty, 1);
        p.empty->show();
    } else if (!empty && !p.items) {
        p.items = new PlaylistItems(
            container_,
            {.onSelect = [notifier](const MediaItem& item) { notifier->selectItem(item); },
             .onRemove = [notifier](int index) { notifier->removeFromPlaylist(index); },
             .onReorder = [notifier](int from, int to) { notifier->reorderPlaylist(from, to); },
             .onFocused =
                 [notifier] {
                     // The context is set only when it differs, so refocusing does not change
                     // state again.
                     if (notifier->state().activeContext() != BrowserContext::playlist) {
                         notifier->setActiveContext(BrowserContext::playlist);
                     }
                 }},
            p.box);
        p.boxLayout->addWidget(p.items, 1);
        p.items->show();
    }
    if (p.items) {
        const std::optional<MediaItem>& current = state.selectedItem();
        // This runs on every build; setFields returns early when nothing it cares about changed.
        p.items->setFields(state.playlistItems(),
                           itemSizeFor(state.playlistHeight(), state.playlistZoom()),
                           current ? std::optional<QString>(current->id()) : std::nullopt);
    }
}

void PlaylistArea::setDropHover(bool hovering) {
    if (dropHover_ == hovering) {
        return;
    }
    dropHover_ = hovering;
    // The border takes its room inside the strip, as a box's border does.
    const int margin = hovering ? kHoverBorder : 0;
    // The margins make room for the border that paintEvent draws around the edge.
    layout_->setContentsMargins(margin, margin, margin, margin);
    // activate applies the new margins at once instead of on the next layout pass, so children
    // move before the repaint.
    layout_->activate();
    update();
}

void PlaylistArea::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QuovexTheme::of(this).panelBackground);
    if (dropHover_) {
        const int w = width();
        const int h = height();
        // The four edges fill exactly the margins the layout keeps while hovering.
        for (const QRect& edge :
             {QRect(0, 0, w, kHoverBorder), QRect(0, h - kHoverBorder, w, kHoverBorder),
              QRect(0, 0, kHoverBorder, h), QRect(w - kHoverBorder, 0, kHoverBorder, h)}) {
            painter.fillRect(edge, brand::accent);
        }
    }
}

}  // namespace quovex::app
