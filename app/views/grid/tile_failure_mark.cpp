/*
 * Places, paints and words a tile's failure mark: a square sized from the thumbnail area, drawn as
 * a card-coloured disc with an error icon, with a tooltip naming what could not be loaded.
 */
#include "app/views/grid/tile_failure_mark.h"

#include <QPainter>

#include <algorithm>

#include "app/models/media_item.h"
#include "app/theme/material_icons.h"
#include "app/theme/quovex_theme.h"

namespace quovex::app {

namespace {

constexpr double MOST_EDGE = 22;
constexpr double INSET = 4;
constexpr int MOST_REASON_CHARS = 400;

}  // namespace

QRectF tileFailureMarkRect(const QRectF& thumbnailArea) {
    // The edge is a third of the area's height, at most 22; a 100x48 area at the origin gives a
    // 16-wide square at (80, 4), inset 4 from the top right.
    const double edge = std::min(MOST_EDGE, thumbnailArea.height() / 3);
    return QRectF(thumbnailArea.right() - INSET - edge, thumbnailArea.top() + INSET, edge, edge);
}

void paintTileFailureMark(QPainter& painter, const QRectF& mark, const QuovexColors& colors) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.cardBackground);
    painter.drawEllipse(mark);
    drawMaterialIcon(painter, mark, QStringLiteral("error_outline"), brand::failure,
                     mark.height() * 0.9);
    painter.restore();
}

QString tileFailureTip(const MediaItem& item, const QString& reason) {
    // simplified() folds line breaks and runs of spaces into single spaces; a reason longer than
    // 400 characters is cut and ends with an ellipsis.
    QString why = reason.simplified();
    if (why.size() > MOST_REASON_CHARS) {
        why = why.left(MOST_REASON_CHARS) + QStringLiteral("…");
    }
    const QString what =
        item.revision().isEmpty()
            ? QStringLiteral("Could not load the revisions")
            : QStringLiteral("Could not load the artifacts of %1").arg(item.revision());
    return what + QStringLiteral(": ") + why + QStringLiteral("\nClick to try again");
}

}  // namespace quovex::app
