#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>

#include "app/views/common/plain_text_views.h"

class QComboBox;
class QLabel;
class QPainter;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace quovex::platform {
class Clock;
}

namespace quovex::app {

// The text roles of the settings dialog; each gets its font and colour from
// styleSettingsText, again at every theme or text-size change.
enum class SettingsText {
    cardTitle,
    rowTitle,
    subtitle,
    body,
    value,
    sectionTitle,
    link,
};

// Marks `widget` with a text role and styles it now.
void setSettingsText(QWidget* widget, SettingsText role);
// Restyles every marked widget below `root` for the theme and text size in effect.
void styleSettingsText(QWidget* root);

// A label for outside or user text in a card: plain, elided at the right end
// when it does not fit, the whole text as its tooltip then.
ElidedLabel* cardText(const QString& text, QWidget* parent);

// A titled, bordered card: the title, an optional muted subtitle, a divider,
// then the rows added to it.
class SettingsCard : public QFrame {
    Q_OBJECT
  public:
    explicit SettingsCard(const QString& title, QWidget* parent = nullptr);
    void setSubtitle(const QString& subtitle);
    QString subtitle() const;
    // Adds a row; rows after the first get a divider above them, which hides
    // with its row.
    void addRow(QWidget* row);
    // Adds a widget without divider.
    void addWidget(QWidget* widget);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QLabel* subtitle_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    int rowCount_ = 0;
};

// A preference row: its title and subtitle take the free width, the control
// stands at the right end.
class SettingRow : public QWidget {
    Q_OBJECT
  public:
    SettingRow(const QString& title, const QString& subtitle, QWidget* trailing,
               QWidget* parent = nullptr);
    void setSubtitle(const QString& subtitle);
    QString subtitle() const;
    QString title() const;
    QWidget* trailing() const { return trailing_; }

  private:
    QLabel* title_;
    QLabel* subtitle_;
    QWidget* trailing_;
};

// A read-only label and value. A copyable one copies its value on a click and
// says "<label> copied".
class InfoRow : public QWidget {
    Q_OBJECT
  public:
    InfoRow(const QString& label, bool copyable, QWidget* parent = nullptr);
    void setValue(const QString& value);
    QString value() const;
    QString label() const { return label_; }
    bool isCopyable() const { return copyable_; }
    // Clock of the "copied" message (tests).
    void setClock(platform::Clock* clock) { clock_ = clock; }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void copy();

    QString label_;
    bool copyable_;
    ElidedLabel* value_;
    platform::Clock* clock_ = nullptr;
};

// The on/off switch of the rows, in the accent colour when on. Toggled by the
// user through `clicked(bool)`.
class SettingsSwitch : public QAbstractButton {
    Q_OBJECT
  public:
    explicit SettingsSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// The focus mark of the dialog's controls: a ring along `box`, in the primary
// text colour so that it shows on the card, the rail and the accent alike.
QColor settingsFocusColor(const QWidget* widget);
void paintSettingsFocusMark(QPainter& painter, const QRectF& box, double radius,
                            const QWidget* widget);

// Makes a painted control a tab stop that runs `action` on Space, Enter or
// Return, and repaints it when its focus comes or goes.
void activateByKeys(QWidget* widget, std::function<void()> action);

// A thin line between rows.
QFrame* settingsDivider(QWidget* parent);

// Buttons of the sections: filled in `fill` with white text, or outlined.
QPushButton* settingsButton(const QString& text, const QColor& fill, QWidget* parent);
QPushButton* settingsOutlinedButton(const QString& text, QWidget* parent);
// Restyles `button` for the theme in effect (settingsButton does it once).
void restyleSettingsButton(QPushButton* button);
// A themed drop-down of the rows, `width` wide or as wide as its longest choice needs.
QComboBox* settingsDropdown(int width, QWidget* parent);
// A horizontal slider in the accent colour.
QSlider* settingsSlider(QWidget* parent);
// Restyles every control made above below `root`.
void restyleSettingsControls(QWidget* root);

// A column of cards 16 pixels apart, the body of a section.
QVBoxLayout* sectionColumn(QWidget* section);

// The box of an icon and a message on a tint of `tone` (the information boxes).
QWidget* settingsMessageBox(const QString& icon, const QString& text, const QColor& tone,
                            QWidget* parent);

}  // namespace quovex::app
