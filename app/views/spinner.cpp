/*
 * Paints an arc that turns in place. A looping animation runs from 0 to 360 degrees every 1000 ms
 * and asks for a repaint on each new value. Each paint moves the origin to the widget's centre,
 * rotates by the current angle and draws through paintSpinner. The animation runs only between
 * showEvent and hideEvent.
 */
#include "app/views/spinner.h"

#include <QPainter>

#include "app/theme/quovex_colors.h"
#include "app/theme/quovex_theme.h"
#include "app/views/clip_painting.h"

namespace quovex::app {

Spinner::Spinner(int size, QWidget* parent, QColor color)
    : QWidget(parent), color_(color), diameter_(size - 2) {
    setFixedSize(size, size);
    turn_.setStartValue(0.0);
    turn_.setEndValue(360.0);
    turn_.setDuration(1000);
    // A loop count of -1 repeats the animation without end until hideEvent stops it.
    turn_.setLoopCount(-1);
    connect(&turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

Spinner* Spinner::forContent(QWidget* parent) {
    auto* spinner = new Spinner(32, parent, brand::accent);
    // A 24-pixel arc centred in the 32-pixel box.
    spinner->setArc(24, 2.4);
    return spinner;
}

void Spinner::setColor(QColor color) {
    color_ = color;
    update();
}

void Spinner::setArc(double diameter, double stroke) {
    diameter_ = diameter;
    stroke_ = stroke;
    update();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.translate(QRectF(rect()).center());
    painter.rotate(turn_.currentValue().toDouble());
    // An invalid colour, such as the default QColor{}, falls back to the theme's textSubtle.
    paintSpinner(painter, QPointF(0, 0), diameter_, std::nullopt,
                 color_.isValid() ? color_ : QuovexTheme::of(this).textSubtle, stroke_);
}

// Turning only while seen keeps hidden spinners from waking the event loop.
void Spinner::showEvent(QShowEvent*) {
    turn_.start();
}

void Spinner::hideEvent(QHideEvent*) {
    turn_.stop();
}

}  // namespace quovex::app
