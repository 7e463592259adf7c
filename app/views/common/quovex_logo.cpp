/*
 * Paints the logo picture for the current light or dark look, stretched over the widget's fixed
 * square. When the picture cannot be loaded, it paints an accent gradient box with an icon on it
 * instead.
 */
#include "app/views/common/quovex_logo.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

#include "app/core/utils/asset_path.h"
#include "app/theme/material_icons.h"
#include "app/theme/quovex_theme.h"

namespace quovex::app {

namespace {

const QString LOGO_WHITE = QStringLiteral("assets/images/quovex_logo_white.png");
const QString LOGO_BLACK = QStringLiteral("assets/images/quovex_logo_black.png");

}  // namespace

QuovexLogo::QuovexLogo(int size, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Logo"));
    setFixedSize(size, size);
}

void QuovexLogo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture is chosen on every paint, so a change between light and dark shows on the next
    // repaint; dark mode takes the white picture.
    const QPixmap picture(assetPath(QuovexTheme::isDarkMode(this) ? LOGO_WHITE : LOGO_BLACK));
    if (!picture.isNull()) {
        painter.drawPixmap(rect(), picture);
        return;
    }
    // The gradient runs left to right across the width, and the icon is half the width, e.g. 24
    // pixels in a 48 box.
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, brand::accent);
    gradient.setColorAt(1, brand::secondaryAccent);
    painter.fillRect(rect(), gradient);
    drawMaterialIcon(painter, rect(), QStringLiteral("pets"), argb(0xFFFFFFFF), width() / 2.0);
}

}  // namespace quovex::app
