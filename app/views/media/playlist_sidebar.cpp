/*
 * Builds the playlists column: a header that toggles the column and creates playlists, a
 * load-failure notice, a scrolling list of PlaylistItem rows, and a vertical label used when
 * narrow. It also holds the create, edit and delete dialogs and the row menu, all of which write
 * through BrowserNotifier. The consumer runs build with a WidgetRef; build fills the failure text,
 * sets or animates the width, and updates rows by position. Every width change passes through
 * applyWidth, which swaps the list and the vertical label at 60 px. Rows take tile drops, select
 * their playlist, add the tiles and show a floating message.
 */
#include "app/views/media/playlist_sidebar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <utility>
#include <vector>

#include "app/providers/browser_provider.h"
#include "app/theme/appearance_watch.h"
#include "app/theme/css_color.h"
#include "app/theme/material_icons.h"
#include "app/theme/quovex_theme.h"
#include "app/theme/text_scale.h"
#include "app/views/common/dialog_frame.h"
#include "app/views/common/failure_view.h"
#include "app/views/common/floating_message.h"
#include "app/views/common/single_line_text.h"
#include "app/views/common/tappable.h"
#include "app/views/media/media_items_drop.h"
#include "platform/state/clock_provider.h"

namespace quovex::app {

using platform::state::ProviderContainer;
using platform::state::WidgetRef;

namespace {

using namespace std::chrono_literals;

// Length of the collapse or expand animation; animationFrame divides the elapsed milliseconds by
// it.
constexpr auto kWidthAnimation = 150ms;
// Period of the clock tick that drives each animation frame.
constexpr auto kFrame = 16ms;
// Widths above this show the list and the wide header; at or below it, the vertical label and a
// lone chevron show.
constexpr double kListMinWidth = 60;
constexpr int kHeaderHeight = 36;
// Row height; PlaylistItem fixes itself to it and reports it in sizeHint.
constexpr int kRowHeight = 48;
constexpr int kDialogWidth = 320;
constexpr int kSwatchEdge = 20;
constexpr double kTitlePx = 11;
constexpr double kNamePx = 13;
constexpr double kDetailPx = 11;
// How long the added and deleted messages stay up.
constexpr auto kAddedMessage = 1s;
constexpr auto kDeletedMessage = 2s;

// Works on a copy, so the caller's colour keeps its alpha; alpha is a fraction from 0 to 1.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(alpha);
    return color;
}

// Reads the clock from the container on each call; animation timing and floating messages go
// through it.
platform::Clock& clockOf(ProviderContainer& container) {
    return *container.read(platform::state::clockProvider);
}

// The column's top bar: a click toggles the column; wide, it also offers to
// create a playlist.
class SidebarHeader : public Tappable {
  public:
    // A click on the header itself goes to Tappable and runs onToggle; the add button runs onAdd.
    SidebarHeader(std::function<void()> onToggle, std::function<void()> onAdd, QWidget* parent)
        : Tappable(std::move(onToggle), parent) {
        setObjectName(QStringLiteral("playlistSidebarHeader"));
        setFixedHeight(kHeaderHeight);
        add_->setObjectName(QStringLiteral("addPlaylistButton"));
        // Drawn in the icon font that restyle sets, so this text shows as an icon.
        add_->setText(QStringLiteral("add"));
        add_->setToolTip(QStringLiteral("Add Playlist"));
        add_->setFocusPolicy(Qt::NoFocus);
        add_->setCursor(Qt::PointingHandCursor);
        add_->setFixedSize(24, 24);
        QObject::connect(add_, &QToolButton::clicked, this, std::move(onAdd));
        restyle();
        // Restyles again whenever the appearance changes, so the button colours follow the theme.
        watchAppearance(this, [this] { restyle(); });
    }

    // Uses the same 60 px threshold as the sidebar's list, applied to the header's own width.
    bool isWide() const { return width() > kListMinWidth; }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        Tappable::resizeEvent(event);
        // Keeps the button 6 px from the right and centred; in a 240 px wide, 36 px high header it
        // sits at (210, 6).
        add_->move(width() - add_->width() - 6, (height() - add_->height()) / 2);
        add_->setVisible(isWide());
    }
    // When narrow, only a centred expand chevron shows; when wide, a collapse chevron sits at the
    // left beside the title, which stops 36 px short of the right edge to leave room for the add
    // button.
    void paintEvent(QPaintEvent*) override {
        const QuovexColors& colors = QuovexTheme::of(this);
        QPainter painter(this);
        painter.fillRect(rect(), colors.headerBackground);
        painter.fillRect(QRect(0, height() - 1, width(), 1), colors.separator);
        if (!isWide()) {
            drawMaterialIcon(painter, QRectF(rect()), QStringLiteral("chevron_right"),
                             colors.textSubtle, 20);
            return;
        }
        drawMaterialIcon(painter, QRectF(6, 0, 20, height()), QStringLiteral("chevron_left"),
                         colors.textSubtle, 20);
        painter.setFont(scaledFont(kTitlePx, QFont::DemiBold));
        painter.setPen(colors.textSecondary);
        painter.drawText(QRectF(30, 0, width() - 30 - 36, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("PLAYLISTS"));
    }

  private:
    // Button font and colours come from the current theme; called at construction and on each
    // appearance change.
    void restyle() {
        const QuovexColors& colors = QuovexTheme::of(this);
        add_->setFont(materialIconFont(18));
        add_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent;"
                                           " color: %1; border-radius: 4px; }"
                                           "QToolButton:hover { background: %2; }")
                                .arg(cssColor(colors.textSecondary), cssColor(colors.surfaceAlt3)));
    }

    // Created in its member initialiser, so it exists before the constructor body styles and
    // connects it.
    QToolButton* add_ = new QToolButton(this);
};

// "PLAYLISTS" reading from bottom to top, for the collapsed column.
class CollapsedLabel : public QWidget {
  public:
    explicit CollapsedLabel(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("collapsedPlaylistLabel"));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Rotating by -90 about the centre makes the text read upwards; the text rectangle swaps
        // width and height, so a 40 by 300 label lays its text out in (-150, -20, 300, 40).
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(-90);
        painter.setFont(scaledFont(kTitlePx, QFont::DemiBold));
        painter.setPen(QuovexTheme::of(this).textSubtle);
        painter.drawText(QRectF(-height() / 2.0, -width() / 2.0, height(), width()),
                         Qt::AlignCenter, QStringLiteral("PLAYLISTS"));
    }
};

// One label colour of the dialog.
class ColorSwatch : public QWidget {
  public:
    ColorSwatch(QColor color, std::function<void(QColor)> onSelect, QWidget* parent)
        : QWidget(parent), color_(color), onSelect_(std::move(onSelect)) {
        setObjectName(QStringLiteral("playlistColorSwatch"));
        // Keeps the exact ARGB value so PlaylistColorSwatches can mark the swatch by comparing
        // integers.
        setProperty("argb", QVariant::fromValue(uint(color_.rgba())));
        // Two pixels of margin on each side: the circle is inset by 2, so it is kSwatchEdge across
        // and the thicker chosen ring stays inside the widget.
        setFixedSize(kSwatchEdge + 4, kSwatchEdge + 4);
        setCursor(Qt::PointingHandCursor);
    }

    // Repaints only when the state actually flips.
    void setChosen(bool chosen) {
        if (chosen != chosen_) {
            chosen_ = chosen;
            update();
        }
    }
    bool isChosen() const { return chosen_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QuovexColors& colors = QuovexTheme::of(this);
        const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
        painter.setBrush(color_);
        // The chosen swatch gets a 2.5 px ring in the primary text colour; the others get a 1 px
        // input border.
        painter.setPen(chosen_ ? QPen(colors.textPrimary, 2.5) : QPen(colors.inputBorder, 1));
        painter.drawEllipse(circle);
    }
    // Selecting needs a left release inside the widget; the swatch never marks itself, because the
    // onSelect callback does that.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            onSelect_) {
            onSelect_(color_);
        }
    }

  private:
    QColor color_;
    std::function<void(QColor)> onSelect_;
    bool chosen_ = false;
};

// The seven label colours; the one whose value equals the chosen colour is
// marked. A colour outside them marks none.
class PlaylistColorSwatches : public QWidget {
  public:
    PlaylistColorSwatches(QColor selected, std::function<void(QColor)> onSelect, QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("playlistColorSwatches"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        // Every swatch shares the one onSelect callback, which receives that swatch's colour.
        for (const QRgb value : kPlaylistColors) {
            auto* swatch = new ColorSwatch(QColor::fromRgba(value), onSelect, this);
            swatches_.push_back(swatch);
            row->addWidget(swatch);
        }
        // Swatches follow the order of kPlaylistColors, and the stretch pushes them to the left.
        row->addStretch(1);
        // The initial colour is marked only after all swatches exist.
        setSelected(selected);
    }

    void setSelected(const QColor& selected) {
        for (ColorSwatch* swatch : swatches_) {
            // Compares full ARGB values, so a colour that differs only in alpha marks no swatch.
            swatch->setChosen(swatch->property("argb").toUInt() == selected.rgba());
        }
    }

  private:
    std::vector<ColorSwatch*> swatches_;
};

// The create and edit dialogs' body: the name field, "Label color" and the swatches.
class PlaylistDialogBody : public QWidget {
  public:
    // color_ starts as the given colour even when no swatch matches it, and keeps that value until
    // a swatch is clicked.
    PlaylistDialogBody(const QString& name, QColor color, QWidget* parent = nullptr)
        : QWidget(parent), color_(color) {
        setFixedWidth(kDialogWidth);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        field_->setObjectName(QStringLiteral("playlistNameField"));
        field_->setPlaceholderText(QStringLiteral("Playlist name"));
        field_->setText(name);
        column->addWidget(field_);
        label_->setText(QStringLiteral("Label color"));
        label_->setTextFormat(Qt::PlainText);
        column->addSpacing(6);
        column->addWidget(label_);
        swatches_ = new PlaylistColorSwatches(
            color,
            [this](QColor chosen) {
                // Stores the pick and moves the mark; clicking the chosen swatch again changes
                // neither.
                color_ = chosen;
                swatches_->setSelected(chosen);
            },
            this);
        column->addWidget(swatches_);
        restyle();
        watchAppearance(this, [this] { restyle(); });
    }

    QLineEdit* field() const { return field_; }
    // Leading and trailing spaces are dropped; the dialog refuses a name that ends up empty.
    QString trimmedName() const { return field_->text().trimmed(); }
    QColor color() const { return color_; }

  private:
    void restyle() {
        const QuovexColors& colors = QuovexTheme::of(this);
        field_->setFont(scaledFont(14));
        field_->setStyleSheet(
            QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                           " border-radius: 6px; padding: 8px 10px; }"
                           "QLineEdit:focus { border: 1px solid %4; }")
                .arg(cssColor(colors.surfaceAlt2), cssColor(colors.textPrimary),
                     cssColor(colors.inputBorder), cssColor(brand::accent)));
        // The placeholder colour goes through the palette; the style sheet above sets only the
        // typed text colour.
        QPalette hints = field_->palette();
        hints.setColor(QPalette::PlaceholderText, colors.textHint);
        field_->setPalette(hints);
        label_->setFont(scaledFont(12, QFont::Medium));
        QPalette text = label_->palette();
        text.setColor(QPalette::WindowText, colors.textSecondary);
        label_->setPalette(text);
    }

    QColor color_;
    QLineEdit* field_ = new QLineEdit(this);
    QLabel* label_ = new QLabel(this);
    PlaylistColorSwatches* swatches_ = nullptr;
};

// Opens a create or edit dialog; `submit` runs for a name that is not blank.
void showPlaylistDialog(QWidget* anchor, const QString& title, const QString& action,
                        const QString& name, QColor color, bool selectName,
                        std::function<void(const QString&, QColor)> submit) {
    auto* frame = new DialogFrame(title);
    auto* body = new PlaylistDialogBody(name, color);
    frame->setBody(body);
    QPushButton* cancel = frame->addButton(QStringLiteral("Cancel"));
    // Cancel only dismisses; nothing is submitted.
    QObject::connect(cancel, &QPushButton::clicked, frame, &DialogFrame::dismiss);
    QPushButton* confirm = frame->addButton(action, DialogFrame::ButtonRole::primary);
    // Shared by the confirm button and the Enter key, so both check the name the same way.
    const auto apply = [frame, body, submit] {
        const QString trimmed = body->trimmedName();
        // A blank name leaves the dialog open without a word.
        if (trimmed.isEmpty()) {
            return;
        }
        // submit runs while the frame still exists, and finish(true) then closes it.
        submit(trimmed, body->color());
        frame->finish(true);
    };
    QObject::connect(confirm, &QPushButton::clicked, frame, apply);
    frame->setEnterAction(apply);
    frame->setFocusProxy(body->field());
    // Focus and selection are applied only to a dialog that was shown.
    if (!showDialogNow(anchor, frame, {})) {
        return;
    }
    body->field()->setFocus(Qt::OtherFocusReason);
    // Create selects the whole default name so typing replaces it; edit puts the cursor after the
    // name with nothing selected.
    if (selectName) {
        body->field()->selectAll();
    } else {
        body->field()->deselect();
        body->field()->end(false);
    }
}

// The create dialog starts as "New Playlist" with the first colour of kPlaylistColors.
void _showCreatePlaylistDialog(QWidget* anchor, ProviderContainer& container) {
    // The notifier is captured by pointer and used when the dialog is submitted, after this call
    // has returned.
    BrowserNotifier* notifier = &container.read(browserProvider.notifier());
    showPlaylistDialog(anchor, QStringLiteral("Create Playlist"), QStringLiteral("Create"),
                       QStringLiteral("New Playlist"), QColor::fromRgba(kPlaylistColors[0]), true,
                       [notifier](const QString& name, QColor color) {
                           // Not awaited: the list shows the playlist once it is made.
                           notifier->createPlaylist(name, color);
                       });
}

void _showRenameDialog(QWidget* anchor, ProviderContainer& container, const Playlist& playlist) {
    BrowserNotifier* notifier = &container.read(browserProvider.notifier());
    // Only the id is captured: the edit goes to the playlist with this id when Save is pressed,
    // and the passed reference need not outlive the call.
    const QString id = playlist.id();
    showPlaylistDialog(anchor, QStringLiteral("Edit Playlist"), QStringLiteral("Save"),
                       playlist.name(), playlist.color(), false,
                       [notifier, id](const QString& name, QColor color) {
                           // The colour comes before the name in this call.
                           notifier->updatePlaylist(id, color, name);
                       });
}

void _confirmDeletePlaylist(QWidget* anchor, ProviderContainer& container,
                            const Playlist& playlist) {
    auto* frame = new DialogFrame(QStringLiteral("Delete Playlist"));
    auto* text = new QLabel;
    text->setObjectName(QStringLiteral("deletePlaylistText"));
    // Plain text format, so the playlist name shows literally even if it contains markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setMaximumWidth(kDialogWidth + 40);
    text->setText(QStringLiteral("Are you sure you want to delete \"") + playlist.name() +
                  QStringLiteral("\"?\nThis action cannot be undone."));
    text->setFont(scaledFont(14));
    QPalette palette = text->palette();
    // The colour is taken once from the anchor's theme; this label is not restyled on later
    // appearance changes.
    palette.setColor(QPalette::WindowText, QuovexTheme::of(anchor).textSecondary);
    text->setPalette(palette);
    frame->setBody(text);
    frame->addResultButton(QStringLiteral("Cancel"), QVariant());
    QPushButton* remove =
        frame->addButton(QStringLiteral("Delete"), DialogFrame::ButtonRole::destructiveText);
    BrowserNotifier* notifier = &container.read(browserProvider.notifier());
    platform::Clock* clock = &clockOf(container);
    // A guarded pointer: if the anchor is destroyed before Delete is clicked, host reads null.
    QPointer<QWidget> host(anchor);
    // The id and name are copied for the click handler, which runs after the given reference may
    // be gone.
    const QString id = playlist.id();
    const QString name = playlist.name();
    QObject::connect(
        remove, &QPushButton::clicked, frame, [frame, notifier, clock, host, id, name] {
            // Deletes, closes the dialog, then reports the deletion using the copied name.
            notifier->deletePlaylist(id);
            frame->finish(true);
            showFloatingMessage(host, QStringLiteral("Deleted \"") + name + QStringLiteral("\""),
                                kDeletedMessage, std::nullopt, *clock);
        });
    showDialogNow(anchor, frame, {});
}

// An entry of the playlist menu drawn by us, so that it can be red.
class MenuEntry : public QWidget {
  public:
    // When tone is set, it colours both icon and text; without it, the icon and text take the
    // theme's secondary and primary text colours.
    MenuEntry(QString icon, QString text, std::optional<QColor> tone, QWidget* parent = nullptr)
        : QWidget(parent), icon_(std::move(icon)), text_(std::move(text)), tone_(tone) {
        setObjectName(QStringLiteral("playlistMenuEntry"));
        // Mouse tracking and strong focus let the entry highlight under the pointer or with focus,
        // and take Enter or Space.
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setMinimumSize(160, 32);
    }

    void setAction(QAction* action) { action_ = action; }
    const QString& text() const { return text_; }
    std::optional<QColor> tone() const { return tone_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        const QuovexColors& colors = QuovexTheme::of(this);
        QPainter painter(this);
        if (underMouse() || hasFocus()) {
            painter.fillRect(rect(), colors.surfaceAlt3);
        }
        const QColor color = tone_.value_or(colors.textPrimary);
        drawMaterialIcon(painter, QRectF(10, 0, 18, height()), icon_,
                         tone_.value_or(colors.textSecondary), 18);
        painter.setFont(scaledFont(13));
        painter.setPen(color);
        painter.drawText(QRectF(38, 0, width() - 48, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text_);
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            choose();
        }
    }
    // Other keys go to QWidget's handler, which ignores them so they reach the enclosing widgets.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
            event->key() == Qt::Key_Space) {
            choose();
            return;
        }
        QWidget::keyPressEvent(event);
    }

  private:
    void choose() {
        // Guarded, because closing the menu or running the action may delete the action.
        QPointer<QAction> action(action_);
        // The menu closes first: what the entry opens may take the focus.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            if (auto* menu = qobject_cast<QMenu*>(w)) {
                menu->close();
                break;
            }
        }
        if (action) {
            action->trigger();
        }
    }

    QString icon_;
    QString text_;
    std::optional<QColor> tone_;
    QPointer<QAction> action_;
};

// Builds an action whose default widget is a MenuEntry, which the action then owns; the action
// also keeps the text and value as its own text and data.
QWidgetAction* addMenuEntry(QMenu& menu, const QString& icon, const QString& text,
                            const QString& value, std::optional<QColor> tone) {
    auto* action = new QWidgetAction(&menu);
    auto* entry = new MenuEntry(icon, text, tone);
    entry->setAction(action);
    action->setDefaultWidget(entry);
    action->setText(text);
    action->setData(value);
    menu.addAction(action);
    return action;
}

void _showPlaylistContextMenu(QWidget* host, ProviderContainer& container, const Playlist& playlist,
                              QPoint windowPosition) {
    // Parented to the host and deleted when closed, so each right-click builds a fresh menu.
    auto* menu = new QMenu(host);
    menu->setObjectName(QStringLiteral("playlistMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QuovexColors& colors = QuovexTheme::of(host);
    // The menu background and border follow the host's theme at the moment the menu opens.
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; border: 1px solid %2;"
                                       " padding: 4px 0; }")
                            .arg(cssColor(colors.menuBackground), cssColor(colors.border)));
    // Handlers check the guarded anchor, so no dialog opens for a host destroyed after the menu
    // appeared; the host is also the connection context.
    QPointer<QWidget> anchor(host);
    ProviderContainer* state = &container;
    QAction* rename = addMenuEntry(*menu, QStringLiteral("edit"), QStringLiteral("Rename"),
                                   QStringLiteral("rename"), std::nullopt);
    // playlist is captured by value, so the dialogs use its name and colour as they were when the
    // menu opened.
    QObject::connect(rename, &QAction::triggered, host, [anchor, state, playlist] {
        if (anchor) {
            _showRenameDialog(anchor, *state, playlist);
        }
    });
    QAction* remove = addMenuEntry(*menu, QStringLiteral("delete"), QStringLiteral("Delete"),
                                   QStringLiteral("delete"), brand::destructive);
    QObject::connect(remove, &QAction::triggered, host, [anchor, state, playlist] {
        if (anchor) {
            _confirmDeletePlaylist(anchor, *state, playlist);
        }
    });
    // windowPosition is in the host window's coordinates, as PlaylistItem sends it, so it is
    // mapped from that window to the screen.
    menu->popup(host->window()->mapToGlobal(windowPosition));
}

}  // namespace

// ---------------------------------------------------------------------------

PlaylistItem::PlaylistItem(Fields fields, QWidget* parent)
    : QWidget(parent), fields_(std::move(fields)) {
    setObjectName(QStringLiteral("PlaylistItem"));
    // The first callback's count goes into dragCount_; while it holds a value, the row paints as a
    // drop target with the count in its detail line.
    acceptMediaItemDrops(
        this,
        [this](std::optional<int> count) {
            dragCount_ = count;
            update();
        },
        [this](const QList<MediaItem>& items) {
            // Dropped tiles are passed on only when a handler is set.
            if (fields_.onDropItems) {
                fields_.onDropItems(items);
            }
        });
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kRowHeight);
    // Fixed height and expanding width, so rows fill the column's width.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PlaylistItem::setFields(Fields fields) {
    fields_ = std::move(fields);
    // Rows are reused for other playlists by position, so the tooltip has to follow the new
    // fields.
    setToolTip(fields_.playlist.name());
    update();
}

QString PlaylistItem::detailText() const {
    // During a drag, 1 tile gives "+1 item" and 3 give "+3 items"; otherwise this shows the
    // playlist's item count.
    if (dragCount_) {
        return QStringLiteral("+") + QString::number(*dragCount_) + QStringLiteral(" item") +
               (*dragCount_ >= 2 ? QStringLiteral("s") : QString());
    }
    return QString::number(fields_.playlist.items().size()) + QStringLiteral(" items");
}

QSize PlaylistItem::sizeHint() const {
    return {PlaylistSidebar::EXPANDED_WIDTH, kRowHeight};
}

// Background priority is drag hover, then selection, then pointer hover; a colour bar, the name
// and the detail line are drawn over it.
void PlaylistItem::paintEvent(QPaintEvent*) {
    const QuovexColors& colors = QuovexTheme::of(this);
    const QColor own = fields_.playlist.color();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset 6 px at the sides and 3 px at top and bottom, so stacked 48 px rows keep a 6 px gap
    // between their boxes.
    const QRectF box = QRectF(rect()).adjusted(6, 3, -6, -3);
    if (dragCount_) {
        // A drop target is outlined and tinted in the playlist's own colour, while selection uses
        // the accent.
        painter.setPen(QPen(own, 1.5));
        painter.setBrush(withAlpha(own, 0.22));
        painter.drawRoundedRect(box, 6, 6);
    } else if (fields_.isSelected) {
        painter.setPen(QPen(withAlpha(brand::accent, 0.6), 1));
        painter.setBrush(withAlpha(brand::accent, 0.16));
        painter.drawRoundedRect(box, 6, 6);
    } else if (pointerOver_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(own, 0.08));
        painter.drawRoundedRect(box, 6, 6);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(own);
    // A 4 by 24 bar in the playlist's colour, 8 px into the box and vertically centred.
    painter.drawRoundedRect(QRectF(box.left() + 8, box.center().y() - 12, 4, 24), 2, 2);

    const double left = box.left() + 20;
    // Text runs from 20 px into the box to 8 px before its right edge, never negative; a 240 px
    // row gives a box from 6 to 234, left 26 and room 200.
    const double room = std::max(0.0, box.right() - 8 - left);
    const QFont nameFont =
        scaledFont(kNamePx, fields_.isSelected ? QFont::DemiBold : QFont::Medium);
    const QFont detailFont = scaledFont(kDetailPx);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics detailMetrics(detailFont);
    const double total = nameMetrics.height() + 2 + detailMetrics.height();
    // The name and detail, with a 2 px gap between them, are centred as one block in the box.
    const double top = box.center().y() - total / 2;
    painter.setFont(nameFont);
    painter.setPen(fields_.isSelected ? colors.textPrimary : colors.textSecondary);
    painter.drawText(
        QRectF(left, top, room, nameMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        nameMetrics.elidedText(singleLineText(fields_.playlist.name()), Qt::ElideRight, int(room)));
    painter.setFont(detailFont);
    // The detail turns the playlist's colour while a drag count is shown.
    painter.setPen(dragCount_ ? own : colors.textMuted);
    painter.drawText(QRectF(left, top + nameMetrics.height() + 2, room, detailMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, detailText());
}

void PlaylistItem::enterEvent(QEnterEvent*) {
    pointerOver_ = true;
    update();
}

void PlaylistItem::leaveEvent(QEvent*) {
    pointerOver_ = false;
    update();
}

void PlaylistItem::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button();
    event->accept();
}

void PlaylistItem::mouseReleaseEvent(QMouseEvent* event) {
    // pressed_ is cleared on each release, so a release without a matching press here, with
    // another button, or outside the row does nothing.
    const Qt::MouseButton pressed = std::exchange(pressed_, Qt::NoButton);
    if (pressed != event->button() || !rect().contains(event->position().toPoint())) {
        return;
    }
    // A left release taps and a right release asks for the context menu; other buttons do nothing.
    if (event->button() == Qt::LeftButton && fields_.onTap) {
        fields_.onTap();
    } else if (event->button() == Qt::RightButton && fields_.onContextMenu) {
        // The position is mapped to window coordinates, which the context-menu code maps on to the
        // screen.
        fields_.onContextMenu(mapTo(window(), event->position().toPoint()));
    }
}

// ---------------------------------------------------------------------------

struct PlaylistSidebar::Parts {
    QVBoxLayout* layout = nullptr;
    SidebarHeader* header = nullptr;
    FailureView* failure = nullptr;
    QScrollArea* scroll = nullptr;
    QWidget* rowsHost = nullptr;
    QVBoxLayout* rowsLayout = nullptr;
    CollapsedLabel* collapsed = nullptr;
    // One row per playlist in list order; build grows and trims this.
    std::vector<PlaylistItem*> rows;
    // False until the first build, which sets the width at once instead of animating.
    bool built = false;
};

PlaylistSidebar::PlaylistSidebar(ProviderContainer& container, QWidget* parent)
    : QWidget(parent),
      container_(container),
      parts_([this] {
          auto parts = std::make_unique<Parts>();
          BrowserNotifier* notifier = &container_.read(browserProvider.notifier());
          parts->layout = new QVBoxLayout(this);
          // One pixel is left free on the right so the border line from paintEvent stays visible.
          parts->layout->setContentsMargins(0, 0, 1, 0);
          parts->layout->setSpacing(0);
          // A click on the header toggles the collapsed state; its add button opens the create
          // dialog anchored on the sidebar.
          parts->header =
              new SidebarHeader([notifier] { notifier->togglePlaylistCollapsed(); },
                                [this] { _showCreatePlaylistDialog(this, container_); }, this);
          parts->layout->addWidget(parts->header);
          parts->failure = new FailureView(
              FailureView::Form::compact,
              [notifier] {
                  // Not awaited: the list follows the state.
                  notifier->reloadPlaylists();
              },
              this);
          parts->failure->setObjectName(QStringLiteral("playlistLoadFailure"));
          // The title and the start of the reason; the tooltip holds it whole.
          parts->failure->setMaxLines(5);
          // Stays hidden until applyWidth finds both a load error and a visible list.
          parts->failure->hide();
          parts->layout->addWidget(parts->failure);
          parts->scroll = new QScrollArea(this);
          parts->scroll->setObjectName(QStringLiteral("playlistList"));
          parts->scroll->setFrameShape(QFrame::NoFrame);
          parts->scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
          parts->scroll->setWidgetResizable(true);
          parts->scroll->setFocusPolicy(Qt::NoFocus);
          // The viewport does not fill its own background, so the column colour from paintEvent
          // shows through.
          parts->scroll->viewport()->setAutoFillBackground(false);
          parts->rowsHost = new QWidget;
          parts->rowsLayout = new QVBoxLayout(parts->rowsHost);
          parts->rowsLayout->setContentsMargins(0, 4, 0, 4);
          parts->rowsLayout->setSpacing(0);
          // A trailing stretch keeps the rows packed at the top; rows are inserted before it by
          // index.
          parts->rowsLayout->addStretch(1);
          parts->scroll->setWidget(parts->rowsHost);
          // The scroll area fills what it holds; the column's own colour shows instead.
          parts->rowsHost->setAutoFillBackground(false);
          parts->layout->addWidget(parts->scroll, 1);
          parts->collapsed = new CollapsedLabel(this);
          // The label takes the same stretch as the list; applyWidth keeps only one of them
          // visible.
          parts->layout->addWidget(parts->collapsed, 1);
          parts->collapsed->hide();
          return parts;
      }()),
      consumer_(this, container, [this](WidgetRef& ref) { build(ref); }) {
    setObjectName(QStringLiteral("PlaylistSidebar"));
    // Fixed width policy, because applyWidth sets the width itself.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setAutoFillBackground(false);
    const auto restyle = [this] {
        parts_->scroll->setStyleSheet(
            QStringLiteral("QScrollArea { background: transparent; }"
                           "QScrollBar:vertical { background: transparent; width: 6px; }"
                           "QScrollBar::handle:vertical { background: %1; border-radius: 3px; }"
                           "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }")
                .arg(cssColor(QuovexTheme::of(this).surfaceAlt4)));
    };
    restyle();
    // The scroll bar colour is reapplied on each appearance change.
    watchAppearance(this, restyle);
}

PlaylistSidebar::~PlaylistSidebar() = default;

bool PlaylistSidebar::showsList() const {
    return width_ > kListMinWidth;
}

void PlaylistSidebar::build(WidgetRef& ref) {
    const BrowserState state = ref.watch(browserProvider);
    BrowserNotifier* notifier = &ref.read(browserProvider.notifier());
    Parts& p = *parts_;
    // The failure text is refreshed only while an error exists; whether the notice shows is
    // decided in applyWidth.
    if (const std::optional<QString> failure = ref.watch(playlistsLoadErrorProvider)) {
        p.failure->setFailure(QStringLiteral("Could not read the playlists file"), *failure);
    }

    const int target = state.isPlaylistCollapsed() ? COLLAPSED_WIDTH : EXPANDED_WIDTH;
    // The first build jumps to the target width, and a changed target animates from the current
    // width. Otherwise the current width is applied again, so the list, label and failure notice
    // follow the latest state.
    if (!p.built) {
        p.built = true;
        targetWidth_ = target;
        applyWidth(target);
    } else if (target != targetWidth_) {
        animateTo(target);
    } else {
        applyWidth(width_);
    }

    const QList<Playlist>& playlists = state.playlists();
    // With no selected playlist this is empty, and no row compares equal to it.
    const std::optional<QString> selectedId =
        state.selectedPlaylist() ? std::optional(state.selectedPlaylist()->id()) : std::nullopt;
    // Rows hold nothing of their own but a passing hover: they are reused by position.
    while (p.rows.size() > size_t(playlists.size())) {
        // Surplus rows at the end are deleted once the list has shrunk.
        delete p.rows.back();
        p.rows.pop_back();
    }
    for (qsizetype i = 0; i < playlists.size(); ++i) {
        const Playlist& playlist = playlists.at(i);
        // Each callback captures a copy of its playlist, so it acts on the playlist as of this
        // build.
        PlaylistItem::Fields fields{
            .playlist = playlist,
            .isSelected = selectedId == playlist.id(),
            .onTap = [notifier, playlist] { notifier->selectPlaylist(playlist); },
            .onContextMenu =
                [this, playlist](QPoint at) {
                    _showPlaylistContextMenu(this, container_, playlist, at);
                },
            .onDropItems =
                [this, notifier, playlist](const QList<MediaItem>& items) {
                    // The row's playlist is selected before the tiles are added; the add call
                    // itself names no playlist.
                    notifier->selectPlaylist(playlist);
                    notifier->addMultipleToPlaylist(items);
                    // Every dropped tile counts, also those the playlist had.
                    showFloatingMessage(this,
                                        QStringLiteral("Added ") + QString::number(items.size()) +
                                            QStringLiteral(" item(s) to ") + playlist.name(),
                                        kAddedMessage, playlist.color(), clockOf(container_));
                },
        };
        // An existing row takes the new fields; a new one is inserted at position i, ahead of the
        // stretch, which keeps rows in list order.
        if (size_t(i) < p.rows.size()) {
            p.rows[size_t(i)]->setFields(std::move(fields));
        } else {
            auto* row = new PlaylistItem(std::move(fields), p.rowsHost);
            row->setToolTip(playlist.name());
            p.rowsLayout->insertWidget(int(i), row);
            p.rows.push_back(row);
        }
    }
}

void PlaylistSidebar::animateTo(int width) {
    // Starts from width_, so a toggle during an animation continues from the width reached so far.
    targetWidth_ = width;
    fromWidth_ = width_;
    platform::Clock& clock = clockOf(container_);
    animationStartMs_ = clock.monotonicMs();
    // Each tick of the periodic clock runs one frame until animationFrame cancels it.
    frames_ = clock.periodic(kFrame, [this] { animationFrame(); });
}

void PlaylistSidebar::animationFrame() {
    // Progress is linear: elapsed time over 150 ms, held between 0 and 1. For a move from 200 to
    // 40, 75 ms in gives t = 0.5 and a width of 120.
    const double t = std::clamp(double(clockOf(container_).monotonicMs() - animationStartMs_) /
                                    double(kWidthAnimation.count()),
                                0.0, 1.0);
    applyWidth(t >= 1 ? targetWidth_ : fromWidth_ + (targetWidth_ - fromWidth_) * t);
    // The last frame lands exactly on the target and stops the tick.
    if (t >= 1) {
        frames_.cancel();
    }
}

void PlaylistSidebar::applyWidth(double width) {
    width_ = width;
    // width_ keeps the fractional value while the widget gets the rounded one; 119.6, for example,
    // becomes 120.
    setFixedWidth(int(std::round(width)));
    // The list and the vertical label take turns as the width passes 60.
    const bool list = showsList();
    parts_->scroll->setVisible(list);
    // The load error is read again here, so during an animation the notice shows only once the
    // list is visible.
    parts_->failure->setVisible(list && container_.read(playlistsLoadErrorProvider).has_value());
    parts_->collapsed->setVisible(!list);
    // The header repaints so it switches between its narrow and wide drawing.
    parts_->header->update();
}

// Fills the panel colour and draws a 1 px border in the rightmost column.
void PlaylistSidebar::paintEvent(QPaintEvent*) {
    const QuovexColors& colors = QuovexTheme::of(this);
    QPainter painter(this);
    painter.fillRect(rect(), colors.panelBackground);
    painter.fillRect(QRect(width() - 1, 0, 1, height()), colors.borderSubtle);
}

}  // namespace quovex::app
