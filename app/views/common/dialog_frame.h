#pragma once

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/views/common/window_overlay.h"

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace quovex::app {

// `&` shown as itself in a button, menu entry or check box text, never as a
// mnemonic marker.
QString literalMnemonicText(const QString& text);

// The themed dialog box: a title row with a close button, the body, and a
// row of buttons at the bottom right. No button is default or auto-default;
// Enter runs only what `setEnterAction` binds (or clicks the button that has
// the focus). Opened with `showDialog`, it lives in a WindowOverlay and
// closes it through `finish` and `dismiss`.
class DialogFrame : public QWidget {
    Q_OBJECT
  public:
    enum class ButtonRole {
        // A text button in the accent colour (the usual "Cancel").
        text,
        // A text button in red.
        destructiveText,
        // A filled accent button.
        primary,
        // A filled red button.
        destructive,
    };

    explicit DialogFrame(const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    void setCloseButtonVisible(bool visible);
    // A picture before the title (a logo); the frame owns it.
    void setTitleIcon(QWidget* icon);
    // Hides the title and the close button, for a body that draws its own.
    void setTitleRowVisible(bool visible);

    // The body between the title row and the buttons; the frame owns it.
    void setBody(QWidget* body);
    QWidget* body() const { return body_; }

    // Adds a button to the row, after those already there. `text` is shown
    // literally.
    QPushButton* addButton(const QString& text, ButtonRole role = ButtonRole::text);
    // A button that closes the dialog with `value`.
    QPushButton* addResultButton(const QString& text, QVariant value,
                                 ButtonRole role = ButtonRole::text);
    // Restyles `button` for `role` (a button whose look follows a state).
    void setButtonRole(QPushButton* button, ButtonRole role);

    // What Enter and Return do when no button has the focus; nothing when unset.
    void setEnterAction(std::function<void()> action);

    // Closes the overlay holding this frame with `value`, or with none.
    void finish(QVariant value);
    void dismiss();

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void restyle();

    QLabel* title_ = nullptr;
    QHBoxLayout* titleRow_ = nullptr;
    QToolButton* close_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    QWidget* body_ = nullptr;
    std::function<void()> enterAction_;
};

struct DialogOptions {
    // Empty: the frame's size hint.
    QSize size;
    bool closeOnEscape = true;
    bool closeOnBarrierPress = true;
};

// Opens `frame` centred over the window of `anchor` on the standard barrier
// and waits for its value: none for Escape, a press outside, the close
// button, or `anchor` going away.
QCoro::Task<std::optional<QVariant>> showDialog(QWidget* anchor, DialogFrame* frame,
                                                DialogOptions options);
template <class T>
QCoro::Task<std::optional<T>> showDialogFor(QWidget* anchor, DialogFrame* frame,
                                            DialogOptions options) {
    const std::optional<QVariant> value = co_await showDialog(anchor, frame, std::move(options));
    if (!value || !value->canConvert<T>()) {
        co_return std::nullopt;
    }
    co_return value->value<T>();
}
// The same without waiting: the overlay, or nullptr when it could not open.
WindowOverlay* showDialogNow(QWidget* anchor, DialogFrame* frame, DialogOptions options);

// The barrier colour of dialogs.
QColor dialogBarrierColor();

}  // namespace quovex::app
