/*
 * A fixed 32 × 32 widget that draws a 24-pixel accent arc about its centre. The arc is rotated by
 * a one-second 0–360 looping animation. The animation repaints on each value and runs only from
 * showEvent to hideEvent.
 */
#include "app/views/spinner_widget.h"

#include <QPainter>

#include "app/theme/quovex_colors.h"
#include "app/views/clip_painting.h"

namespace quovex::app {

SpinnerWidget::SpinnerWidget(QWidget* parent) : QWidget(parent) {
    setFixedSize(32, 32);
    turn_.setStartValue(0.0);
    turn_.setEndValue(360.0);
    turn_.setDuration(1000);
    turn_.setLoopCount(-1);
    connect(&turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void SpinnerWidget::showEvent(QShowEvent*) {
    turn_.start();
}

void SpinnerWidget::hideEvent(QHideEvent*) {
    turn_.stop();
}

void SpinnerWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Rotation happens about the centre, so the arc is drawn at the origin, for example (16, 16)
    // for this size.
    painter.translate(QRectF(rect()).center());
    painter.rotate(turn_.currentValue().toDouble());
    paintSpinner(painter, QPointF(0, 0), 24, std::nullopt, brand::accent);
}

}  // namespace quovex::app
