/*
 * Builds the card that dialogs sit in: a wrapped title with a close button, an optional body, and
 * a right-aligned row of role-styled buttons, painted as a rounded card in the theme in effect.
 * One style sheet on the frame styles the buttons through a dynamic role property, the close
 * button and the text fields. The sheet and the fonts are rebuilt whenever the appearance changes.
 * Clicks, Enter and the close button end the dialog through the WindowOverlay holding the frame.
 */
#include "app/views/common/dialog_frame.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/theme/appearance_watch.h"
#include "app/theme/css_color.h"
#include "app/theme/material_icons.h"
#include "app/theme/quovex_theme.h"
#include "app/theme/text_scale.h"

namespace quovex::app {

namespace {

constexpr int RADIUS = 12;
constexpr int PADDING = 24;
constexpr double TITLE_PX = 18;
constexpr double BUTTON_PX = 14;
constexpr double BODY_PX = 14;
constexpr double CLOSE_ICON_PX = 20;
// A dynamic property holding the role as an int; the sheet's selectors match on it.
const char* const ROLE_PROPERTY = "quovexButtonRole";

QString buttonSheet(DialogFrame::ButtonRole role, const QuovexColors& colors) {
    using Role = DialogFrame::ButtonRole;
    // Primary and destructive are filled; text and destructiveText are transparent with coloured
    // text. Both destructive roles take the red tone, and the others take the accent.
    const bool filled = role == Role::primary || role == Role::destructive;
    const bool red = role == Role::destructive || role == Role::destructiveText;
    const QColor tone = red ? brand::destructive : brand::accent;
    const QString button = QStringLiteral("QPushButton[%1=\"%2\"]")
                               .arg(QLatin1String(ROLE_PROPERTY))
                               .arg(static_cast<int>(role));
    if (filled) {
        return QStringLiteral(
                   "%1 { background: %2; color: white; border: none; border-radius: 8px;"
                   " padding: 8px 18px; }"
                   "%1:hover { background: %3; }"
                   "%1:focus { outline: none; border: 2px solid %4; }"
                   "%1:disabled { background: %5; color: %6; }")
            .arg(button, cssColor(tone), cssColor(tone.lighter(112)), cssColor(colors.textPrimary),
                 cssColor(colors.surfaceAlt2), cssColor(colors.textDisabled));
    }
    return QStringLiteral(
               "%1 { background: transparent; color: %2; border: none;"
               " border-radius: 8px; padding: 8px 14px; }"
               "%1:hover { background: %3; }"
               "%1:focus { outline: none; border: 1px solid %2; }"
               "%1:disabled { color: %4; }")
        .arg(button, cssColor(tone), cssColor(colors.surfaceAlt1), cssColor(colors.textDisabled));
}

// One sheet for the whole frame (one to parse and match, not one per
// button): the buttons by role, the close button, and the body's text
// fields unless the body styles its own.
QString frameSheet(const QuovexColors& colors) {
    using Role = DialogFrame::ButtonRole;
    QString sheet =
        QStringLiteral(
            "QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
            " padding: 7px 10px; selection-background-color: %4; selection-color: white; }"
            "QLineEdit:focus { border: 1px solid %4; }"
            "QLineEdit:disabled { color: %5; }"
            "QToolButton#dialogCloseButton { border: none; background: transparent; color: %6;"
            " padding: 2px; border-radius: 4px; }"
            "QToolButton#dialogCloseButton:hover { background: %1; }")
            .arg(cssColor(colors.surfaceAlt1), cssColor(colors.textPrimary),
                 cssColor(colors.inputBorder), cssColor(brand::accent),
                 cssColor(colors.textDisabled), cssColor(colors.textSecondary));
    for (const Role role : {Role::text, Role::destructiveText, Role::primary, Role::destructive}) {
        sheet += buttonSheet(role, colors);
    }
    return sheet;
}

}  // namespace

QString literalMnemonicText(const QString& text) {
    // Doubles each ampersand so buttons show it literally rather than as a shortcut marker: "Save
    // & close" becomes "Save && close".
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

DialogFrame::DialogFrame(const QString& title, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dialogFrame"));
    // Leaves the corners outside the rounded rectangle drawn in paintEvent transparent.
    setAttribute(Qt::WA_TranslucentBackground);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setObjectName(QStringLiteral("dialogTitle"));
    title_->setWordWrap(true);
    title_->setText(title);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("dialogCloseButton"));
    // A Material icon name, drawn as a glyph once restyle gives the button the icon font.
    close_->setText(QStringLiteral("close"));
    close_->setToolTip(QStringLiteral("Close"));
    // Kept out of the tab chain, so Tab never stops on it.
    close_->setFocusPolicy(Qt::NoFocus);
    close_->setCursor(Qt::PointingHandCursor);
    connect(close_, &QToolButton::clicked, this, &DialogFrame::dismiss);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(12);
    titleRow->addWidget(title_, 1);
    titleRow->addWidget(close_, 0, Qt::AlignTop);
    titleRow_ = titleRow;

    buttons_ = new QHBoxLayout;
    buttons_->setContentsMargins(0, 0, 0, 0);
    buttons_->setSpacing(8);
    // The leading stretch pushes buttons added later to the right, in the order they are added.
    buttons_->addStretch(1);

    layout_ = new QVBoxLayout(this);
    // The top inset is 4 px smaller than the other sides (20 against 24).
    layout_->setContentsMargins(PADDING, PADDING - 4, PADDING, PADDING);
    layout_->setSpacing(16);
    layout_->addLayout(titleRow);
    layout_->addLayout(buttons_);
    // Styled once now, then again a turn after each theme or text-scale change for as long as the
    // frame lives.
    restyle();
    watchAppearance(this, [this] { restyle(); });
}

void DialogFrame::setTitle(const QString& title) {
    title_->setText(title);
}

QString DialogFrame::title() const {
    return title_->text();
}

void DialogFrame::setCloseButtonVisible(bool visible) {
    close_->setVisible(visible);
}

void DialogFrame::setTitleIcon(QWidget* icon) {
    icon->setParent(this);
    // Placed before the title; setTitleRowVisible does not hide it.
    titleRow_->insertWidget(0, icon, 0, Qt::AlignVCenter);
}

void DialogFrame::setTitleRowVisible(bool visible) {
    title_->setVisible(visible);
    close_->setVisible(visible);
}

void DialogFrame::setBody(QWidget* body) {
    // The old body is deleted later on the event loop; a null body leaves the frame with none.
    if (body_) {
        body_->deleteLater();
    }
    body_ = body;
    if (body_) {
        // Index 1 puts the body between the title row and the button row, and stretch 1 gives it
        // the spare height.
        layout_->insertWidget(1, body_, 1);
    }
}

QPushButton* DialogFrame::addButton(const QString& text, ButtonRole role) {
    auto* button = new QPushButton(literalMnemonicText(text), this);
    // Neither default nor auto-default: keyPressEvent decides what Enter does.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    buttons_->addWidget(button);
    setButtonRole(button, role);
    return button;
}

QPushButton* DialogFrame::addResultButton(const QString& text, QVariant value, ButtonRole role) {
    QPushButton* button = addButton(text, role);
    // The value is copied into the handler, so each click finishes with the value given here.
    connect(button, &QPushButton::clicked, this, [this, value] { finish(value); });
    return button;
}

void DialogFrame::setButtonRole(QPushButton* button, ButtonRole role) {
    const QVariant previous = button->property(ROLE_PROPERTY);
    button->setProperty(ROLE_PROPERTY, static_cast<int>(role));
    button->setFont(scaledFont(BUTTON_PX, QFont::Medium));
    // On the first call, from addButton, there is no previous role and the sheet matches the
    // button when it is first polished; only a changed role needs a re-polish.
    if (previous.isValid() && previous.toInt() != static_cast<int>(role)) {
        // The frame's sheet selects by role: match the button again.
        button->style()->unpolish(button);
        button->style()->polish(button);
        button->update();
    }
}

void DialogFrame::setEnterAction(std::function<void()> action) {
    enterAction_ = std::move(action);
}

void DialogFrame::finish(QVariant value) {
    // Does nothing when no overlay holds the frame.
    if (WindowOverlay* overlay = WindowOverlay::of(this)) {
        overlay->finish(std::move(value));
    }
}

void DialogFrame::dismiss() {
    if (WindowOverlay* overlay = WindowOverlay::of(this)) {
        overlay->dismiss();
    }
}

QSize DialogFrame::sizeHint() const {
    const QSize hint = QWidget::sizeHint();
    return QSize(std::max(hint.width(), 400), hint.height());
}

void DialogFrame::paintEvent(QPaintEvent*) {
    const QuovexColors& colors = QuovexTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // The half-pixel inset puts the 1 px border on pixel centres, keeping it sharp and inside the
    // widget.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), RADIUS, RADIUS);
    painter.fillPath(box, colors.cardBackground);
    painter.setPen(colors.border);
    painter.drawPath(box);
}

void DialogFrame::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Only a plain Return or Enter is taken. The keypad modifier is ignored so the keypad Enter
    // counts, and Shift+Enter and the like go to the base class.
    if (!enter || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted in both branches, so Enter stops here even when no action is set.
    event->accept();
    // A focused, enabled push button inside this frame wins over the Enter action, so Enter on a
    // Cancel button cancels.
    if (auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
        button && isAncestorOf(button) && button->isEnabled()) {
        button->click();
        return;
    }
    if (enterAction_) {
        enterAction_();
    }
}

void DialogFrame::restyle() {
    const QuovexColors& colors = QuovexTheme::of(this);
    title_->setFont(scaledFont(TITLE_PX, QFont::DemiBold));
    QPalette titlePalette = title_->palette();
    // The title is coloured through its palette, since the frame's sheet has no rule for labels.
    titlePalette.setColor(QPalette::WindowText, colors.textPrimary);
    title_->setPalette(titlePalette);
    setStyleSheet(frameSheet(colors));
    setFont(scaledFont(BODY_PX));
    // The icon font ignores the text scale, so the close glyph stays 20 px.
    close_->setFont(materialIconFont(CLOSE_ICON_PX));
    update();
}

QColor dialogBarrierColor() {
    // Black at alpha 138 of 255, about 54% cover over the window.
    return QColor(0, 0, 0, 138);
}

WindowOverlay* showDialogNow(QWidget* anchor, DialogFrame* frame, DialogOptions options) {
    // showDialogNow and showDialog pass the same centred overlay options. This one returns the
    // overlay at once; showDialog returns a task for the result.
    return WindowOverlay::show(anchor, frame,
                               {.barrier = dialogBarrierColor(),
                                .placement = WindowOverlay::Placement::centred,
                                .size = options.size,
                                .closeOnEscape = options.closeOnEscape,
                                .closeOnBarrierPress = options.closeOnBarrierPress});
}

QCoro::Task<std::optional<QVariant>> showDialog(QWidget* anchor, DialogFrame* frame,
                                                DialogOptions options) {
    return WindowOverlay::open(anchor, frame,
                               {.barrier = dialogBarrierColor(),
                                .placement = WindowOverlay::Placement::centred,
                                .size = options.size,
                                .closeOnEscape = options.closeOnEscape,
                                .closeOnBarrierPress = options.closeOnBarrierPress});
}

}  // namespace quovex::app
