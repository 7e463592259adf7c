/*
 * A square widget draws a 270° arc whose start angle follows a looping 0..360 animation; each new
 * animation value triggers a repaint.
 */
#include "app/views/busy_spinner.h"

#include <QPainter>

namespace quovex::app {

BusySpinner::BusySpinner(int size, QColor color, QWidget* parent) : QWidget(parent), color_(color) {
    setFixedSize(size, size);
    turn_.setStartValue(0);
    turn_.setEndValue(360);
    turn_.setDuration(1000);
    turn_.setLoopCount(-1);
    connect(&turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void BusySpinner::setColor(QColor color) {
    color_ = color;
    update();
}

void BusySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color_, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt angles are in sixteenths of a degree and grow counter-clockwise, so the negated value
    // turns the arc clockwise once a second.
    const int start = -turn_.currentValue().toInt() * 16;
    // Inset by 1.5 px so the 2 px round-capped pen stays inside the widget.
    painter.drawArc(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), start, 270 * 16);
}

// Turning only while seen keeps hidden spinners from waking the event loop.
void BusySpinner::showEvent(QShowEvent*) {
    turn_.start();
}

void BusySpinner::hideEvent(QHideEvent*) {
    turn_.stop();
}

}  // namespace quovex::app
