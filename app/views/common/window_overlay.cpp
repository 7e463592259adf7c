#include "app/views/common/window_overlay.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QTimer>

#include <algorithm>

namespace quovex::app {

namespace {

const char* const CLOSING_PROPERTY = "quovexWindowClosing";

// Every layer alive, oldest first: the last open one of a window is its top.
QList<WindowOverlay*>& layers() {
    static QList<WindowOverlay*> all;
    return all;
}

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

bool isInside(const QWidget* widget, const QWidget* container) {
    return widget && (widget == container || container->isAncestorOf(widget));
}

// The widget a shortcut or action belongs to: the window's shortcuts are
// objects beside the widgets, delivered to without passing any of them.
QWidget* ownerOf(QObject* object) {
    for (QObject* at = object; at; at = at->parent()) {
        if (at->isWidgetType()) {
            return static_cast<QWidget*>(at);
        }
    }
    return nullptr;
}

// Whether `window` is closing or was closed: it takes no new layer.
bool isClosing(const QWidget* window) {
    return window->property(CLOSING_PROPERTY).toBool() ||
           (window->testAttribute(Qt::WA_WState_ExplicitShowHide) && window->isHidden());
}

// Keeps input away from everything in a window below its top layer, whoever
// sends it (the window system, a test, a widget forwarding keys).
class InputGate : public QObject {
  public:
    static InputGate& instance() {
        static InputGate* gate = [] {
            auto* created = new InputGate(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(created);
            return created;
        }();
        return *gate;
    }

    // Once a layer exists (the application is fully made by then).
    void watchFocus() {
        if (!watchingFocus_) {
            watchingFocus_ = true;
            connect(qApp, &QApplication::focusChanged, this,
                    [this](QWidget*, QWidget* now) { onFocusChanged(now); });
        }
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close && watched->isWidgetType()) {
            noteClosing(static_cast<QWidget*>(watched));
            return false;
        }
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            watched->setProperty(CLOSING_PROPERTY, QVariant());
            return false;
        }
        if (layers().isEmpty() || !isInputEvent(event->type())) {
            return false;
        }
        QWidget* widget = watched->isWidgetType()             ? static_cast<QWidget*>(watched)
                          : event->type() == QEvent::Shortcut ? ownerOf(watched)
                                                              : nullptr;
        if (!widget) {
            return false;
        }
        WindowOverlay* top = WindowOverlay::topOver(widget);
        return top && !isInside(widget, top);
    }

  private:
    using QObject::QObject;

    // A window about to close takes no new layer, even from the handlers of
    // its own close; a close it refused leaves it open for layers again.
    static void noteClosing(QWidget* window) {
        if (!window->isWindow()) {
            return;
        }
        window->setProperty(CLOSING_PROPERTY, true);
        QTimer::singleShot(0, window, [window] {
            if (window->isVisible()) {
                window->setProperty(CLOSING_PROPERTY, QVariant());
            }
        });
    }

    bool watchingFocus_ = false;

    void onFocusChanged(QWidget* now) {
        if (!now) {
            return;
        }
        WindowOverlay* top = WindowOverlay::topOver(now);
        if (top && !isInside(now, top)) {
            // On the next turn, once whoever moved it is done: a layer that
            // just closed may hand it on itself.
            QTimer::singleShot(0, top, [window = QPointer<QWidget>(top->parentWidget())] {
                WindowOverlay* current = WindowOverlay::topOver(window);
                if (current && !isInside(QApplication::focusWidget(), current)) {
                    current->focusContent();
                }
            });
        }
    }
};

}  // namespace

// The gate watches every close from the start, before any layer exists.
static void installInputGate() {
    InputGate::instance();
}
Q_COREAPP_STARTUP_FUNCTION(installInputGate)

WindowOverlay::WindowOverlay(QWidget* window, QWidget* content, Options options)
    : QWidget(window), options_(std::move(options)), content_(content) {
    setObjectName(QStringLiteral("windowOverlay"));
    // Focus is given to the layer only by itself: a press on the barrier
    // leaves it in the content.
    setFocusPolicy(Qt::NoFocus);
    setAcceptDrops(true);
    setAttribute(Qt::WA_NoMousePropagation);
    InputGate::instance().watchFocus();
    layers().append(this);
    focusBefore_ = QApplication::focusWidget();
    if (focusBefore_ && focusBefore_->window() != window) {
        focusBefore_ = nullptr;
    }
    content->setParent(this);
    content->installEventFilter(this);
    window->installEventFilter(this);
    place();
    QWidget::show();
    raise();
    content->show();
    focusContent();
}

WindowOverlay::~WindowOverlay() {
    layers().removeAll(this);
    if (!completer_.isCompleted()) {
        closed_ = true;
        completer_.complete(std::nullopt);
    }
}

WindowOverlay* WindowOverlay::show(QWidget* anchor, QWidget* content, Options options) {
    QWidget* window = anchor ? anchor->window() : nullptr;
    if (!content) {
        return nullptr;
    }
    if (!window || isClosing(window)) {
        delete content;
        return nullptr;
    }
    return new WindowOverlay(window, content, std::move(options));
}

QCoro::Task<std::optional<QVariant>> WindowOverlay::open(QWidget* anchor, QWidget* content,
                                                         Options options) {
    QPointer<QWidget> guard(anchor);
    WindowOverlay* overlay = show(anchor, content, std::move(options));
    if (!overlay) {
        co_return std::nullopt;
    }
    // Nobody would receive the answer of an opener that is gone: the layer
    // goes too (on the next turn, so a window tearing down its children
    // deletes it itself).
    if (anchor != overlay->parentWidget()) {
        QObject::connect(anchor, &QObject::destroyed, overlay, [overlay] {
            QMetaObject::invokeMethod(overlay, &WindowOverlay::dismiss, Qt::QueuedConnection);
        });
    }
    const platform::SharedFuture<std::optional<QVariant>> outcome = overlay->result();
    std::optional<QVariant> value = co_await outcome;
    if (!guard) {
        co_return std::nullopt;
    }
    co_return value;
}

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

int WindowOverlay::liveCount() {
    return static_cast<int>(layers().size());
}

void WindowOverlay::finish(QVariant value) {
    close(std::move(value));
}

void WindowOverlay::dismiss() {
    close(std::nullopt);
}

void WindowOverlay::close(std::optional<QVariant> value) {
    if (closed_) {
        return;
    }
    closed_ = true;
    const bool hadFocus = content_ && (isInside(QApplication::focusWidget(), this));
    hide();
    if (parentWidget()) {
        parentWidget()->removeEventFilter(this);
    }
    // Focus goes back to where it was, or to the layer now on top.
    if (hadFocus || !QApplication::focusWidget()) {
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
    completer_.complete(std::move(value));
    emit closed(hasValue);
    deleteLater();
}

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
    QSize size = options_.size;
    if (!size.isValid() && content_->sizeHint().isValid()) {
        size = content_->sizeHint().expandedTo(content_->minimumSizeHint());
        if (content_->hasHeightForWidth()) {
            size.setHeight(std::max(content_->heightForWidth(size.width()),
                                    content_->minimumSizeHint().height()));
        }
    }
    if (!size.isValid()) {
        // Content without a layout keeps the size it was given.
        size = content_->size();
    }
    size = size.boundedTo(rect().size());
    content_->setGeometry(
        QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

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

bool WindowOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        switch (event->type()) {
            case QEvent::Resize:
                place();
                break;
            case QEvent::Close:
                // Every layer of a closing window goes with it, waiters get none.
                dismiss();
                break;
            default:
                break;
        }
    } else if (watched == content_ && event->type() == QEvent::LayoutRequest && !closed_) {
        // The content grew or shrank (an error line, a longer text).
        QMetaObject::invokeMethod(this, &WindowOverlay::place, Qt::QueuedConnection);
    }
    return false;
}

void WindowOverlay::paintEvent(QPaintEvent*) {
    if (options_.barrier.alpha() == 0) {
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), options_.barrier);
}

void WindowOverlay::mousePressEvent(QMouseEvent* event) {
    event->accept();
    const bool onContent = content_ && content_->geometry().contains(event->position().toPoint());
    if (!onContent && options_.closeOnBarrierPress && event->button() == Qt::LeftButton) {
        dismiss();
    }
}

void WindowOverlay::keyPressEvent(QKeyEvent* event) {
    // Nothing pressed inside a layer travels on to the window.
    event->accept();
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        options_.closeOnEscape) {
        dismiss();
    }
}

bool WindowOverlay::focusNextPrevChild(bool next) {
    // Tab cycles inside the layer.
    QList<QWidget*> chain;
    for (QWidget* at = nextInFocusChain(); at && at != this; at = at->nextInFocusChain()) {
        if (isAncestorOf(at) && (at->focusPolicy() & Qt::TabFocus) && at->isEnabled() &&
            at->isVisibleTo(this) && !at->focusProxy()) {
            chain.append(at);
        }
    }
    if (chain.isEmpty()) {
        return true;
    }
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    const qsizetype count = chain.size();
    const qsizetype target =
        at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    chain[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

}  // namespace quovex::app
