/*
 * Builds the settings dialog: a fixed rail of navigation entries on the left and, on the right, a
 * title row and a scroll area holding the one section in view. Clicking an entry, or pressing a
 * key on it, calls selectSection, which marks the entry, deletes the old section widget and builds
 * the new one through createSection. Tab order does not come from Qt: focusNextPrevChild walks
 * focusChain, which is the rail entries followed by the section's controls in reading order.
 * restyle reapplies colours, style sheets and the rail width whenever the appearance changes.
 */
#include "app/views/settings/settings_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "app/theme/appearance_watch.h"
#include "app/theme/material_icons.h"
#include "app/theme/quovex_theme.h"
#include "app/theme/text_scale.h"
#include "app/views/settings/settings_dialog_cards.h"
#include "app/views/settings/settings_dialog_sections.h"
#include "app/views/settings/settings_sharing_section.h"

namespace quovex::app {

namespace {

// Rail geometry and dialog sizing; the share constants and the width bounds feed sizeFor.
constexpr int RAIL_WIDTH = 180;
constexpr int MIN_WIDTH = 600;
constexpr int MAX_WIDTH = 900;
constexpr double WIDTH_SHARE = 0.6;
constexpr double HEIGHT_SHARE = 0.8;
constexpr int ITEM_HEIGHT = 40;
constexpr double ICON_PX = 20;

// The icon and label are Latin-1 literals, read with QString::fromLatin1.
struct SectionItem {
    const char* icon;
    const char* label;
};

// The order here must match the case numbers in createSection, since an entry's index picks both
// its label and the section widget that is built.
constexpr std::array<SectionItem, SettingsDialog::SECTION_COUNT> SECTIONS{{
    {"person_outline", "Account"},
    {"tune", "Preferences"},
    {"share", "Sharing"},
    {"keyboard", "Shortcuts"},
    {"storage", "Storage"},
    {"info_outline", "About"},
}};

// One entry of the rail; the selected one is drawn in the accent colour. A
// tab stop: Space, Enter or Return opens its section, Up and Down open the
// one above or below and take the focus there.
class NavigationItem : public QWidget {
  public:
    // onTap selects the entry's section; onStep receives the neighbouring index, which may be -1
    // or SECTION_COUNT at the ends of the rail.
    NavigationItem(int index, std::function<void(int)> onTap, std::function<void(int)> onStep,
                   QWidget* parent)
        : QWidget(parent), index_(index), onTap_(std::move(onTap)), onStep_(std::move(onStep)) {
        // selectSection and stepRail find entries by this name, so the name format has to stay in
        // step with theirs.
        setObjectName(QStringLiteral("settingsNavigation%1").arg(index));
        setFixedHeight(ITEM_HEIGHT);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        activateByKeys(this, [this] { onTap_(index_); });
    }

    void setSelected(bool selected) {
        if (selected_ != selected) {
            selected_ = selected;
            update();
        }
    }
    QString label() const { return QString::fromLatin1(SECTIONS[std::size_t(index_)].label); }

  protected:
    void paintEvent(QPaintEvent*) override {
        const QuovexColors& c = QuovexTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The highlight box is inset 8 px at the sides and 2 px at the top and bottom; the icon
        // and text positions below, and ITEM_CHROME, measure from it.
        const QRectF box = QRectF(rect()).adjusted(8, 2, -8, -2);
        if (selected_) {
            QColor fill = brand::accent;
            fill.setAlpha(40);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(box, 8, 8);
        } else if (underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(c.surfaceAlt2);
            painter.drawRoundedRect(box, 8, 8);
        }
        const QColor tone = selected_ ? brand::accent : c.textSecondary;
        drawMaterialIcon(painter, QRectF(box.left() + 10, box.top(), ICON_PX, box.height()),
                         QString::fromLatin1(SECTIONS[std::size_t(index_)].icon), tone, ICON_PX);
        // The selected entry uses DemiBold, which railWidth measures with so that the widest label
        // still fits when it is selected.
        const QFont font = scaledFont(14, selected_ ? QFont::DemiBold : QFont::Normal);
        painter.setFont(font);
        painter.setPen(selected_ ? brand::accent : c.textPrimary);
        // The text starts after the icon's 10 px lead, its 20 px width and a 12 px gap, 42 px into
        // the box, and leaves 8 px at the right.
        const QRectF text = box.adjusted(10 + ICON_PX + 12, 0, -8, 0);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(font).elidedText(label(), Qt::ElideRight, int(text.width())));
        if (hasFocus()) {
            paintSettingsFocusMark(painter, box, 8, this);
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The click counts only when the button is released inside the entry, so dragging off an
        // entry cancels the selection.
        if (event->button() == Qt::LeftButton && rect().contains(event->pos())) {
            onTap_(index_);
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        // The keypad flag is masked off so that the arrow keys on the numeric keypad step through
        // the rail as well; any other modifier passes the key on to QWidget.
        const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
            onStep_(index_ + (event->key() == Qt::Key_Up ? -1 : 1));
            return;
        }
        QWidget::keyPressEvent(event);
    }

  private:
    int index_;
    std::function<void(int)> onTap_;
    std::function<void(int)> onStep_;
    bool selected_ = false;
};

// Around an entry's label: the box's inset, the icon with its gaps, the end gap.
constexpr int ITEM_CHROME = 8 + 10 + int(ICON_PX) + 12 + 8 + 8;

// The rail's width: its own, or what the longest label needs in the selected
// entry's (bold) font at the text size in effect.
int railWidth() {
    // Worked case: ITEM_CHROME is 8+10+20+12+8+8 = 66, so any label up to 114 px wide keeps the
    // 180 px rail, and a 140 px label widens it to 206.
    const QFontMetrics metrics(scaledFont(14, QFont::DemiBold));
    int widest = 0;
    for (const SectionItem& item : SECTIONS) {
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromLatin1(item.label)));
    }
    return std::max(RAIL_WIDTH, widest + ITEM_CHROME);
}

// The rail's panel behind the entries.
class Rail : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        const QuovexColors& c = QuovexTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // The half-pixel inset keeps the antialiased rounded edge inside the widget's rect.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(box, c.panelBackground);
    }
};

// Builds a new section with no parent; selectSection hands it to the scroll area. An index outside
// 0..5 gives an empty widget.
QWidget* createSection(int index, platform::state::ProviderContainer& container, QWidget* parent) {
    switch (index) {
        case 0:
            return createAccountSection(container, parent);
        case 1:
            return createPreferencesSection(container, parent);
        case 2:
            return createSharingSection(container, parent);
        case 3:
            return createShortcutsSection(container, parent);
        case 4:
            return createStorageSection(container, parent);
        case 5:
            return createAboutSection(container, parent);
        default:
            return new QWidget(parent);
    }
}

}  // namespace

SettingsDialog::SettingsDialog(platform::state::ProviderContainer& container, QWidget* parent)
    : DialogFrame(QString(), parent), container_(container) {
    setObjectName(QStringLiteral("settingsDialog"));
    // The dialog frame's own title row is hidden because this dialog draws its own, with the
    // section title and a close button.
    setTitleRowVisible(false);

    auto* body = new QWidget(this);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);

    rail_ = new Rail(body);
    auto* railColumn = new QVBoxLayout(rail_);
    railColumn->setContentsMargins(0, 14, 0, 12);
    railColumn->setSpacing(2);
    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(16, 0, 12, 10);
    heading->setSpacing(10);
    auto* gear = new QLabel(QStringLiteral("settings"), rail_);
    gear->setObjectName(QStringLiteral("settingsGear"));
    gear->setFont(materialIconFont(22));
    heading->addWidget(gear);
    auto* title = new QLabel(QStringLiteral("Settings"), rail_);
    title->setTextFormat(Qt::PlainText);
    setSettingsText(title, SettingsText::sectionTitle);
    heading->addWidget(title, 1);
    railColumn->addLayout(heading);
    auto* divider = settingsDivider(rail_);
    railColumn->addWidget(divider);
    railColumn->addSpacing(6);
    // Every entry calls back into this dialog, so the lambdas capture this; the entries are
    // children of the rail and are destroyed along with the dialog.
    for (int index = 0; index < SECTION_COUNT; ++index) {
        railColumn->addWidget(new NavigationItem(
            index, [this](int chosen) { selectSection(chosen); },
            [this](int chosen) { stepRail(chosen); }, rail_));
    }
    railColumn->addStretch(1);
    row->addWidget(rail_);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(12);
    auto* titleBar = new QHBoxLayout;
    titleBar->setContentsMargins(0, 0, 0, 0);
    sectionTitle_ = new QLabel(this);
    sectionTitle_->setObjectName(QStringLiteral("settingsSectionTitle"));
    sectionTitle_->setTextFormat(Qt::PlainText);
    setSettingsText(sectionTitle_, SettingsText::sectionTitle);
    titleBar->addWidget(sectionTitle_, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("settingsCloseButton"));
    close->setText(QStringLiteral("close"));
    close->setToolTip(QStringLiteral("Close"));
    // The close button takes no focus, so it never appears in the custom tab chain; Escape and
    // clicking are the ways to dismiss.
    close->setFocusPolicy(Qt::NoFocus);
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QToolButton::clicked, this, &DialogFrame::dismiss);
    titleBar->addWidget(close, 0, Qt::AlignVCenter);
    right->addLayout(titleBar);
    scroller_ = new QScrollArea(body);
    scroller_->setObjectName(QStringLiteral("settingsScroller"));
    scroller_->setWidgetResizable(true);
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller_->viewport()->setAutoFillBackground(false);
    // No tab stop of its own: the keys reach the section through its controls.
    scroller_->setFocusPolicy(Qt::NoFocus);
    right->addWidget(scroller_, 1);
    row->addLayout(right, 1);

    setBody(body);
    // restyle looks up the gear and close button by object name, so it must run after they are
    // created; later runs come from the appearance watcher.
    restyle();
    watchAppearance(this, [this] { restyle(); });
    // selectedIndex_ already starts at 0, but section_ is still null, so this call passes the
    // early return and builds the first section.
    selectSection(0);
}

// Returns an empty string for an index outside 0..SECTION_COUNT-1.
QString SettingsDialog::sectionLabel(int index) {
    if (index < 0 || index >= SECTION_COUNT) {
        return {};
    }
    return QString::fromLatin1(SECTIONS[std::size_t(index)].label);
}

void SettingsDialog::selectSection(int index) {
    // section_ is a QPointer, so if the section widget has been deleted elsewhere the same index
    // is rebuilt rather than skipped.
    if (index == selectedIndex_ && section_) {
        return;
    }
    selectedIndex_ = index;
    sectionTitle_->setText(sectionLabel(index));
    // Not findChildren: the entries have no meta-object of their own.
    for (QWidget* entry : rail_->findChildren<QWidget*>()) {
        if (auto* item = dynamic_cast<NavigationItem*>(entry)) {
            // Exactly one entry matches the chosen index; the others are cleared, and setSelected
            // repaints only those whose state changes.
            item->setSelected(item->objectName() ==
                              QStringLiteral("settingsNavigation%1").arg(index));
        }
    }
    // The section left goes at once: its timers, fields and checks with it.
    if (QWidget* old = scroller_->takeWidget()) {
        delete old;
    }
    // The section is styled before it goes into the scroll area so that it first appears with the
    // current colours.
    QWidget* content = createSection(index, container_, nullptr);
    content->setObjectName(QStringLiteral("settingsSection%1").arg(index));
    restyleSettingsControls(content);
    scroller_->setWidget(content);
    // The scroll area fills its content with the page colour; the dialog's shows through.
    content->setAutoFillBackground(false);
    // Each newly opened section starts scrolled to the top.
    scroller_->verticalScrollBar()->setValue(0);
    section_ = content;
}

void SettingsDialog::stepRail(int index) {
    // Up on the first entry (-1) and Down on the last (6) are ignored, so the rail does not wrap.
    if (index < 0 || index >= SECTION_COUNT) {
        return;
    }
    selectSection(index);
    if (QWidget* entry =
            rail_->findChild<QWidget*>(QStringLiteral("settingsNavigation%1").arg(index))) {
        // Focus moves after the selection, so the entry for the newly selected section holds the
        // focus.
        entry->setFocus(Qt::TabFocusReason);
    }
}

// The rail entries are always listed first, by index, and then the section's tab stops.
QList<QWidget*> SettingsDialog::focusChain() const {
    QList<QWidget*> chain;
    for (int index = 0; index < SECTION_COUNT; ++index) {
        chain.append(rail_->findChild<QWidget*>(QStringLiteral("settingsNavigation%1").arg(index)));
    }
    if (section_) {
        chain.append(inReadingOrder(section_));
    }
    return chain;
}

QList<QWidget*> inReadingOrder(QWidget* root) {
    struct Stop {
        QWidget* widget;
        QRect place;
    };
    QList<Stop> stops;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // A widget is a stop only if it accepts Tab, is enabled, is visible within root, is not a
        // separate window and does not hand its focus to a proxy.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(root) &&
            !w->isWindow() && !w->focusProxy()) {
            stops.append({w, QRect(w->mapTo(root, QPoint(0, 0)), w->size())});
        }
    }
    // The sort is stable, so widgets with the same top keep the order findChildren gives them.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const Stop& a, const Stop& b) { return a.place.top() < b.place.top(); });
    // A line holds the stops whose middles lie within the height of its first
    // one (a row's switch beside a taller text); left to right within it.
    QList<QWidget*> ordered;
    for (qsizetype first = 0; first < stops.size();) {
        qsizetype end = first + 1;
        // Example: a text field with its top at 0 and height 40 has its bottom at 39, and a switch
        // with its top at 10 and height 20 has its middle at 19. Since 19 ≤ 39, both share a line,
        // and they are then ordered by their left edge.
        while (end < stops.size() && stops[end].place.center().y() <= stops[first].place.bottom()) {
            ++end;
        }
        std::stable_sort(
            stops.begin() + first, stops.begin() + end,
            [](const Stop& a, const Stop& b) { return a.place.left() < b.place.left(); });
        for (qsizetype i = first; i < end; ++i) {
            ordered.append(stops[i].widget);
        }
        first = end;
    }
    return ordered;
}

bool SettingsDialog::focusNextPrevChild(bool next) {
    const QList<QWidget*> chain = focusChain();
    if (chain.isEmpty()) {
        // Returning true even when the chain is empty stops Qt from moving the focus by its own
        // order.
        return true;
    }
    const qsizetype count = chain.size();
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    // Worked case with 8 stops: forward from index 7 gives (7+1)%8 = 0, and back from 0 gives
    // (0+7)%8 = 7. If the focused widget is not in the chain, forward starts at the first stop and
    // back at the last.
    const qsizetype target =
        at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    QWidget* stop = chain[target];
    stop->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (scroller_->isAncestorOf(stop)) {
        // Section controls are scrolled into view with a 16 px vertical margin; rail entries are
        // not inside the scroll area and need no scrolling.
        scroller_->ensureWidgetVisible(stop, 0, 16);
    }
    return true;
}

QSize SettingsDialog::sizeFor(const QSize& window) {
    // Example: a 1200×700 window gives 720×560; an 800 px wide window gives 480, which is clamped
    // up to 600.
    const int width =
        std::clamp(int(std::lround(window.width() * WIDTH_SHARE)), MIN_WIDTH, MAX_WIDTH);
    return {width, int(std::lround(window.height() * HEIGHT_SHARE))};
}

QSize SettingsDialog::sizeHint() const {
    const QWidget* top = window();
    if (top == this) {
        // When the dialog is its own top-level window, a 1000×600 reference is used, which gives a
        // size of 600×480.
        return sizeFor(QSize(1000, 600));
    }
    return sizeFor(top->size());
}

void SettingsDialog::restyle() {
    const QuovexColors& c = QuovexTheme::of(this);
    styleSettingsText(this);
    restyleSettingsControls(this);
    auto* gear = findChild<QLabel*>(QStringLiteral("settingsGear"));
    QPalette gearPalette = gear->palette();
    gearPalette.setColor(QPalette::WindowText, brand::accent);
    gear->setPalette(gearPalette);
    auto* close = findChild<QToolButton*>(QStringLiteral("settingsCloseButton"));
    close->setFont(materialIconFont(20));
    close->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent;"
                       " color: %1; padding: 2px; border-radius: 4px; }"
                       "QToolButton:hover { background: %2; }")
            .arg(c.textSecondary.name(QColor::HexArgb), c.surfaceAlt1.name(QColor::HexArgb)));
    // Styled on the bar alone: a sheet on the scroll area would reach every
    // widget of the sections and pin their palettes.
    scroller_->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 4px;"
                       " min-height: 24px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
            .arg(c.surfaceAlt4.name(QColor::HexArgb)));
    // The text scale may have changed, so the rail width is measured again on every restyle.
    rail_->setFixedWidth(railWidth());
    rail_->update();
    update();
}

void showSettingsDialog(platform::state::ProviderContainer& container, QWidget* context) {
    if (!context || !context->window()) {
        return;
    }
    // A dialog whose overlay is closed but still present does not block a new one; only an open
    // one does.
    for (SettingsDialog* open : context->window()->findChildren<SettingsDialog*>()) {
        if (WindowOverlay* overlay = WindowOverlay::of(open); overlay && !overlay->isClosed()) {
            return;
        }
    }
    showDialogNow(context, new SettingsDialog(container), DialogOptions{});
}

}  // namespace quovex::app
