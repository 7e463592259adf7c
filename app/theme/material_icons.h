#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace quovex::app {

// The Material Icons font at `logicalPx` (icons are not text: no text scale).
QFont materialIconFont(double logicalPx);

// Draws the icon named `name` ("play_arrow", "filter_alt_off") centred in
// `box`, `logicalPx` high, in `color`.
void drawMaterialIcon(QPainter& painter, const QRectF& box, const QString& name,
                      const QColor& color, double logicalPx);

}  // namespace quovex::app
