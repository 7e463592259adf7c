/*
 * Provides the shared building blocks of the settings sections: cards, rows, copyable info rows, a
 * painted switch, drop-downs, sliders, buttons, dividers and tinted message boxes. Styling is
 * keyed on dynamic properties. setSettingsText records a text role, and the control factories
 * record a control kind, so styleSettingsText and restyleSettingsControls can later walk a
 * section's descendants and rebuild fonts, palettes and style sheets from the current theme. Small
 * event filters, each parented to the widget it serves, add behaviour: dividers follow their row's
 * visibility, painted controls activate by keys, and scrolling controls take the wheel only when
 * focused. Focus marks are painted in settingsFocusColor.
 */
#include "app/views/settings/settings_dialog_cards.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

#include "app/theme/material_icons.h"
#include "app/theme/quovex_theme.h"
#include "app/theme/text_scale.h"
#include "app/views/common/dialog_frame.h"
#include "app/views/common/floating_message.h"
#include "platform/async/clock.h"
#include "platform/desktop/desktop.h"

namespace quovex::app {

namespace {

using namespace std::chrono_literals;

// These property names are read back during restyling. CONTROL's string is also set literally on
// the account page's tenant field, so renaming it would drop that field from restyling.
const char* const TEXT_ROLE = "quovexSettingsText";
const char* const BUTTON_FILL = "quovexSettingsFill";
const char* const OUTLINED = "quovexSettingsOutlined";
const char* const CONTROL = "quovexSettingsControl";

constexpr int CARD_RADIUS = 12;
constexpr int CARD_PADDING = 16;
constexpr int SWITCH_WIDTH = 40;
constexpr int SWITCH_HEIGHT = 22;
constexpr auto COPIED_MESSAGE_DURATION = 1s;

// Colours go into sheets as #AARRGGBB so alpha survives.
QString hex(const QColor& color) {
    return color.name(QColor::HexArgb);
}

struct TextStyle {
    double px;
    QFont::Weight weight;
};

// The trailing return covers values outside the enum, which can arrive through the int stored in
// TEXT_ROLE.
TextStyle styleOf(SettingsText role) {
    switch (role) {
        case SettingsText::cardTitle:
            return {15, QFont::DemiBold};
        case SettingsText::rowTitle:
            return {14, QFont::Medium};
        case SettingsText::subtitle:
            return {12, QFont::Normal};
        case SettingsText::body:
        case SettingsText::value:
            return {13, QFont::Normal};
        case SettingsText::sectionTitle:
            return {18, QFont::DemiBold};
        case SettingsText::link:
            return {12, QFont::Normal};
    }
    return {14, QFont::Normal};
}

// Titles use the primary text colour, subtitles the subtle one, body and values the secondary one,
// and links the accent. Out-of-range values fall back to primary.
QColor colorOf(SettingsText role, const QuovexColors& c) {
    switch (role) {
        case SettingsText::cardTitle:
        case SettingsText::rowTitle:
        case SettingsText::sectionTitle:
            return c.textPrimary;
        case SettingsText::subtitle:
            return c.textSubtle;
        case SettingsText::body:
        case SettingsText::value:
            return c.textSecondary;
        case SettingsText::link:
            return brand::accent;
    }
    return c.textPrimary;
}

// Reads the theme at call time, so calling this again after an appearance change picks up the new
// colours and text scale.
void applyTextRole(QWidget* widget, SettingsText role) {
    const TextStyle style = styleOf(role);
    widget->setFont(scaledFont(style.px, style.weight));
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colorOf(role, QuovexTheme::of(widget)));
    widget->setPalette(palette);
}

// Plain text format keeps any markup in titles from being interpreted.
QLabel* plainLabel(const QString& text, SettingsText role, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    setSettingsText(label, role);
    return label;
}

// OUTLINED is checked first, so a button carrying both properties is drawn outlined. On focus the
// border grows from 1px to 2px while padding shrinks by 1px, keeping the size at 7px per side.
// Filled buttons go from no border with 6px padding to 2px with 4px, also 6.
QString buttonSheet(const QPushButton* button, const QuovexColors& c) {
    if (button->property(OUTLINED).toBool()) {
        return QStringLiteral(
                   "QPushButton { background: transparent; color: %1; border: 1px solid %1;"
                   " border-radius: 8px; padding: 6px 14px; }"
                   "QPushButton:hover { background: %2; }"
                   "QPushButton:focus { border: 2px solid %4; padding: 5px 13px; }"
                   "QPushButton:disabled { color: %3; border-color: %3; }")
            .arg(hex(brand::accent), hex(c.surfaceAlt1), hex(c.textDisabled), hex(c.textPrimary));
    }
    // The fill comes from the button's property. Hover uses fill.lighter(112), 12% lighter.
    const QColor fill = button->property(BUTTON_FILL).value<QColor>();
    return QStringLiteral(
               "QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
               " padding: 6px 14px; }"
               "QPushButton:hover { background: %2; }"
               "QPushButton:focus { border: 2px solid %5; padding: 4px 12px; }"
               "QPushButton:disabled { background: %3; color: %4; }")
        .arg(hex(fill), hex(fill.lighter(112)), hex(c.surfaceAlt3), hex(c.textDisabled),
             hex(c.textPrimary));
}

// Dispatches on the widget's class first. The CONTROL kind is consulted only for dividers, which
// are plain QFrames. Each pass rebuilds the whole sheet, so repeated calls do not accumulate.
void restyleControl(QWidget* widget) {
    const QuovexColors& c = QuovexTheme::of(widget);
    const QString kind = widget->property(CONTROL).toString();
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        button->setFont(scaledFont(13, QFont::Medium));
        button->setStyleSheet(buttonSheet(button, c));
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        combo->setFont(scaledFont(13));
        // On focus the border grows from 1px to 2px and the padding shrinks from 2/8 to 1/7, so
        // the text does not shift.
        combo->setStyleSheet(
            QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3;"
                           " border-radius: 6px; padding: 2px 8px; }"
                           "QComboBox:focus { border: 2px solid %2; padding: 1px 7px; }"
                           "QComboBox::drop-down { border: 0; width: 20px; }"
                           "QComboBox QAbstractItemView { background: %4; color: %2;"
                           " selection-background-color: %5; border: 1px solid %6; outline: 0; }")
                .arg(hex(c.surfaceAlt1), hex(c.textPrimary), hex(c.inputBorder),
                     hex(c.menuBackground), hex(brand::accent), hex(c.border)));
    } else if (auto* slider = qobject_cast<QSlider*>(widget)) {
        // The 14px handle hangs 5px past each edge of the 4px groove (4+10 = 14 tall). With focus
        // its 2px border needs margin -7 and radius 9 for an 18px circle, which is why
        // settingsSlider reserves 22px of height.
        slider->setStyleSheet(
            QStringLiteral("QSlider::groove:horizontal { height: 4px; background: %1;"
                           " border-radius: 2px; }"
                           "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }"
                           "QSlider::handle:horizontal { background: %2; width: 14px;"
                           " margin: -5px 0; border-radius: 7px; }"
                           "QSlider::handle:horizontal:focus { border: 2px solid %3;"
                           " width: 14px; margin: -7px 0; border-radius: 9px; }")
                .arg(hex(c.surfaceAlt3), hex(brand::accent), hex(c.textPrimary)));
    } else if (auto* field = qobject_cast<QLineEdit*>(widget)) {
        field->setFont(scaledFont(14));
        field->setStyleSheet(
            QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                           " border-radius: 8px; padding: 8px 10px; }"
                           "QLineEdit:focus { border: 2px solid %4; padding: 7px 9px; }")
                .arg(hex(c.surfaceAlt1), hex(c.textPrimary), hex(c.inputBorder),
                     hex(brand::accent)));
        // Placeholder and text colours go through the palette, since the sheet sets only the text
        // colour.
        QPalette palette = field->palette();
        palette.setColor(QPalette::PlaceholderText, c.textHint);
        palette.setColor(QPalette::Text, c.textPrimary);
        field->setPalette(palette);
    } else if (kind == QLatin1String("divider")) {
        // Dividers paint their Window colour because settingsDivider turns on autoFillBackground.
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, c.separator);
        widget->setPalette(palette);
    }
}

// Shows and hides a row's divider with the row.
class RowDividerLink : public QObject {
  public:
    // Parented to the row, so it is deleted with it. The QPointer guards against the divider being
    // destroyed first. addRow installs it on the row.
    RowDividerLink(QWidget* row, QWidget* divider) : QObject(row), divider_(divider) {}

    // Mirrors the row's explicit show and hide onto its divider. It returns false so the row still
    // receives every event.
    bool eventFilter(QObject*, QEvent* event) override {
        if (divider_ &&
            (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
            divider_->setVisible(event->type() == QEvent::ShowToParent);
        }
        return false;
    }

  private:
    QPointer<QWidget> divider_;
};

// Space, Enter and Return run a painted control's action; its focus mark
// comes and goes with the focus.
class KeyActivation : public QObject {
  public:
    // Parented to the widget, which owns it. StrongFocus is set so tab and click can give the
    // widget the focus that keyboard activation needs.
    KeyActivation(QWidget* widget, std::function<void()> action)
        : QObject(widget), action_(std::move(action)) {
        widget->setFocusPolicy(Qt::StrongFocus);
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress: {
                const auto* key = static_cast<QKeyEvent*>(event);
                const bool activates = key->key() == Qt::Key_Space ||
                                       key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
                // The keypad modifier is masked out so keypad Enter counts. Any other modifier,
                // such as Shift+Space, is passed through untouched.
                if (activates && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                    action_();
                    return true;
                }
                return false;
            }
            case QEvent::FocusIn:
            case QEvent::FocusOut:
                // Forces a repaint so the widget's paintEvent can draw or drop its focus mark.
                static_cast<QWidget*>(watched)->update();
                return false;
            default:
                return false;
        }
    }

  private:
    std::function<void()> action_;
};

// A control inside the scrolling section takes the wheel only once it has the
// focus; until then the wheel scrolls the section under the pointer.
class WheelOnlyWhenFocused : public QObject {
  public:
    // Also sets StrongFocus, so a click gives focus and after that the wheel adjusts the control.
    explicit WheelOnlyWhenFocused(QWidget* control) : QObject(control), control_(control) {
        control->setFocusPolicy(Qt::StrongFocus);
        control->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Wheel && !control_->hasFocus()) {
            // Ignored, the event travels on to the parents and the scroll area.
            event->ignore();
            return true;
        }
        return false;
    }

  private:
    QWidget* control_;
};

// The frame, padding and arrow around a drop-down's text (the sheet's).
constexpr int DROPDOWN_CHROME = 2 + 16 + 20 + 6;

// A drop-down with its arrow drawn as an icon (the sheet removes the style's),
// as wide as its widest choice needs and at least its given width.
class SettingsDropdown : public QComboBox {
  public:
    // The fixed size policy makes layouts use sizeHint exactly, neither stretching nor shrinking
    // the combo.
    SettingsDropdown(int width, QWidget* parent) : QComboBox(parent), minimum_(width) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // Widest item text plus DROPDOWN_CHROME, but never below the given width. For example, a
    // widest item of 100px with a minimum of 120 gives max(120, 144) = 144.
    QSize sizeHint() const override {
        int widest = 0;
        const QFontMetrics metrics(font());
        for (int i = 0; i < count(); ++i) {
            widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
        }
        return {std::max(minimum_, widest + DROPDOWN_CHROME), QComboBox::sizeHint().height()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    // restyleControl sets a scaled font. updateGeometry makes the layout ask sizeHint again so the
    // width follows the new text metrics.
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange) {
            updateGeometry();
        }
        QComboBox::changeEvent(event);
    }
    // Draws an 18px expand_more glyph over the right 22px, where the sheet's 20px drop-down area
    // sits with no arrow of its own.
    void paintEvent(QPaintEvent* event) override {
        QComboBox::paintEvent(event);
        QPainter painter(this);
        drawMaterialIcon(painter, QRectF(width() - 22, 0, 18, height()),
                         QStringLiteral("expand_more"), QuovexTheme::of(this).textSubtle, 18);
    }

  private:
    int minimum_;
};

}  // namespace

QColor settingsFocusColor(const QWidget* widget) {
    return QuovexTheme::of(widget).textPrimary;
}

// The rect is inset by 1 because a 2px pen is centred on the path; this keeps the whole stroke
// inside the box. save/restore leaves the caller's pen, brush and hints unchanged.
void paintSettingsFocusMark(QPainter& painter, const QRectF& box, double radius,
                            const QWidget* widget) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(settingsFocusColor(widget), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

// The filter is parented to the widget, so the new object is owned and freed with it.
void activateByKeys(QWidget* widget, std::function<void()> action) {
    new KeyActivation(widget, std::move(action));
}

// Stores the role as an int so styleSettingsText can reapply it after an appearance change.
void setSettingsText(QWidget* widget, SettingsText role) {
    widget->setProperty(TEXT_ROLE, static_cast<int>(role));
    applyTextRole(widget, role);
}

// findChildren is recursive but excludes root itself, so a role set on root is not reapplied here.
void styleSettingsText(QWidget* root) {
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (const QVariant role = widget->property(TEXT_ROLE); role.isValid()) {
            applyTextRole(widget, static_cast<SettingsText>(role.toInt()));
        }
    }
}

// The fixed vertical policy keeps the label one line high. The full text appears as a tooltip when
// it is elided.
ElidedLabel* cardText(const QString& text, QWidget* parent) {
    auto* label = new ElidedLabel(text, parent);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    label->setToolTipWhenElided(true);
    return label;
}

// Stacks the title, an initially hidden subtitle, a divider and the rows_ layout that addRow and
// addWidget fill. The bottom margin is 4px smaller than the sides.
SettingsCard::SettingsCard(const QString& title, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("settingsCard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(CARD_PADDING, CARD_PADDING - 2, CARD_PADDING, CARD_PADDING - 4);
    layout->setSpacing(4);
    auto* titleLabel = plainLabel(title, SettingsText::cardTitle, this);
    titleLabel->setObjectName(QStringLiteral("settingsCardTitle"));
    layout->addWidget(titleLabel);
    subtitle_ = plainLabel(QString(), SettingsText::subtitle, this);
    subtitle_->setObjectName(QStringLiteral("settingsCardSubtitle"));
    subtitle_->setWordWrap(true);
    subtitle_->hide();
    layout->addWidget(subtitle_);
    layout->addSpacing(6);
    layout->addWidget(settingsDivider(this));
    rows_ = new QVBoxLayout;
    rows_->setContentsMargins(0, 4, 0, 0);
    rows_->setSpacing(0);
    layout->addLayout(rows_);
}

// An empty string hides the subtitle and removes its space.
void SettingsCard::setSubtitle(const QString& subtitle) {
    subtitle_->setText(subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
}

QString SettingsCard::subtitle() const {
    return subtitle_->text();
}

// Every row after the first gets a divider above it, so three rows give two dividers. isHidden is
// used rather than isVisible because before the card is shown every child reports not visible.
// Widgets added through addWidget get no divider and are not counted.
void SettingsCard::addRow(QWidget* row) {
    if (rowCount_++ > 0) {
        QFrame* divider = settingsDivider(this);
        rows_->addWidget(divider);
        divider->setVisible(!row->isHidden());
        // The divider goes with the row below it.
        row->installEventFilter(new RowDividerLink(row, divider));
    }
    rows_->addWidget(row);
}

void SettingsCard::addWidget(QWidget* widget) {
    rows_->addWidget(widget);
}

// The half-pixel inset puts the 1px border on pixel centres so it is drawn crisp.
void SettingsCard::paintEvent(QPaintEvent*) {
    const QuovexColors& c = QuovexTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), CARD_RADIUS, CARD_RADIUS);
    painter.fillPath(box, c.surface);
    painter.setPen(c.border);
    painter.drawPath(box);
}

// The trailing widget is reparented into the row and vertically centred. The text column takes all
// spare width (stretch 1).
SettingRow::SettingRow(const QString& title, const QString& subtitle, QWidget* trailing,
                       QWidget* parent)
    : QWidget(parent), trailing_(trailing) {
    title_ = plainLabel(title, SettingsText::rowTitle, this);
    // Large text in a small dialog wraps rather than pushing the control out of sight.
    title_->setWordWrap(true);
    subtitle_ = plainLabel(subtitle, SettingsText::subtitle, this);
    subtitle_->setWordWrap(true);
    subtitle_->setVisible(!subtitle.isEmpty());
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 10);
    layout->setSpacing(12);
    layout->addLayout(texts, 1);
    // A null trailing widget gives a text-only row.
    if (trailing_) {
        trailing_->setParent(this);
        layout->addWidget(trailing_, 0, Qt::AlignVCenter);
    }
}

void SettingRow::setSubtitle(const QString& subtitle) {
    subtitle_->setText(subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
}

QString SettingRow::subtitle() const {
    return subtitle_->text();
}

QString SettingRow::title() const {
    return title_->text();
}

// value_ is built in the initialiser list, so it exists before the layout code below uses it. The
// value gets stretch 3 against the spacer's 1, leaving it most of the free width.
InfoRow::InfoRow(const QString& label, bool copyable, QWidget* parent)
    : QWidget(parent), label_(label), copyable_(copyable), value_(cardText({}, this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 10);
    layout->setSpacing(8);
    layout->addWidget(plainLabel(label, SettingsText::body, this), 0);
    layout->addStretch(1);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setSettingsText(value_, SettingsText::value);
    layout->addWidget(value_, 3, Qt::AlignVCenter);
    // Only copyable rows get the icon, pointer cursor, tooltip and key activation. Focus policy is
    // set only by that activation here, so only these rows can show a focus mark.
    if (copyable_) {
        auto* icon = new QLabel(QStringLiteral("content_copy"), this);
        icon->setFont(materialIconFont(14));
        icon->setObjectName(QStringLiteral("copyIcon"));
        QPalette palette = icon->palette();
        palette.setColor(QPalette::WindowText, brand::accent);
        icon->setPalette(palette);
        layout->addWidget(icon);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Copy"));
        activateByKeys(this, [this] { copy(); });
    }
}

void InfoRow::setValue(const QString& value) {
    value_->setText(value);
}

QString InfoRow::value() const {
    return value_->text();
}

void InfoRow::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the row, after dragging away, falls through and does not copy.
    if (!copyable_ || event->button() != Qt::LeftButton || !rect().contains(event->pos())) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    copy();
}

// Paints nothing but the focus mark, 2px in from the top and bottom, with a 6px radius.
void InfoRow::paintEvent(QPaintEvent*) {
    if (hasFocus()) {
        QPainter painter(this);
        paintSettingsFocusMark(painter, QRectF(rect()).adjusted(0, 2, 0, -2), 6, this);
    }
}

// Copies the current value and floats, for example, "Tenant ID copied" for one second. It uses the
// clock set with setClock if there is one, otherwise the system clock.
void InfoRow::copy() {
    platform::copyText(value_->text());
    showFloatingMessage(this, label_ + QStringLiteral(" copied"), COPIED_MESSAGE_DURATION,
                        brand::success, clock_ ? *clock_ : platform::systemClock());
}

// A checkable QAbstractButton, so clicking toggles isChecked and emits the usual button signals.
SettingsSwitch::SettingsSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SettingsSwitch::sizeHint() const {
    return {SWITCH_WIDTH, SWITCH_HEIGHT};
}

// The track is 40×22 inset by 1, giving 38×20 with radius 10. The knob is 20−6 = 14px wide.
// Unchecked its x is 1+3 = 4; checked it is 39−3−14 = 22. A disabled switch drops the track alpha
// to 90.
void SettingsSwitch::paintEvent(QPaintEvent*) {
    const QuovexColors& c = QuovexTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(0, 0, SWITCH_WIDTH, SWITCH_HEIGHT).adjusted(1, 1, -1, -1);
    QColor fill = isChecked() ? brand::accent : c.surfaceAlt3;
    if (!isEnabled()) {
        fill.setAlpha(90);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The focus mark is drawn before the knob, so the knob sits on top of it.
    if (hasFocus()) {
        paintSettingsFocusMark(painter, QRectF(rect()), height() / 2.0, this);
    }
    const double knob = track.height() - 6;
    const double x = isChecked() ? track.right() - 3 - knob : track.left() + 3;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? QColor(Qt::white) : c.textSecondary);
    painter.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
}

// Tagged as a divider so restyleControl, now and on later restyles, paints it the separator
// colour.
QFrame* settingsDivider(QWidget* parent) {
    auto* divider = new QFrame(parent);
    divider->setProperty(CONTROL, QStringLiteral("divider"));
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    restyleControl(divider);
    return divider;
}

QPushButton* settingsButton(const QString& text, const QColor& fill, QWidget* parent) {
    auto* button = new QPushButton(literalMnemonicText(text), parent);
    button->setProperty(BUTTON_FILL, fill);
    button->setProperty(CONTROL, QStringLiteral("button"));
    // Turning off autoDefault keeps the button from becoming the dialog's default and taking Enter
    // when it has focus.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    restyleControl(button);
    return button;
}

QPushButton* settingsOutlinedButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(literalMnemonicText(text), parent);
    button->setProperty(OUTLINED, true);
    button->setProperty(CONTROL, QStringLiteral("button"));
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    restyleControl(button);
    return button;
}

// Rebuilds the sheet from the button's current properties. Call it after changing its fill or
// outlined flag.
void restyleSettingsButton(QPushButton* button) {
    restyleControl(button);
}

// Tagged, wheel-guarded and styled in one place, so every settings drop-down behaves the same.
QComboBox* settingsDropdown(int width, QWidget* parent) {
    auto* combo = new SettingsDropdown(width, parent);
    combo->setProperty(CONTROL, QStringLiteral("dropdown"));
    new WheelOnlyWhenFocused(combo);
    restyleControl(combo);
    return combo;
}

QSlider* settingsSlider(QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setProperty(CONTROL, QStringLiteral("slider"));
    slider->setCursor(Qt::PointingHandCursor);
    // Room for the larger handle of the focus mark.
    slider->setMinimumHeight(22);
    new WheelOnlyWhenFocused(slider);
    restyleControl(slider);
    return slider;
}

// Switches carry no sheet; they read the theme in paintEvent, so a repaint is enough.
void restyleSettingsControls(QWidget* root) {
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (widget->property(CONTROL).isValid()) {
            restyleControl(widget);
        }
    }
    for (auto* switcher : root->findChildren<SettingsSwitch*>()) {
        switcher->update();
    }
}

// Installs the layout on the section itself, so each section should call this only once.
QVBoxLayout* sectionColumn(QWidget* section) {
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 4, 8);
    column->setSpacing(16);
    return column;
}

// A word-wrapped message beside an icon glyph on a rounded box tinted with the given tone.
QWidget* settingsMessageBox(const QString& icon, const QString& text, const QColor& tone,
                            QWidget* parent) {
    class MessageBox : public QWidget {
      public:
        MessageBox(QColor tone, QWidget* parent) : QWidget(parent), tone_(tone) {}

      protected:
        // The fill is the tone at alpha 28 and the 1px edge the tone at alpha 90, inset half a
        // pixel so the edge is crisp.
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QColor fill = tone_;
            fill.setAlpha(28);
            QColor edge = tone_;
            edge.setAlpha(90);
            painter.setPen(edge);
            painter.setBrush(fill);
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        }

      private:
        QColor tone_;
    };
    auto* box = new MessageBox(tone, parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);
    // The icon name is drawn as a glyph by the icon font and top-aligned, so it stays beside the
    // first line when the text wraps.
    auto* glyph = new QLabel(icon, box);
    glyph->setFont(materialIconFont(18));
    QPalette palette = glyph->palette();
    palette.setColor(QPalette::WindowText, tone);
    glyph->setPalette(palette);
    layout->addWidget(glyph, 0, Qt::AlignTop);
    auto* message = plainLabel(text, SettingsText::body, box);
    message->setWordWrap(true);
    layout->addWidget(message, 1);
    return box;
}

}  // namespace quovex::app
