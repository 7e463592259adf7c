/*
 * Keeps one process-wide text scale and derives pixel sizes from it. setTextScale resizes the
 * application font and tells watchers only when that font really changed; scaledFont starts from
 * the same application font.
 */
#include "app/theme/text_scale.h"

#include "app/theme/appearance_watch.h"

#include <QApplication>

#include <cmath>

namespace quovex::app {

namespace {
double currentScale = 1.0;

int scaledPixels(double logicalPx) {
    // Rounded and at least 1: at scale 1.25, body text is lround(17.5) = 18 px.
    return std::max(1, static_cast<int>(std::lround(logicalPx * currentScale)));
}
}  // namespace

void setTextScale(double scale) {
    currentScale = scale;
    QFont font = QApplication::font();
    font.setPixelSize(scaledPixels(BASE_TEXT_PX));
    if (font != QApplication::font()) {
        QApplication::setFont(font);
        notifyAppearanceChanged();
    }
}

double textScale() {
    return currentScale;
}

QFont scaledFont(double logicalPx, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(scaledPixels(logicalPx));
    font.setWeight(weight);
    return font;
}

}  // namespace quovex::app
