/*
 * Shows one short-lived message box at the bottom centre of a window. showFloatingMessage deletes
 * the previous message, which a static guarded pointer holds. It then creates a FloatingMessage as
 * a child of the target's window and starts a clock timer that hides and deletes it. The message
 * watches its window's events so it can re-place and raise itself, and it sizes itself to its
 * wrapped text.
 */
#include "app/views/common/floating_message.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include "app/theme/quovex_theme.h"
#include "app/theme/text_scale.h"

namespace quovex::app {

namespace {

constexpr int MARGIN = 16;
constexpr int PADDING_H = 16;
constexpr int PADDING_V = 14;
constexpr int RADIUS = 4;
constexpr int MAX_WIDTH = 640;
constexpr double TEXT_PX = 14;

class FloatingMessage : public QWidget {
  public:
    FloatingMessage(QWidget* window, QString text, std::optional<QColor> background)
        : QWidget(window), text_(std::move(text)), background_(background) {
        setObjectName(QStringLiteral("floatingMessage"));
        setAttribute(Qt::WA_TranslucentBackground);
        // The filter lets window resizes and new children reach eventFilter.
        window->installEventFilter(this);
        place();
        show();
        raise();
    }

    const QString& text() const { return text_; }
    void expireAfter(std::chrono::milliseconds duration, platform::Clock& clock) {
        // Hides at once, then deletes from the event loop.
        timer_ = clock.singleShot(duration, [this] {
            hide();
            deleteLater();
        });
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() &&
            (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
            place();
            raise();
        }
        // Returning false lets the window still handle every event.
        return false;
    }

    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange) {
            place();
        }
        QWidget::changeEvent(event);
    }

    void paintEvent(QPaintEvent*) override {
        const QuovexColors& colors = QuovexTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // The half-pixel inset keeps the one-pixel antialiased border inside the widget.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), RADIUS, RADIUS);
        // With no background given, the fill is the themed menu colour with a border. With a
        // status colour, there is no border and the text is white.
        painter.fillPath(box, background_.value_or(colors.menuBackground));
        if (!background_) {
            painter.setPen(colors.border);
            painter.drawPath(box);
        }
        painter.setPen(background_ ? argb(0xFFFFFFFF) : colors.textPrimary);
        painter.setFont(scaledFont(TEXT_PX));
        painter.drawText(rect().adjusted(PADDING_H, PADDING_V, -PADDING_H, -PADDING_V),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, text_);
    }

  private:
    void place() {
        const QWidget* window = parentWidget();
        const QFontMetrics metrics(scaledFont(TEXT_PX));
        // The space is the window width less 16 pixels on each side, at most 640 and never
        // negative. A window 500 wide gives 468, which leaves 436 for the text.
        const int available = std::max(0, std::min(MAX_WIDTH, window->width() - 2 * MARGIN));
        const int textWidth = std::max(0, available - 2 * PADDING_H);
        const QRect textBox =
            metrics.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, text_);
        // The box shrinks to short text; text 200 wide gives a box 232 wide.
        const int width = std::min(available, textBox.width() + 2 * PADDING_H);
        const int height = textBox.height() + 2 * PADDING_V;
        // Centred across the window, with its bottom edge 16 pixels above the window's bottom.
        setGeometry((window->width() - width) / 2, window->height() - MARGIN - height, width,
                    height);
        update();
    }

    QString text_;
    std::optional<QColor> background_;
    platform::Timer timer_;
};

// This static is shared by all windows, so only one message exists at a time. The QPointer turns
// null once the message is deleted by its timer or with its window.
QPointer<FloatingMessage>& current() {
    static QPointer<FloatingMessage> message;
    return message;
}

}  // namespace

void showFloatingMessage(QWidget* widget, const QString& text, std::chrono::milliseconds duration,
                         std::optional<QColor> background, platform::Clock& clock) {
    if (!widget) {
        return;
    }
    // The previous message is deleted before the new one, even when it is shown over another
    // window.
    if (current()) {
        delete current().data();
    }
    // It is parented to the top-level window, so it is deleted along with that window.
    auto* message = new FloatingMessage(widget->window(), text, background);
    message->expireAfter(duration, clock);
    current() = message;
}

std::optional<QString> floatingMessageText(const QWidget* widget) {
    const FloatingMessage* message = current();
    // No text is returned when there is no message, when it is hidden, when the widget is null, or
    // when the message belongs to another window.
    if (!message || message->isHidden() || !widget || message->parentWidget() != widget->window()) {
        return std::nullopt;
    }
    return message->text();
}

}  // namespace quovex::app
