#pragma once

#include <QRectF>
#include <QString>

#include "app/theme/quovex_colors.h"

class QPainter;

namespace quovex::app {

class MediaItem;

// The mark of a tile whose expansion failed: a small round sign in the top
// right corner of its picture, whose tooltip says why and which a click
// tries again.
QRectF tileFailureMarkRect(const QRectF& thumbnailArea);
void paintTileFailureMark(QPainter& painter, const QRectF& mark, const QuovexColors& colors);
// What could not be read for the tile's row, the reason and what a click does.
QString tileFailureTip(const MediaItem& item, const QString& reason);

}  // namespace quovex::app
