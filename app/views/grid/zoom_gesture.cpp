#include "app/views/grid/zoom_gesture.h"

#include <QApplication>
#include <QWheelEvent>

#include "app/views/common/single_child.h"

namespace quovex::app {

namespace {
// A line of wheel scrolling in logical pixels; a notch scrolls the platform's
// number of lines.
constexpr double PIXELS_PER_LINE = 20.0;
constexpr double ANGLE_PER_NOTCH = 120.0;
}  // namespace

ZoomGestureHandler::ZoomGestureHandler(QWidget* child, std::function<void(double)> onZoom,
                                       double sensitivity, QWidget* parent)
    : QWidget(parent), child_(child), onZoom_(std::move(onZoom)), sensitivity_(sensitivity) {
    setSingleChild(this, child);
    // Scroll views take the wheel before it would reach this widget, so the
    // handler watches wheel events on their way to any widget inside it.
    qApp->installEventFilter(this);
}

ZoomGestureHandler::~ZoomGestureHandler() {
    qApp->removeEventFilter(this);
}

double ZoomGestureHandler::scrollDeltaY(const QWheelEvent& event) {
    // Some platforms turn Alt + wheel into a horizontal scroll.
    const auto vertical = [](QPoint delta) { return delta.y() != 0 ? delta.y() : delta.x(); };
    if (!event.pixelDelta().isNull()) {
        return -vertical(event.pixelDelta());
    }
    return -vertical(event.angleDelta()) / ANGLE_PER_NOTCH * QApplication::wheelScrollLines() *
           PIXELS_PER_LINE;
}

bool ZoomGestureHandler::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || !watched->isWidgetType()) {
        return false;
    }
    auto* target = static_cast<QWidget*>(watched);
    if (target != this && !isAncestorOf(target)) {
        return false;
    }
    const auto* wheel = static_cast<const QWheelEvent*>(event);
    // An event nobody accepted travels on to the parents of its receiver: the
    // same scroll arrives again and counts once.
    const bool propagated = last_.receiver && last_.receiver != watched &&
                            target->isAncestorOf(static_cast<QWidget*>(last_.receiver.data())) &&
                            last_.timestamp == wheel->timestamp() &&
                            last_.angleDelta == wheel->angleDelta() &&
                            last_.pixelDelta == wheel->pixelDelta();
    last_ = {watched, wheel->timestamp(), wheel->angleDelta(), wheel->pixelDelta()};
    if (propagated || !(wheel->modifiers() & Qt::AltModifier)) {
        return false;
    }
    const double dy = scrollDeltaY(*wheel);
    if (dy != 0) {
        onZoom_(-dy * sensitivity_);
    }
    return false;
}

}  // namespace quovex::app
