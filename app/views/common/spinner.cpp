/*
 * Draws a progress ring, or an open arc when the fraction is unknown, through paintSpinner.
 * Spinner turns that arc with a looping one-second animation from 0 to 360 degrees, and each of
 * its steps repaints. Before the arc is drawn at the origin, the painter is moved to the widget's
 * centre and rotated by the current angle.
 */
#include "app/views/common/spinner.h"

#include <QPainter>

#include "app/theme/quovex_colors.h"
#include "app/theme/quovex_theme.h"

namespace quovex::app {

Spinner::Spinner(int size, QWidget* parent, QColor color)
    : QWidget(parent), color_(color), diameter_(size - 2) {
    setFixedSize(size, size);
    turn_.setStartValue(0.0);
    turn_.setEndValue(360.0);
    turn_.setDuration(1000);
    // A loop count of -1 repeats until hideEvent stops it.
    turn_.setLoopCount(-1);
    connect(&turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

Spinner* Spinner::forContent(QWidget* parent) {
    // A 24-pixel arc with a 2.4 line, centred in a 32 square.
    auto* spinner = new Spinner(32, parent, brand::accent);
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

void paintSpinner(QPainter& painter, const QPointF& centre, double diameter,
                  std::optional<double> fraction, const QColor& color, double stroke) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (stroke <= 0) {
        // A stroke of zero or less scales with the diameter but has a floor, e.g. a diameter of 30
        // gives 3 and a diameter of 10 gives 1.5.
        stroke = std::max(1.5, diameter / 10);
    }
    const QRectF ring(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter);
    if (fraction) {
        QColor track = color;
        track.setAlphaF(color.alphaF() * 0.25);
        painter.setPen(QPen(track, stroke));
        painter.drawEllipse(ring);
        painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree from twelve o'clock, and a negative span runs
        // clockwise, so a fraction of 0.5 fills the right half.
        painter.drawArc(ring, 90 * 16, -int(std::lround(*fraction * 360 * 16)));
    } else {
        painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
        // Three quarters of a circle, left open so the turning is visible.
        painter.drawArc(ring, 90 * 16, -270 * 16);
    }
    painter.restore();
}

}  // namespace quovex::app
