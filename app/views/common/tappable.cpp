/*
 * Runs the tap callback on a left release inside the widget, and asks for a new layout when the
 * font changes.
 */
#include "app/views/common/tappable.h"

#include <QMouseEvent>

namespace quovex::app {

void Tappable::mouseReleaseEvent(QMouseEvent* event) {
    // A release off the widget, such as after dragging away, does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onTap_) {
        onTap_();
    }
}

void Tappable::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

}  // namespace quovex::app
