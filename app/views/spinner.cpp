#include "app/views/spinner.h"

#include <QPainter>

#include "app/theme/quovex_theme.h"

namespace quovex::app {

Spinner::Spinner(int size, QWidget* parent, QColor color) : QWidget(parent), color_(color) {
    setFixedSize(size, size);
    turn_.setStartValue(0);
    turn_.setEndValue(360);
    turn_.setDuration(1000);
    turn_.setLoopCount(-1);
    connect(&turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    turn_.start();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color_.isValid() ? color_ : QuovexTheme::of(this).textSubtle, 2));
    const int start = -turn_.currentValue().toInt() * 16;
    painter.drawArc(QRectF(rect()).adjusted(1, 1, -1, -1), start, 270 * 16);
}

}  // namespace quovex::app
