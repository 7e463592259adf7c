/*
 * Builds the icon font and draws a named icon in it; drawing saves and restores the painter, so
 * the caller's font and pen are unchanged afterwards.
 */
#include "app/theme/material_icons.h"

#include <QPainter>

namespace quovex::app {

QFont materialIconFont(double logicalPx) {
    QFont font(QStringLiteral("Material Icons"));
    // Rounded to whole pixels and at least 1, so 0.4 still gives a 1 px font.
    font.setPixelSize(std::max(1, qRound(logicalPx)));
    // Ligatures turn the icon's name into its glyph.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

void drawMaterialIcon(QPainter& painter, const QRectF& box, const QString& name,
                      const QColor& color, double logicalPx) {
    painter.save();
    painter.setFont(materialIconFont(logicalPx));
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, name);
    painter.restore();
}

}  // namespace quovex::app
