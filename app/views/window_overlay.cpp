/*
 * Shows modal layers over a top-level window. Each WindowOverlay is a child of the window that
 * covers it, takes ownership of its content, and fills or centres that content. Every overlay is
 * recorded in a process-wide list. InputGate, an application event filter, drops input aimed at
 * widgets of that window outside the top layer and pulls stray focus back. Closing completes the
 * overlay's completer with a value or none, returns focus, emits closed and deletes the overlay
 * later. A closing window dismisses its layers.
 */
#include "app/views/window_overlay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace quovex::app {

namespace {

// Marks a window that is closing, so that show refuses new layers on it.
const char* const CLOSING_PROPERTY = "quovexWindowClosing";

// Every layer alive, oldest first: the last open one of a window is its top.
QList<WindowOverlay*>& layers() {
    // Overlays add themselves on construction and remove themselves on destruction, so closed
    // layers stay here until deleteLater runs.
    static QList<WindowOverlay*> all;
    return all;
}

// Only these input types are gated; paint, resize and focus events always pass.
bool isInputEvent(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::NativeGesture:
        case QEvent::Gesture:
            return true;
        default:
            return false;
    }
}

// The container must be non-null; a null widget gives false.
bool isInside(const QWidget* widget, const QWidget* container) {
    return widget == container || container->isAncestorOf(widget);
}

// Keeps input away from everything in a window below its top layer, whoever
// sends it (the window system, a test, a widget forwarding keys).
class InputGate : public QObject {
  public:
    // Created on the first overlay as a child of qApp and installed as an application-wide filter.
    static InputGate& instance() {
        static InputGate* gate = [] {
            auto* created = new InputGate(qApp);
            qApp->installEventFilter(created);
            QObject::connect(qApp, &QApplication::focusChanged, created,
                             [created](QWidget*, QWidget* now) { created->onFocusChanged(now); });
            return created;
        }();
        return *gate;
    }

  protected:
    // Returning true swallows the event. Widgets in a window with no open layer, and widgets
    // inside the top layer, get their input as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (layers().isEmpty() || !watched->isWidgetType() || !isInputEvent(event->type())) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        WindowOverlay* top = WindowOverlay::topOver(widget);
        return top && !isInside(widget, top);
    }

  private:
    using QObject::QObject;

    // When focus lands under the top layer, it is moved back to that layer on the next event-loop
    // turn. The QPointer and isClosed checks skip a layer that is gone or closing by then.
    void onFocusChanged(QWidget* now) {
        if (!now) {
            return;
        }
        WindowOverlay* top = WindowOverlay::topOver(now);
        if (top && !isInside(now, top)) {
            QPointer<WindowOverlay> guard(top);
            QTimer::singleShot(0, top, [guard] {
                if (guard && !guard->isClosed()) {
                    guard->setFocus(Qt::OtherFocusReason);
                }
            });
        }
    }
};

}  // namespace

// The overlay joins the layers list before it is shown, so the gate already counts it as the top.
// The earlier focus is kept only when it lies in the same window.
WindowOverlay::WindowOverlay(QWidget* window, QWidget* content, Options options)
    : QWidget(window), options_(std::move(options)), content_(content) {
    setObjectName(QStringLiteral("windowOverlay"));
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    // Mouse events this overlay leaves unhandled do not reach the window beneath.
    setAttribute(Qt::WA_NoMousePropagation);
    InputGate::instance();
    layers().append(this);
    focusBefore_ = QApplication::focusWidget();
    if (focusBefore_ && focusBefore_->window() != window) {
        focusBefore_ = nullptr;
    }
    content->setParent(this);
    // Watches the window's resizes and its close.
    window->installEventFilter(this);
    // Geometry is set before showing, so the first paint already covers the whole window.
    place();
    QWidget::show();
    raise();
    content->show();
    focusContent();
}

// An overlay destroyed without close, for example together with its window, still releases its
// waiters with none.
WindowOverlay::~WindowOverlay() {
    layers().removeAll(this);
    if (!completer_.isCompleted()) {
        closed_ = true;
        completer_.complete(std::nullopt);
    }
}

// A null anchor or a closing window deletes the content and returns null; otherwise the new
// overlay owns the content.
WindowOverlay* WindowOverlay::show(QWidget* anchor, QWidget* content, Options options) {
    QWidget* window = anchor ? anchor->window() : nullptr;
    if (!window || window->property(CLOSING_PROPERTY).toBool()) {
        delete content;
        return nullptr;
    }
    return new WindowOverlay(window, content, std::move(options));
}

// Waits for the overlay's value. If the anchor is destroyed while waiting, the result is none even
// when a value was chosen.
QCoro::Task<std::optional<QVariant>> WindowOverlay::open(QWidget* anchor, QWidget* content,
                                                         Options options) {
    QPointer<QWidget> guard(anchor);
    WindowOverlay* overlay = show(anchor, content, std::move(options));
    if (!overlay) {
        co_return std::nullopt;
    }
    const platform::SharedFuture<std::optional<QVariant>> outcome = overlay->result();
    std::optional<QVariant> value = co_await outcome;
    if (!guard) {
        co_return std::nullopt;
    }
    co_return value;
}

// Walks up the parents to the nearest overlay, whether or not it is closed.
WindowOverlay* WindowOverlay::of(const QWidget* widget) {
    for (const QWidget* at = widget; at; at = at->parentWidget()) {
        if (auto* overlay = qobject_cast<const WindowOverlay*>(at)) {
            return const_cast<WindowOverlay*>(overlay);
        }
    }
    return nullptr;
}

bool WindowOverlay::isOpenOver(const QWidget* widget) {
    return topOver(widget) != nullptr;
}

// Scans newest first for an unclosed layer whose parent is this widget's window. Layers over other
// windows are never returned.
WindowOverlay* WindowOverlay::topOver(const QWidget* widget) {
    if (!widget) {
        return nullptr;
    }
    const QWidget* window = widget->window();
    const QList<WindowOverlay*>& all = layers();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if (!(*it)->closed_ && (*it)->parentWidget() == window) {
            return *it;
        }
    }
    return nullptr;
}

// Includes closed layers still awaiting deletion.
int WindowOverlay::liveCount() {
    return static_cast<int>(layers().size());
}

void WindowOverlay::finish(QVariant value) {
    close(std::move(value));
}

void WindowOverlay::dismiss() {
    close(std::nullopt);
}

// The closed_ flag makes repeat calls no-ops. It is set first, so topOver skips this layer when
// choosing where focus goes.
void WindowOverlay::close(std::optional<QVariant> value) {
    if (closed_) {
        return;
    }
    closed_ = true;
    // Checked before hide, because hiding moves focus away.
    const bool hadFocus = content_ && (isInside(QApplication::focusWidget(), this));
    hide();
    if (parentWidget()) {
        parentWidget()->removeEventFilter(this);
    }
    // Focus goes back to where it was, or to the layer now on top.
    if (hadFocus || !QApplication::focusWidget()) {
        // Focus goes back to the earlier widget if it lies in the new top layer; otherwise the new
        // top layer's content is focused. With no layer left, the earlier widget is focused.
        if (WindowOverlay* below = topOver(parentWidget())) {
            if (focusBefore_ && isInside(focusBefore_, below)) {
                focusBefore_->setFocus(Qt::OtherFocusReason);
            } else {
                below->focusContent();
            }
        } else if (focusBefore_) {
            focusBefore_->setFocus(Qt::OtherFocusReason);
        }
    }
    const bool hasValue = value.has_value();
    // Waiters are completed only after focus has been settled, and closed is emitted afterwards.
    completer_.complete(std::move(value));
    emit closed(hasValue);
    deleteLater();
}

// Sizes the content. The size comes from the options, or else from sizeHint; it is capped to the
// window and raised to the minimum size hint, and the result is centred. Example: window 800×600,
// hint 1000×400, minimum hint 300×200 gives 800×400 at (0, 100).
void WindowOverlay::place() {
    const QWidget* window = parentWidget();
    if (!window) {
        return;
    }
    setGeometry(window->rect());
    if (!content_) {
        return;
    }
    if (options_.placement == Placement::fullWindow) {
        content_->setGeometry(rect());
        return;
    }
    QSize size = options_.size.isValid() ? options_.size : content_->sizeHint();
    size = size.boundedTo(rect().size()).expandedTo(content_->minimumSizeHint().boundedTo(size));
    content_->setGeometry(
        QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

// Focus already inside the content is kept. Otherwise focus goes to the content itself if it can
// take focus, then to the first enabled, visible tab-focusable child, and lastly to the overlay,
// so that keys still reach keyPressEvent.
void WindowOverlay::focusContent() {
    if (!content_) {
        setFocus(Qt::OtherFocusReason);
        return;
    }
    if (QWidget* focus = QApplication::focusWidget(); focus && isInside(focus, content_)) {
        return;
    }
    // The content's own choice first (a focus proxy or a child it focused).
    if (content_->focusPolicy() != Qt::NoFocus || content_->focusProxy()) {
        content_->setFocus(Qt::OtherFocusReason);
        return;
    }
    for (QWidget* child : content_->findChildren<QWidget*>()) {
        if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled() &&
            child->isVisibleTo(content_)) {
            child->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    setFocus(Qt::OtherFocusReason);
}

// Never consumes the window's events; it only reacts to them.
bool WindowOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        switch (event->type()) {
            case QEvent::Resize:
                place();
                break;
            case QEvent::Close:
                // Every layer of a closing window goes with it, waiters get none.
                parentWidget()->setProperty(CLOSING_PROPERTY, true);
                // A close that the window refused leaves it open for layers again.
                QTimer::singleShot(0, parentWidget(), [window = QPointer<QWidget>(parentWidget())] {
                    // Still visible after the close event means the close was refused, so the mark
                    // is cleared.
                    if (window && window->isVisible()) {
                        window->setProperty(CLOSING_PROPERTY, QVariant());
                    }
                });
                dismiss();
                break;
            default:
                break;
        }
    }
    return false;
}

void WindowOverlay::paintEvent(QPaintEvent*) {
    // A fully transparent barrier paints nothing.
    if (options_.barrier.alpha() == 0) {
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), options_.barrier);
}

void WindowOverlay::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // Content geometry and the event position are both in overlay coordinates.
    const bool onContent = content_ && content_->geometry().contains(event->position().toPoint());
    // Only a left press outside the content dismisses, and only when the options allow it.
    if (!onContent && options_.closeOnBarrierPress && event->button() == Qt::LeftButton) {
        dismiss();
    }
}

void WindowOverlay::keyPressEvent(QKeyEvent* event) {
    // Nothing pressed inside a layer travels on to the window.
    event->accept();
    // Only Escape with no modifiers dismisses.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        options_.closeOnEscape) {
        dismiss();
    }
}

bool WindowOverlay::focusNextPrevChild(bool next) {
    // Tab cycles inside the layer.
    QList<QWidget*> chain;
    // The chain holds focusable, enabled, visible descendants without a focus proxy, in
    // focus-chain order.
    for (QWidget* at = nextInFocusChain(); at && at != this; at = at->nextInFocusChain()) {
        if (isAncestorOf(at) && (at->focusPolicy() & Qt::TabFocus) && at->isEnabled() &&
            at->isVisibleTo(this) && !at->focusProxy()) {
            chain.append(at);
        }
    }
    if (chain.isEmpty()) {
        // An empty chain still returns true, so focus never leaves the layer.
        return true;
    }
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    const qsizetype count = chain.size();
    // Wraps around the chain. With 3 entries, next from index 2 gives 0 and previous from 0 gives
    // (0 + 2) % 3 = 2. Focus outside the chain goes to the first or last entry.
    const qsizetype target =
        at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    chain[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

}  // namespace quovex::app
