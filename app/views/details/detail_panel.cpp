/*
 * Builds the grid mode's detail side panel: a drag handle on its left and a box that shows either
 * a hint to pick an item or a scrolling column about the selected item (preview, name, badges,
 * prompt, model, settings and lineage). DetailPanel's state consumer watches the browser state's
 * selection, panel width and playlist plus the sign-in state, and on each change sizes the box and
 * hands everything to DetailContent::setItem. That call refreshes only the buttons and playlist
 * state when the same item comes back, and rebuilds the texts for a new one. The lineage card and
 * graph button start a coroutine that shows a spinner layer, looks the graph up under a time
 * limit, prepares it off the UI thread, and then opens the graph, a failure layer or a local
 * fallback graph, looping when the user asks to try again. The free functions at the end build
 * that fallback graph, shorten long prompts and format the CFG value.
 */
#include "app/views/details/detail_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <chrono>
#include <cmath>
#include <memory>

#include "app/core/utils/failure_reason.h"
#include "app/models/lineage_graph_conversion.h"
#include "app/providers/auth_providers.h"
#include "app/providers/browser_provider.h"
#include "app/providers/lineage_graph_provider.h"
#include "app/theme/appearance_watch.h"
#include "app/theme/css_color.h"
#include "app/theme/material_icons.h"
#include "app/theme/quovex_theme.h"
#include "app/theme/text_scale.h"
#include "app/views/common/plain_text_views.h"
#include "app/views/common/spinner.h"
#include "app/views/common/window_overlay.h"
#include "app/views/details/lineage_failure.h"
#include "app/views/details/lineage_graph_overlay.h"
#include "app/views/grid/clip_painting.h"
#include "app/views/grid/clip_thumbnail.h"
#include "app/views/grid/video_thumbnail.h"
#include "app/views/settings/share_dialog.h"
#include "platform/async/background_worker.h"
#include "platform/async/error_text.h"
#include "platform/async/timeout.h"
#include "platform/desktop/desktop.h"
#include "platform/log/debug_log.h"
#include "platform/state/clock_provider.h"
#include "sdk/src/qref.h"

namespace quovex::app {

namespace {

using namespace std::chrono_literals;
namespace state = platform::state;

// Width of the drag strip; DetailPanel also subtracts it from the most width the box may take.
constexpr int HANDLE_WIDTH = 6;
// Inner margin of the scrolling column on every side; the preview's edge is the panel width less
// twice this.
constexpr int MARGIN = 16;
constexpr int PREVIEW_RADIUS = 12;
// Length of the prompt box's height change when "Read more" or "Show less" is pressed.
constexpr int PROMPT_ANIMATION_MS = 150;
// Length of one direction of the heart's pulse; a full pulse grows and shrinks, so it takes twice
// this.
constexpr int PULSE_MS = 200;
// Fixed width of the label column in a DetailRow, so the values of the rows line up.
constexpr int DETAIL_LABEL_WIDTH = 60;
constexpr int SMALL_BUTTON = 32;
constexpr double FAVORITE_FACE = 28;
constexpr QRgb VIDEO_BACKGROUND = 0xFF2A2A2A;
constexpr QRgb FAVORITE_RED = 0xFFD63031;
constexpr QRgb NEGATIVE_RED = 0xFFFF8A80;
constexpr QRgb ACCENT = 0xFF6B4EFF;
// A lineage lookup that never answers must not hold the window.
constexpr auto LINEAGE_LIMIT = 20s;

// Plain text format keeps names, prompts and paths from being read as rich text markup.
QLabel* plainLabel(const QString& text = {}) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Sets both roles because labels paint with WindowText and text views may paint with Text.
void setTextColor(QWidget* widget, const QColor& color) {
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    widget->setPalette(p);
}

// Style sheet for the small flat icon buttons; rebuilt on each restyle so it follows the current
// theme's colours.
QString iconButtonSheet(const QuovexColors& colors) {
    return QStringLiteral(
               "QToolButton { border: none; border-radius: 4px; color: %1;"
               " background: transparent; }"
               "QToolButton:hover { background: %2; }")
        .arg(cssColor(colors.textSecondary), cssColor(colors.surfaceAlt1));
}

// The label is a Material icon name drawn with the icon font. No focus, so a click does not pull
// the keyboard focus away from where it is.
QToolButton* copyButton(const QString& tooltip) {
    auto* button = new QToolButton;
    button->setText(QStringLiteral("content_copy"));
    button->setToolTip(tooltip);
    button->setFont(materialIconFont(14));
    button->setFixedSize(22, 22);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// ---------------------------------------------------------------------------

class ResizeHandle : public QWidget {
  public:
    // A thin strip that turns horizontal mouse drags into width changes. onDrag gets the step in
    // pixels since the last move, positive to the right.
    explicit ResizeHandle(std::function<void(double)> onDrag, QWidget* parent = nullptr)
        : QWidget(parent), onDrag_(std::move(onDrag)) {
        setObjectName(QStringLiteral("resizeHandle"));
        setFixedWidth(HANDLE_WIDTH);
        setCursor(Qt::SplitHCursor);
    }

  protected:
    // Draws a 2 by 40 pixel grip centred in the strip.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QuovexColors& colors = QuovexTheme::of(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.surfaceAlt3);
        painter.drawRoundedRect(QRectF(width() / 2.0 - 1, height() / 2.0 - 20, 2, 40), 1, 1);
    }
    // Only a left press starts a drag; other buttons leave lastX_ empty, so moves do nothing.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            lastX_ = event->globalPosition().x();
        }
    }
    // Global positions are used so the step stays right even though the strip moves as the panel
    // resizes under the cursor.
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!lastX_) {
            return;
        }
        const double x = event->globalPosition().x();
        const double delta = x - *lastX_;
        lastX_ = x;
        // A zero step is dropped so the callback runs only when something changed.
        if (delta != 0) {
            onDrag_(delta);
        }
    }
    void mouseReleaseEvent(QMouseEvent*) override { lastX_.reset(); }

  private:
    // Called with each horizontal step of the drag.
    std::function<void(double)> onDrag_;
    // Global x of the last seen drag position; empty when no left-button drag is under way.
    std::optional<double> lastX_;
};

// The panel's box in the palette's panel colour.
class PanelBox : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QuovexTheme::of(this).panelBackground);
    }
};

// The panel's outer box: a zero-margin, zero-spacing column that later holds either the empty
// state or the detail content.
QWidget* makePanelBox() {
    auto* box = new PanelBox;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return box;
}

// A 17 pixel tall spacer with a one pixel line drawn at half its height.
class Divider : public QWidget {
  public:
    Divider() { setFixedHeight(17); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QPen(QuovexTheme::of(this).separator, 1));
        painter.drawLine(0, height() / 2, width(), height() / 2);
    }
};

// Section title in the muted text colour; restyle is called again by DetailContent when the
// appearance changes.
class SectionHeader : public QLabel {
  public:
    explicit SectionHeader(const QString& title) {
        setTextFormat(Qt::PlainText);
        setText(title);
        setFont(scaledFont(12, QFont::DemiBold));
        restyle();
    }
    void restyle() { setTextColor(this, QuovexTheme::of(this).textMuted); }
};

// Small text on a rounded chip.
class InfoBadge : public QWidget {
  public:
    // Fixed size policy so the BadgeRow places it at exactly its size hint.
    InfoBadge() {
        setObjectName(QStringLiteral("badge"));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // The full text stays available as text() and the accessible name, while at most 200
    // characters with newlines turned to spaces are measured and drawn.
    void setText(const QString& text) {
        text_ = text;
        setAccessibleName(text);
        QString shown = text.left(200);
        shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
        shown_ = shown;
        updateGeometry();
        update();
    }
    const QString& text() const { return text_; }
    // The shown text's width plus 8 pixels each side, and the font height plus 4 pixels above and
    // below.
    QSize sizeHint() const override {
        const QFontMetrics metrics(scaledFont(11, QFont::Medium));
        return {metrics.horizontalAdvance(shown_) + 16, metrics.height() + 8};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QuovexColors& colors = QuovexTheme::of(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.surfaceAlt3);
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
        painter.setFont(scaledFont(11, QFont::Medium));
        painter.setPen(colors.textSecondary);
        const QFontMetrics metrics(painter.font());
        // Elided to the width less 8, for when BadgeRow has made the badge narrower than its hint.
        painter.drawText(rect(), Qt::AlignCenter,
                         metrics.elidedText(shown_, Qt::ElideRight, width() - 8));
    }

  private:
    QString text_;
    QString shown_;
};

// The three badges in a row that wraps.
class BadgeRow : public QWidget {
  public:
    // The badges are children placed by hand in arrange, not by a layout.
    BadgeRow() {
        for (auto*& badge : badges_) {
            badge = new InfoBadge;
            badge->setParent(this);
        }
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // The order of the arguments is the order in which the badges are placed.
    void setTexts(const QString& type, const QString& revision, const QString& resolution) {
        badges_[0]->setText(type);
        badges_[1]->setText(revision);
        badges_[2]->setText(resolution);
        arrange();
    }
    InfoBadge* badge(int i) const { return badges_[size_t(i)]; }

  protected:
    void resizeEvent(QResizeEvent*) override { arrange(); }

  private:
    // Places the badges left to right, wrapping with a 6 pixel gap. A badge wider than the row is
    // cut to the row's width, but never below 40. Example, row 200 wide, badges 80, 90 and 60: the
    // first sits at x 0, the second at 86, then 182 + 60 passes 200, so the third wraps to x 0 on
    // a row 6 pixels below the first. The row's fixed height becomes the top of the last row plus
    // its tallest badge.
    void arrange() {
        int x = 0;
        int y = 0;
        int rowHeight = 0;
        for (InfoBadge* badge : badges_) {
            QSize size = badge->sizeHint();
            size.setWidth(std::min(size.width(), std::max(40, width())));
            // x > 0 keeps a badge wider than the row on the current line instead of leaving an
            // empty line above it.
            if (x > 0 && x + size.width() > width()) {
                x = 0;
                y += rowHeight + 6;
                rowHeight = 0;
            }
            badge->setGeometry(QRect(QPoint(x, y), size));
            x += size.width() + 6;
            rowHeight = std::max(rowHeight, size.height());
        }
        setFixedHeight(y + rowHeight);
    }
    std::array<InfoBadge*, 3> badges_{};
};

// A label in a fixed column and its value beside it.
class DetailRow : public QWidget {
  public:
    // The label is top aligned so it stays beside the first line when the value wraps over
    // several.
    explicit DetailRow(const QString& label) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 2, 0, 2);
        row->setSpacing(8);
        label_ = plainLabel(label);
        label_->setFont(scaledFont(12));
        label_->setFixedWidth(DETAIL_LABEL_WIDTH);
        label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        row->addWidget(label_, 0, Qt::AlignTop);
        value_ = new WrappingText;
        value_->setTextFont(scaledFont(12));
        row->addWidget(value_, 1);
        restyle();
    }
    void setValue(const QString& value) { value_->setText(value); }
    QString value() const { return value_->text(); }
    void restyle() {
        const QuovexColors& colors = QuovexTheme::of(this);
        setTextColor(label_, colors.textMuted);
        value_->setColor(colors.textPrimary);
    }

  private:
    QLabel* label_;
    WrappingText* value_;
};

// One generation setting: label, copy button and the value on one line.
class SettingTile : public QWidget {
  public:
    // The object name carries the label, so each tile can be found by name.
    explicit SettingTile(const QString& label) {
        setObjectName(QStringLiteral("setting:") + label);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 6, 6, 8);
        column->setSpacing(2);
        auto* top = new QHBoxLayout;
        label_ = plainLabel(label);
        label_->setFont(scaledFont(10));
        top->addWidget(label_);
        top->addStretch(1);
        copy_ = copyButton(QStringLiteral("Copy"));
        // Copies the whole value, even when the label shows it elided.
        connect(copy_, &QToolButton::clicked, this, [this] { platform::copyText(value_->text()); });
        top->addWidget(copy_);
        column->addLayout(top);
        value_ = new ElidedLabel;
        value_->setFont(scaledFont(13, QFont::Medium));
        column->addWidget(value_);
        restyle();
    }
    void setValue(const QString& value) { value_->setText(value); }
    QString value() const { return value_->text(); }
    QToolButton* copy() const { return copy_; }
    void restyle() {
        const QuovexColors& colors = QuovexTheme::of(this);
        setTextColor(label_, colors.textMuted);
        value_->setColor(colors.textPrimary);
        copy_->setStyleSheet(iconButtonSheet(colors));
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QuovexTheme::of(this).cardBackground);
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }

  private:
    QLabel* label_;
    QToolButton* copy_;
    ElidedLabel* value_;
};

// The playlist toggle: a heart that pulses when clicked.
class FavoriteButton : public QAbstractButton {
  public:
    // The fixed size is the face at its largest pulse scale, 28 × 1.3 = 36 after truncation, plus
    // 8, so 44 pixels on each side.
    explicit FavoriteButton(QWidget* parent = nullptr) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("favorite"));
        // Room for the pulse.
        setFixedSize(int(FAVORITE_FACE * 1.3) + 8, int(FAVORITE_FACE * 1.3) + 8);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        // The animation drives scale_, which paintEvent applies around the centre.
        _controller = new QVariantAnimation(this);
        _controller->setDuration(PULSE_MS);
        _controller->setStartValue(1.0);
        _controller->setEndValue(1.3);
        _controller->setEasingCurve(QEasingCurve::InOutCubic);
        connect(_controller, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            scale_ = v.toDouble();
            update();
        });
        // A pulse is the forward run from 1.0 to 1.3 followed by the backward run to 1.0. The
        // backward run's finish does not restart, because its direction is no longer Forward.
        connect(_controller, &QVariantAnimation::finished, this, [this] {
            // Forward, then back.
            if (_controller->direction() == QAbstractAnimation::Forward) {
                _controller->setDirection(QAbstractAnimation::Backward);
                _controller->start();
            }
        });
        // A click restarts the pulse from the start even if one is running, then runs the tap
        // callback.
        connect(this, &QAbstractButton::clicked, this, [this] {
            _controller->stop();
            _controller->setDirection(QAbstractAnimation::Forward);
            _controller->start();
            if (onTap_) {
                onTap_();
            }
        });
    }
    // Only changes the look and the tooltip; the tap callback is what changes the playlist.
    void setIsInPlaylist(bool isInPlaylist) {
        isInPlaylist_ = isInPlaylist;
        setToolTip(isInPlaylist ? QStringLiteral("Remove from Playlist")
                                : QStringLiteral("Add to Playlist"));
        update();
    }
    bool isInPlaylist() const { return isInPlaylist_; }
    void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        painter.translate(centre);
        painter.scale(scale_, scale_);
        const QRectF face(-FAVORITE_FACE / 2, -FAVORITE_FACE / 2, FAVORITE_FACE, FAVORITE_FACE);
        painter.setPen(Qt::NoPen);
        // In the playlist: a translucent halo 3 pixels larger than the face, then a solid face.
        // Otherwise a dark translucent face.
        if (isInPlaylist_) {
            painter.setBrush(QColor(0xD6, 0x30, 0x31, 90));
            painter.drawRoundedRect(face.adjusted(-3, -3, 3, 3), 9, 9);
            painter.setBrush(QColor::fromRgba(FAVORITE_RED));
        } else {
            painter.setBrush(QColor(0, 0, 0, 140));
        }
        painter.drawRoundedRect(face, 6, 6);
        drawMaterialIcon(
            painter, face,
            isInPlaylist_ ? QStringLiteral("favorite") : QStringLiteral("favorite_border"),
            Qt::white, 18);
    }

  private:
    // Animates the scale: forward, then backward, for each click.
    QVariantAnimation* _controller = nullptr;
    double scale_ = 1.0;
    bool isInPlaylist_ = false;
    // Set again on each DetailContent::setItem, so it always acts on the current item and playlist
    // state.
    std::function<void()> onTap_;
};

class ActionButton : public QToolButton {
  public:
    ActionButton(const QString& icon, const QString& tooltip) {
        // The tooltip also serves as the object name, so the buttons are named "Share" and
        // "Graph".
        setObjectName(tooltip);
        setText(icon);
        setToolTip(tooltip);
        setFont(materialIconFont(18));
        setFixedSize(SMALL_BUTTON - 4, SMALL_BUTTON - 4);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setStyleSheet(
            QStringLiteral("QToolButton { border: none; border-radius: 6px;"
                           " color: white; background: rgba(0,0,0,140); }"
                           "QToolButton:hover { background: rgba(0,0,0,190); }"));
    }
};

// The square preview with its picture, the play mark, the buttons and the path.
class PreviewBox : public QWidget {
  public:
    // The buttons sit in their own child widget, laid over the picture at the top right by
    // placeButtons.
    explicit PreviewBox(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("preview"));
        buttons_ = new QWidget(this);
        auto* row = new QHBoxLayout(buttons_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        favorite_ = new FavoriteButton;
        row->addWidget(favorite_);
        share_ = new ActionButton(QStringLiteral("share"), QStringLiteral("Share"));
        row->addWidget(share_);
        graph_ = new ActionButton(QStringLiteral("account_tree"), QStringLiteral("Graph"));
        row->addWidget(graph_);
    }

    FavoriteButton* favorite() const { return favorite_; }
    QToolButton* share() const { return share_; }
    QToolButton* graph() const { return graph_; }

    // A new thumbnail is made only when the item differs or the decode size in device pixels
    // changes. Example, edge 288 at a pixel ratio of 2 asks for a 576 by 576 decode. The same item
    // at the same size only moves the buttons and repaints.
    void setItem(const MediaItem& item, int edge) {
        setFixedSize(edge, edge);
        const QSize device = (QSizeF(edge, edge) * devicePixelRatioF()).toSize();
        if (!item_ || !item_->isSharedWith(item) || device != decodeBox_) {
            item_ = item;
            decodeBox_ = device;
            // A new picture replaces the old one only once it is there.
            auto* next = new ClipThumbnail(item, DecodeSize::cover(device),
                                           ClipThumbnail::Purpose::tile, this);
            // Each thumbnail reports only about itself, so pictureChanged can tell the pending one
            // from the current one.
            connect(next, &ClipThumbnail::changed, this, [this, next] { pictureChanged(next); });
            pending_ = next;
            // Called at once so a state the thumbnail already has is taken without waiting for a
            // signal.
            pictureChanged(next);
        }
        placeButtons();
        update();
    }

    // Share and graph need a signed-in user; the heart stays in every case. The row is resized and
    // moved again so it stays right-aligned.
    void setSignedIn(bool signedIn) {
        share_->setVisible(signedIn);
        graph_->setVisible(signedIn);
        buttons_->adjustSize();
        placeButtons();
    }

    // What the picture layer shows (tests).
    ClipThumbnailState::Kind shownKind() const { return shown_.kind; }

  protected:
    void resizeEvent(QResizeEvent*) override { placeButtons(); }

    // Nothing is drawn until an item is set. Every layer is clipped to the rounded square with a
    // 12 pixel radius.
    void paintEvent(QPaintEvent*) override {
        if (!item_) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        QPainterPath clip;
        clip.addRoundedRect(box, PREVIEW_RADIUS, PREVIEW_RADIUS);
        painter.setClipPath(clip);
        const bool video = item_->isVideo();
        // The base colour shows through while the picture loads or when it does not fill the box.
        painter.fillRect(box, video ? QColor::fromRgba(VIDEO_BACKGROUND) : item_->thumbColor());
        using Kind = ClipThumbnailState::Kind;
        switch (shown_.kind) {
            case Kind::image:
                drawFitted(painter, box, shown_.image, VideoThumbnail::Fit::cover);
                break;
            case Kind::spinner:
            case Kind::videoSpinner:
                // Both spinner kinds draw on the dark video background, over the item's colour.
                painter.fillRect(box, QColor::fromRgba(VIDEO_BACKGROUND));
                paintSpinner(painter, box.center(), 32, shown_.progress,
                             QColor(255, 255, 255, 180));
                break;
            case Kind::empty:
                break;
            case Kind::placeholderIcon:
                // Placeholder size is a quarter of the box width, but never under 48 pixels.
                drawMaterialIcon(painter, box,
                                 item_->type() == QLatin1String("mp4")
                                     ? QStringLiteral("play_circle_filled")
                                     : QStringLiteral("image"),
                                 QColor(255, 255, 255, 77), std::max(48.0, box.width() * 0.25));
                break;
        }
        // Videos always get the play mark, over whatever picture state is shown.
        if (video) {
            const QRectF circle(box.center() - QPointF(28, 28), QSizeF(56, 56));
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 140));
            painter.drawEllipse(circle);
            drawMaterialIcon(painter, circle, QStringLiteral("play_arrow"), Qt::white, 34);
        }
        if (item_->thumbnailPath()) {
            paintCaption(painter, box, *item_->thumbnailPath());
        }
    }

  private:
    // Decides which thumbnail's state is shown. A signal from a thumbnail that is neither pending
    // nor current is ignored. A pending thumbnail becomes current when it has settled, or at once
    // when it is not replacing a shown image of the same item. So a resize keeps the old image
    // until the new decode is ready, while a new item switches straight to the new loading state.
    void pictureChanged(ClipThumbnail* source) {
        if (source != pending_ && source != current_) {
            return;
        }
        const ClipThumbnailState state = source->state();
        const bool settled = state.kind == ClipThumbnailState::Kind::image ||
                             state.kind == ClipThumbnailState::Kind::placeholderIcon;
        // Keep the last picture of the same tile while a new size decodes.
        const bool sameTile = current_ && pending_ == source &&
                              shown_.kind == ClipThumbnailState::Kind::image && keptFor_ &&
                              keptFor_->isSharedWith(*item_);
        if (source == pending_ && (settled || !sameTile)) {
            // The replaced thumbnail is deleted later, not at once, because this may run inside a
            // signal it sent.
            if (current_ && current_ != source) {
                current_->deleteLater();
            }
            current_ = source;
            pending_ = nullptr;
        }
        // Only the current thumbnail's state is shown. keptFor_ records which item the shown
        // picture belongs to, for the sameTile check.
        if (source == current_) {
            shown_ = state;
            keptFor_ = item_;
            update();
        }
    }

    // Draws the thumbnail path as at most two monospace lines over a dark gradient at the bottom.
    // Example, a line height of 13 with two lines: the band is 13 × 2 + 28 = 54 pixels tall, and
    // the text starts 10 + 26 = 36 pixels above the bottom edge.
    void paintCaption(QPainter& painter, const QRectF& box, const QString& path) {
        QFont mono = scaledFont(10);
        mono.setFamily(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        const QFontMetricsF metrics(mono);
        // 12 pixels of padding on each side. The path is cut to 2048 characters before layout so a
        // very long path does not have to be laid out in full.
        const double width = box.width() - 24;
        // At most two lines, the second one elided.
        QString text = path.left(2048);
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        QTextLayout layout(text, mono);
        QTextOption option;
        // Wrap anywhere, because paths often have no spaces where a word wrap could break.
        option.setWrapMode(QTextOption::WrapAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        while (lines.size() < 2) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLineWidth(width);
            // The second line is not the layout's line but all the text left from its start,
            // elided to the width, so an overflow shows an ellipsis.
            if (lines.size() == 1) {
                lines.append(metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
            } else {
                lines.append(text.mid(line.textStart(), line.textLength()));
            }
        }
        layout.endLayout();
        const double lineHeight = metrics.height();
        const double height = lineHeight * lines.size() + 28;
        const QRectF band(box.left(), box.bottom() - height, box.width(), height);
        QLinearGradient fade(band.topLeft(), band.bottomLeft());
        fade.setColorAt(0, QColor(0, 0, 0, 0));
        fade.setColorAt(1, QColor(0, 0, 0, 190));
        painter.fillRect(band, fade);
        painter.setFont(mono);
        painter.setPen(QColor(255, 255, 255, 220));
        double y = box.bottom() - 10 - lineHeight * lines.size();
        for (const QString& line : lines) {
            painter.drawText(QRectF(box.left() + 12, y, width, lineHeight),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
            y += lineHeight;
        }
    }

    // Keeps the buttons 10 pixels in from the top and right edges, and above the picture in
    // stacking order.
    void placeButtons() {
        buttons_->adjustSize();
        buttons_->move(width() - 10 - buttons_->width(), 10);
        buttons_->raise();
    }

    // The item being shown; empty until the first setItem, which paintEvent checks.
    std::optional<MediaItem> item_;
    // The item the shown picture was taken for.
    std::optional<MediaItem> keptFor_;
    // The device-pixel size of the last decode request, compared in setItem to decide whether a
    // new decode is needed.
    QSize decodeBox_;
    // The thumbnail whose state is shown.
    ClipThumbnail* current_ = nullptr;
    // A newer thumbnail still waiting to replace current_; null when there is none.
    ClipThumbnail* pending_ = nullptr;
    // A copy of the last state taken from current_, drawn by paintEvent.
    ClipThumbnailState shown_;
    QWidget* buttons_;
    FavoriteButton* favorite_;
    QToolButton* share_;
    QToolButton* graph_;
};

// A box as tall as its child; a change asked to animate takes 150 ms.
class AnimatedHeight : public QWidget {
  public:
    // The box filters its child's resize events, so it follows the child's height without a
    // layout.
    explicit AnimatedHeight(QWidget* child) : child_(child) {
        child->setParent(this);
        child->installEventFilter(this);
        animation_ = new QVariantAnimation(this);
        animation_->setDuration(PROMPT_ANIMATION_MS);
        animation_->setEasingCurve(QEasingCurve::InOutCubic);
        connect(animation_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& v) { setFixedHeight(v.toInt()); });
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // The next change of the child's height animates.
    void animateNextChange() { animateNext_ = true; }

  protected:
    // Never consumes the event, so the child still handles its own resize.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == child_ && event->type() == QEvent::Resize) {
            follow();
        }
        return false;
    }
    // The box sets the child's width; the child picks its height for that width, which the filter
    // then follows.
    void resizeEvent(QResizeEvent*) override {
        if (child_->width() != width()) {
            child_->setGeometry(0, 0, width(), child_->height());
        }
    }

  private:
    // Sets the box to the child's height, animated only when a change was asked for, the box is
    // visible and the height really differs. An unrequested change while an animation runs
    // retargets that animation instead of jumping.
    void follow() {
        const int target = child_->height();
        // A long text grows part by part while it opens: the running
        // animation heads for the new height.
        if (!animateNext_ && animation_->state() == QAbstractAnimation::Running) {
            animation_->setEndValue(target);
            return;
        }
        // The request is used up by this change whether or not it animates.
        const bool animate = animateNext_ && isVisible() && height() != target;
        animateNext_ = false;
        animation_->stop();
        if (animate) {
            animation_->setStartValue(height());
            animation_->setEndValue(target);
            animation_->start();
        } else if (height() != target) {
            setFixedHeight(target);
        }
    }

    // The wrapped widget, made a child of this box by the constructor.
    QWidget* child_;
    QVariantAnimation* animation_;
    // Set by animateNextChange and cleared by the next follow.
    bool animateNext_ = false;
};

// The lineage card: tinted with the accent, a tree icon, two lines, a chevron.
class LineageCard : public QAbstractButton {
  public:
    // The whole card is one button; clicks open the lineage graph.
    LineageCard() {
        setObjectName(QStringLiteral("lineageCard"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(64);
    }

  protected:
    // The fill is the accent at a low alpha, a bit stronger under the mouse. The text runs from x
    // 50 and ends 40 pixels before the right edge, leaving room for the chevron.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QuovexColors& colors = QuovexTheme::of(this);
        const QColor accent = QColor::fromRgba(ACCENT);
        QColor fill = accent;
        fill.setAlpha(underMouse() ? 56 : 36);
        QColor edge = accent;
        edge.setAlpha(90);
        painter.setPen(QPen(edge, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        drawMaterialIcon(painter, QRectF(12, 0, 28, height()), QStringLiteral("account_tree"),
                         accent, 24);
        painter.setFont(scaledFont(13, QFont::DemiBold));
        painter.setPen(colors.textPrimary);
        painter.drawText(QRectF(50, 12, width() - 90, 20), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("View Lineage Graph"));
        painter.setFont(scaledFont(11));
        painter.setPen(colors.textSecondary);
        painter.drawText(QRectF(50, 32, width() - 90, 18), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("See all dependencies and outputs"));
        drawMaterialIcon(painter, QRectF(width() - 36, 0, 24, height()),
                         QStringLiteral("chevron_right"), colors.textSecondary, 22);
    }
    // Repaints on enter and leave so the fill follows underMouse.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
};

// A centred spinner on a small card; the lineage lookup runs behind it.
class LoadingSpinner : public QWidget {
  public:
    // The 44 pixel spinner is centred in the 96 pixel card at (26, 26). Strong focus lets the card
    // hold the keyboard focus while it is a layer's content.
    LoadingSpinner() {
        setObjectName(QStringLiteral("lineageSpinner"));
        setFixedSize(96, 96);
        setFocusPolicy(Qt::StrongFocus);
        auto* spinner = new Spinner(44, this, QColor::fromRgba(ACCENT));
        spinner->setArc(40, 4);
        spinner->move((96 - 44) / 2, (96 - 44) / 2);
    }
    QSize sizeHint() const override { return {96, 96}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QuovexTheme::of(this).surface);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

// ---------------------------------------------------------------------------

class DetailContent : public QScrollArea {
  public:
    // Builds the column top to bottom: preview, name, badges, prompt with its copy button and
    // "Read more", negative prompt, model and LoRAs, a two by two grid of settings, and the
    // lineage section. Each group is followed by a divider.
    DetailContent(state::ProviderContainer& container, QWidget* parent = nullptr)
        : QScrollArea(parent), container_(container) {
        setObjectName(QStringLiteral("detailContent"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The scroll bar lies over the right margin instead of taking the
        // content's width: the preview stays square at the panel's width
        // less both margins.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        overlayBar_ = new QScrollBar(Qt::Vertical, this);
        overlayBar_->setObjectName(QStringLiteral("detailScrollBar"));
        overlayBar_->hide();
        // The hidden native bar still tracks the range and the value. The overlay bar mirrors it
        // both ways, and setValue with an unchanged value emits nothing, so the two connections do
        // not loop.
        QScrollBar* bar = verticalScrollBar();
        connect(bar, &QScrollBar::rangeChanged, this, [this](int min, int max) {
            overlayBar_->setRange(min, max);
            syncOverlayBar();
        });
        connect(bar, &QScrollBar::valueChanged, overlayBar_, &QScrollBar::setValue);
        connect(overlayBar_, &QScrollBar::valueChanged, bar, &QScrollBar::setValue);
        viewport()->setAutoFillBackground(false);
        auto* column = new QWidget;
        column->setAutoFillBackground(false);
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(MARGIN, MARGIN, MARGIN, MARGIN);
        layout->setSpacing(8);

        preview_ = new PreviewBox;
        layout->addWidget(preview_);
        // Both graph entry points, this button and the lineage card, run the same lineage
        // coroutine.
        connect(preview_->share(), &QToolButton::clicked, this,
                [this] { showShareDialog(container_, this, *item_); });
        connect(preview_->graph(), &QToolButton::clicked, this, [this] { _showLineageGraph(); });

        layout->addSpacing(8);
        name_ = new WrappingText;
        name_->setObjectName(QStringLiteral("name"));
        name_->setTextFont(scaledFont(17, QFont::DemiBold));
        layout->addWidget(name_);
        badges_ = new BadgeRow;
        layout->addWidget(badges_);
        layout->addWidget(new Divider);

        auto* promptHeader = new QHBoxLayout;
        headers_.push_back(new SectionHeader(QStringLiteral("Prompt")));
        promptHeader->addWidget(headers_.back());
        promptHeader->addStretch(1);
        copyPrompt_ = copyButton(QStringLiteral("Copy prompt"));
        connect(copyPrompt_, &QToolButton::clicked, this,
                [this] { platform::copyText(promptText()); });
        promptHeader->addWidget(copyPrompt_);
        layout->addLayout(promptHeader);
        prompt_ = new WrappingText;
        prompt_->setObjectName(QStringLiteral("prompt"));
        prompt_->setTextFont(scaledFont(13));
        // The prompt sits inside an AnimatedHeight, so expanding and collapsing can animate its
        // height.
        promptBox_ = new AnimatedHeight(prompt_);
        layout->addWidget(promptBox_);
        readMore_ = new QPushButton;
        readMore_->setObjectName(QStringLiteral("readMore"));
        readMore_->setFlat(true);
        readMore_->setCursor(Qt::PointingHandCursor);
        readMore_->setFont(scaledFont(12, QFont::Medium));
        // Flips the expanded flag and asks for an animated height change.
        connect(readMore_, &QPushButton::clicked, this, [this] {
            _isPromptExpanded = !_isPromptExpanded;
            showPrompt(true);
        });
        layout->addWidget(readMore_, 0, Qt::AlignLeft);
        negative_ = new WrappingText;
        negative_->setObjectName(QStringLiteral("negativePrompt"));
        negative_->setTextFont(scaledFont(12));
        layout->addWidget(negative_);
        layout->addWidget(new Divider);

        headers_.push_back(new SectionHeader(QStringLiteral("Model & LoRAs")));
        layout->addWidget(headers_.back());
        model_ = new DetailRow(QStringLiteral("Model"));
        model_->setObjectName(QStringLiteral("modelRow"));
        layout->addWidget(model_);
        loras_ = new DetailRow(QStringLiteral("LoRAs"));
        loras_->setObjectName(QStringLiteral("lorasRow"));
        layout->addWidget(loras_);
        layout->addWidget(new Divider);

        headers_.push_back(new SectionHeader(QStringLiteral("Generation Settings")));
        layout->addWidget(headers_.back());
        auto* grid = new QGridLayout;
        grid->setSpacing(8);
        seed_ = new SettingTile(QStringLiteral("Seed"));
        steps_ = new SettingTile(QStringLiteral("Steps"));
        cfg_ = new SettingTile(QStringLiteral("CFG"));
        sampler_ = new SettingTile(QStringLiteral("Sampler"));
        grid->addWidget(seed_, 0, 0);
        grid->addWidget(steps_, 0, 1);
        grid->addWidget(cfg_, 1, 0);
        grid->addWidget(sampler_, 1, 1);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        layout->addLayout(grid);
        layout->addWidget(new Divider);

        // The lineage section is one widget, so setItem can hide it in one call when the user is
        // not signed in.
        lineage_ = new QWidget;
        auto* lineageColumn = new QVBoxLayout(lineage_);
        lineageColumn->setContentsMargins(0, 0, 0, 0);
        lineageColumn->setSpacing(8);
        headers_.push_back(new SectionHeader(QStringLiteral("Lineage")));
        lineageColumn->addWidget(headers_.back());
        auto* card = new LineageCard;
        connect(card, &QAbstractButton::clicked, this, [this] { _showLineageGraph(); });
        lineageColumn->addWidget(card);
        layout->addWidget(lineage_);
        layout->addStretch(1);
        setWidget(column);
        restyle();
        // Colours are applied once now and again on each appearance change.
        watchAppearance(this, [this] { restyle(); });
    }

    // Preview, buttons, playlist state, favourite callback and lineage visibility are updated on
    // every call. The texts are rebuilt only for a new item. Example, a panel 320 wide gives a
    // preview edge of 320 − 32 = 288, and a width under 32 gives 0.
    void setItem(const MediaItem& item, double panelWidth, bool signedIn, bool isInPlaylist,
                 std::function<void()> onFavorite) {
        // isSharedWith, not equality, decides whether this is the same item, so a repeated call
        // for it keeps the prompt's state and skips the rebuild.
        const bool newItem = !item_ || !item_->isSharedWith(item);
        item_ = item;
        const int edge = std::max(0, int(panelWidth) - 2 * MARGIN);
        preview_->setItem(item, edge);
        preview_->setSignedIn(signedIn);
        preview_->favorite()->setIsInPlaylist(isInPlaylist);
        preview_->favorite()->setOnTap(std::move(onFavorite));
        lineage_->setVisible(signedIn);
        if (!newItem) {
            return;
        }
        const std::optional<ItemMetadata>& md = item.metadata();
        name_->setText(item.name());
        // Badges: the upper-cased type, the revision, and the resolution, or "1024x1024" when the
        // metadata has none.
        badges_->setTexts(item.type().toUpper(), item.revision(),
                          md && md->resolution() ? *md->resolution() : QStringLiteral("1024x1024"));
        showPrompt(false);
        // The negative prompt is shown only when present and not empty, with a "Negative: "
        // prefix.
        const bool hasNegative = md && md->negativePrompt() && !md->negativePrompt()->isEmpty();
        negative_->setVisible(hasNegative);
        negative_->setText(hasNegative ? QStringLiteral("Negative: ") + *md->negativePrompt()
                                       : QString());
        model_->setValue(md && md->model() ? *md->model() : QStringLiteral("Unknown"));
        const bool hasLoras = md && md->loras() && !md->loras()->isEmpty();
        loras_->setVisible(hasLoras);
        loras_->setValue(hasLoras ? md->loras()->join(QStringLiteral(", ")) : QString());
        // Missing seed and steps show as 0, a missing model or sampler as "Unknown".
        seed_->setValue(QString::number(md && md->seed() ? *md->seed() : 0));
        steps_->setValue(QString::number(md && md->steps() ? *md->steps() : 0));
        // cfgText shows a missing CFG as "0.0".
        cfg_->setValue(cfgText(md ? md->cfg() : std::nullopt));
        sampler_->setValue(md && md->sampler() ? *md->sampler() : QStringLiteral("Unknown"));
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        syncOverlayBar();
    }

  private:
    // Copies the hidden bar's steps and places the overlay bar against the right edge, at most
    // MARGIN − 2 = 14 pixels wide so it fits inside the margin. It shows only when there is
    // something to scroll.
    void syncOverlayBar() {
        const QScrollBar* bar = verticalScrollBar();
        overlayBar_->setPageStep(bar->pageStep());
        overlayBar_->setSingleStep(bar->singleStep());
        const int w = std::min(MARGIN - 2, style()->pixelMetric(QStyle::PM_ScrollBarExtent));
        overlayBar_->setGeometry(width() - w, 0, w, height());
        overlayBar_->setVisible(bar->maximum() > bar->minimum());
        overlayBar_->raise();
    }

    // Falls back to a fixed text when there is no prompt; the copy button copies the same text.
    QString promptText() const {
        const std::optional<ItemMetadata>& md = item_->metadata();
        return md && md->prompt() ? *md->prompt() : QStringLiteral("No prompt available");
    }

    // A prompt longer than kPromptLimit is shortened by collapsedPrompt unless expanded, and only
    // then is "Read more" shown. Only the button's click passes animate = true.
    void showPrompt(bool animate) {
        if (animate) {
            promptBox_->animateNextChange();
        }
        const QString text = promptText();
        const bool isLong = text.size() > kPromptLimit;
        prompt_->setText(isLong && !_isPromptExpanded ? collapsedPrompt(text) : text);
        readMore_->setVisible(isLong);
        readMore_->setText(_isPromptExpanded ? QStringLiteral("Show less")
                                             : QStringLiteral("Read more"));
    }

    QCoro::Task<void> _showLineageGraph();
    QCoro::Task<void> _showFallbackGraph(MediaItem item);

    // Pushes the current theme colours into every child that stores its own colour; the negative
    // prompt and "Read more" keep fixed colours.
    void restyle() {
        const QuovexColors& colors = QuovexTheme::of(this);
        name_->setColor(colors.textPrimary);
        prompt_->setColor(colors.textSecondary);
        negative_->setColor(QColor::fromRgba(NEGATIVE_RED));
        copyPrompt_->setStyleSheet(iconButtonSheet(colors));
        readMore_->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px 0;"
                                                " color: %1; background: transparent; }")
                                     .arg(cssColor(QColor::fromRgba(ACCENT))));
        for (SectionHeader* header : headers_) {
            header->restyle();
        }
        model_->restyle();
        loras_->restyle();
        for (SettingTile* tile : {seed_, steps_, cfg_, sampler_}) {
            tile->restyle();
        }
    }

    state::ProviderContainer& container_;
    std::optional<MediaItem> item_;
    // Whether a long prompt is shown in full; toggled by the "Read more" button.
    bool _isPromptExpanded = false;
    PreviewBox* preview_;
    WrappingText* name_;
    BadgeRow* badges_;
    QToolButton* copyPrompt_;
    WrappingText* prompt_;
    AnimatedHeight* promptBox_;
    QPushButton* readMore_;
    WrappingText* negative_;
    DetailRow* model_;
    DetailRow* loras_;
    SettingTile* seed_;
    SettingTile* steps_;
    SettingTile* cfg_;
    SettingTile* sampler_;
    QWidget* lineage_;
    // The section titles, kept so restyle can reach each one.
    std::vector<SectionHeader*> headers_;
    // The scroll bar drawn over the right margin in place of the native one.
    QScrollBar* overlayBar_;
};

// self tells, after each await, whether the panel still exists. The item is copied, so the lookup
// keeps its target even if the selection changes meanwhile. An id that does not parse as a qref
// goes straight to the local fallback graph.
QCoro::Task<void> DetailContent::_showLineageGraph() {
    QPointer<DetailContent> self(this);
    const MediaItem item = *item_;
    std::optional<sdk::Qref> qref;
    try {
        qref.emplace(item.id());
    } catch (...) {
        platform::debugLog(QStringLiteral("Failed to parse qref: ") + item.id() +
                           QStringLiteral(" - ") + platform::errorText(std::current_exception()));
    }
    if (!qref) {
        co_await _showFallbackGraph(item);
        co_return;
    }
    // The revision URI comes from the qref when it has one, else the raw id. A missing revision
    // number counts as 1.
    const std::optional<sdk::Qref> revisionQref = qref->revisionQref();
    const LineageGraphParams params{
        .revisionQref = revisionQref ? revisionQref->uri() : item.id(),
        .itemQref = qref->itemQref().uri(),
        .itemName = item.name(),
        .kind = item.kind(),
        .projectName = qref->project(),
        .spacePath = qref->space(),
        .revisionNumber = qref->revision().value_or(1),
        .tags = item.tags(),
    };
    state::ProviderContainer& container = container_;
    platform::Clock& clock = *container.read(state::clockProvider);
    // Each pass of the loop shows a spinner, looks the graph up, and shows the outcome. A pass
    // repeats only when the user asked to try again, either from the failure layer or from the
    // artifacts notice.
    const QString title = QStringLiteral("Lineage: ") + item.name();
    // "Try again" closes what is shown and looks the lineage up once more.
    bool again = true;
    while (again) {
        again = false;
        // Closed once, whichever way the lookup ends.
        QPointer<WindowOverlay> spinner = WindowOverlay::show(this, new LoadingSpinner,
                                                              {.barrier = QColor(0, 0, 0, 138),
                                                               .closeOnEscape = false,
                                                               .closeOnBarrierPress = false});
        std::optional<LineageGraphResult> result;
        std::optional<QString> failure;
        // A timeout gets its own message naming the limit in seconds, 20 here. Any other error is
        // turned into a plain reason by plainFailureReason. Both are written to the debug log.
        try {
            result = co_await platform::withTimeout(
                container.read(lineageGraphProvider(params).future()),
                std::chrono::duration_cast<std::chrono::milliseconds>(LINEAGE_LIMIT), clock);
        } catch (const platform::TimeoutError&) {
            platform::debugLog(QStringLiteral("Failed to fetch lineage graph: ") +
                               platform::errorText(std::current_exception()));
            failure = QStringLiteral("The asset service did not answer within %1 seconds.")
                          .arg(LINEAGE_LIMIT.count());
        } catch (...) {
            platform::debugLog(QStringLiteral("Failed to fetch lineage graph: ") +
                               platform::errorText(std::current_exception()));
            failure = plainFailureReason(std::current_exception());
        }
        std::optional<PreparedLineage> graph;
        std::optional<QString> artifactsFailure;
        // An empty answer leaves graph unset, which leads to the fallback graph below. Only a
        // non-empty answer is prepared.
        if (result && !result->isEmpty()) {
            artifactsFailure = result->artifactsFailure;
            // The records of a large graph are built, laid out and indexed
            // behind the spinner, off the UI thread.
            graph = co_await platform::runInBackground(
                [](const LineageGraphResult& built) {
                    return prepareLineage(convertToGraphData(built));
                },
                std::move(*result));
            result.reset();
        }
        // An answer with an artifacts failure is shown but also dropped from the cache, so a retry
        // fetches it afresh.
        if (!graph || artifactsFailure) {
            // Not kept: the next opening asks the service again, and a late
            // answer to this one is dropped unbuilt.
            container.invalidate(lineageGraphProvider(params));
        }
        // The spinner may already be gone with the window, hence the QPointer check.
        if (spinner) {
            spinner->dismiss();
        }
        if (!self) {
            co_return;
        }
        // showLineageFailure resolves to whether the user chose to try again.
        if (failure) {
            again = co_await showLineageFailure(this, *failure);
        } else if (!graph) {
            // Nobody may browse: there is no lineage to ask for.
            co_await _showFallbackGraph(item);
        } else {
            QWidget* notice = nullptr;
            if (artifactsFailure) {
                // The notice's retry sets this flag and closes the newest layer over the panel,
                // which is the graph overlay, so its await returns and the loop runs again. The
                // flag is shared, so it outlives whichever of the notice or this frame ends first.
                auto retry = std::make_shared<bool>(false);
                notice = lineageArtifactsNotice(*artifactsFailure, [retry, self] {
                    *retry = true;
                    if (WindowOverlay* layer = self ? WindowOverlay::topOver(self) : nullptr) {
                        layer->dismiss();
                    }
                });
                co_await LineageGraphOverlay::show(this, std::move(*graph), title, notice);
                again = *retry;
            } else {
                co_await LineageGraphOverlay::show(this, std::move(*graph), title);
            }
        }
        // The panel may have gone while the graph or the failure layer was open; nothing after
        // this may touch it.
        if (!self) {
            co_return;
        }
    }
}

// Shows the graph built locally from the item alone, under the same title form the lookup uses.
QCoro::Task<void> DetailContent::_showFallbackGraph(MediaItem item) {
    co_await LineageGraphOverlay::show(this, fallbackLineageGraph(item),
                                       QStringLiteral("Lineage: ") + item.name());
}

}  // namespace

// ---------------------------------------------------------------------------

EmptyState::EmptyState(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("emptyState"));
}

// A touch icon in a 64 pixel box just above the centre, and the hint text wrapped below it with 16
// pixel side margins.
void EmptyState::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuovexColors& colors = QuovexTheme::of(this);
    const QPointF centre = QRectF(rect()).center();
    drawMaterialIcon(painter, QRectF(centre.x() - 32, centre.y() - 56, 64, 64),
                     QStringLiteral("touch_app"), colors.textHint, 48);
    painter.setFont(scaledFont(14));
    painter.setPen(colors.textMuted);
    painter.drawText(QRectF(16, centre.y() + 12, width() - 32, 60),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     QStringLiteral("Select an item to view details"));
}

// The handle's drag and the state consumer both act on the shared browser state. The consumer
// reruns on any change to what it watches and then rebuilds the box's contents.
DetailPanel::DetailPanel(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent),
      container_(container),
      layout_(new QHBoxLayout(this)),
      handle_(new ResizeHandle([this](double delta) {
          // Subtracting the step means a drag to the right narrows the panel and a drag to the
          // left widens it, since the handle sits on the panel's left edge.
          BrowserNotifier& notifier = container_.read(browserProvider.notifier());
          // The width now, not the one of the last update: no delta is lost.
          notifier.setDetailPanelWidth(notifier.state().detailPanelWidth() - delta);
      })),
      box_(makePanelBox()),
      consumer_(this, container, [this](state::WidgetRef& ref) {
          // The stored width is clamped to between 0 and mostWidth_ less the handle. Example,
          // mostWidth_ 500 allows at most 494.
          const std::optional<MediaItem> selected =
              ref.watch(browserProvider.select(&BrowserState::selectedItem));
          const double width = std::max(
              0.0, std::min(ref.watch(browserProvider.select(&BrowserState::detailPanelWidth)),
                            double(mostWidth_ - HANDLE_WIDTH)));
          const QList<MediaItem> playlist =
              ref.watch(browserProvider.select(&BrowserState::playlistItems));
          const bool signedIn = ref.watch(isAuthenticatedProvider);
          box_->setFixedWidth(int(width));
          auto* boxLayout = static_cast<QVBoxLayout*>(box_->layout());
          // With no selection the detail content is deleted and the empty state is added once. A
          // later selection builds a fresh DetailContent, with the prompt collapsed again.
          if (!selected) {
              // The content's state goes with the selection.
              delete content_;
              if (!empty_) {
                  empty_ = new EmptyState;
                  boxLayout->addWidget(empty_);
              }
              return;
          }
          // With a selection the empty state goes away, and a DetailContent is made only when none
          // exists, so it is reused while the selection changes.
          delete empty_;
          auto* content = static_cast<DetailContent*>(content_.data());
          if (!content) {
              content = new DetailContent(container_);
              content_ = content;
              boxLayout->addWidget(content);
          }
          const QString id = selected->id();
          // Membership in the playlist is decided by id.
          const bool inPlaylist = std::any_of(playlist.cbegin(), playlist.cend(),
                                              [&id](const MediaItem& m) { return m.id() == id; });
          // The tap callback keeps the inPlaylist of this run. Removal looks the item up by id in
          // the playlist as it is at tap time, and does nothing when it is no longer there.
          // Otherwise the item is added.
          content->setItem(
              *selected, width, signedIn, inPlaylist, [this, item = *selected, inPlaylist] {
                  BrowserNotifier& notifier = container_.read(browserProvider.notifier());
                  if (inPlaylist) {
                      const QList<MediaItem>& now = notifier.state().playlistItems();
                      for (qsizetype i = 0; i < now.size(); ++i) {
                          if (now[i].id() == item.id()) {
                              notifier.removeFromPlaylist(int(i));
                              return;
                          }
                      }
                      return;
                  }
                  notifier.addToPlaylist(item);
              });
      }) {
    setObjectName(QStringLiteral("detailPanel"));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addWidget(handle_);
    layout_->addWidget(box_);
}

DetailPanel::~DetailPanel() = default;

// A new limit reruns the consumer at once, so the box is clamped to it without waiting for a state
// change.
void DetailPanel::setMostWidth(int mostWidth) {
    if (mostWidth != mostWidth_) {
        mostWidth_ = mostWidth;
        consumer_.updateNow();
    }
}

// Builds a small graph from the item alone. The chain runs project → space → item → revision, all
// "belongsTo". With a model in the metadata, a lora node labelled with it is added, along with a
// "dependsOn" edge from the revision to it. The project node, first in the list, is the root.
LineageGraphData fallbackLineageGraph(const MediaItem& item) {
    const std::optional<ItemMetadata>& md = item.metadata();
    const std::optional<QString> model = md ? md->model() : std::nullopt;
    // The item node's id is "item-" plus the item id; the edges below use the same string.
    const QString itemId = QStringLiteral("item-") + item.id();
    GraphMetadata itemMetadata{{QStringLiteral("name"), item.name()},
                               {QStringLiteral("type"), item.type()}};
    if (model) {
        itemMetadata.append({QStringLiteral("model"), *model});
    }
    QList<GraphNode> nodes{
        GraphNode({.id = QStringLiteral("project"),
                   .label = QStringLiteral("Project"),
                   .type = GraphNodeType::project,
                   .qref = QStringLiteral("qref://project")}),
        GraphNode({.id = QStringLiteral("space"),
                   .label = QStringLiteral("Space"),
                   .type = GraphNodeType::space}),
        GraphNode({.id = itemId,
                   .label = item.name(),
                   .type = GraphNodeType::item,
                   .metadata = std::move(itemMetadata)}),
    };
    if (model) {
        nodes.append(GraphNode(
            {.id = QStringLiteral("model-lora"), .label = *model, .type = GraphNodeType::lora}));
    }
    nodes.append(GraphNode({.id = QStringLiteral("revision-1"),
                            .label = item.revision(),
                            .type = GraphNodeType::revision}));
    QList<GraphEdge> edges{
        GraphEdge({.sourceId = QStringLiteral("project"),
                   .targetId = QStringLiteral("space"),
                   .type = GraphEdgeType::belongsTo}),
        GraphEdge({.sourceId = QStringLiteral("space"),
                   .targetId = itemId,
                   .type = GraphEdgeType::belongsTo}),
        GraphEdge({.sourceId = itemId,
                   .targetId = QStringLiteral("revision-1"),
                   .type = GraphEdgeType::belongsTo}),
    };
    if (model) {
        edges.append(GraphEdge({.sourceId = QStringLiteral("revision-1"),
                                .targetId = QStringLiteral("model-lora"),
                                .type = GraphEdgeType::dependsOn}));
    }
    const GraphNode root = nodes.first();
    return LineageGraphData(
        {.nodes = std::move(nodes), .edges = std::move(edges), .rootNode = root});
}

// Text within kPromptLimit comes back as is. Longer text is cut to kPromptLimit characters and
// ends with an ellipsis.
QString collapsedPrompt(const QString& prompt) {
    if (prompt.size() <= kPromptLimit) {
        return prompt;
    }
    // If the last kept character is a high surrogate, the cut moves back one, so the result keeps
    // kPromptLimit − 1 characters before the ellipsis.
    qsizetype cut = kPromptLimit;
    // Never half a surrogate pair.
    if (prompt.at(cut - 1).isHighSurrogate()) {
        --cut;
    }
    return prompt.left(cut) + QStringLiteral("\u2026");
}

// Shortest round-trip form, with ".0" added when it looks like a whole number. Example, 7 gives
// "7.0", 7.5 stays "7.5", and a missing value gives "0.0". Exponent forms and inf or nan are left
// as they are.
QString cfgText(std::optional<double> cfg) {
    QString text = QString::number(cfg.value_or(0.0), 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) &&
        !text.contains(QLatin1String("inf")) && !text.contains(QLatin1String("nan"))) {
        text += QStringLiteral(".0");
    }
    return text;
}

}  // namespace quovex::app
