/*
 * Makes a plain widget one pixel high and sets its style sheet background to the theme's separator
 * colour. The colour is set once at creation and again each time the appearance watch calls back.
 */
#include "app/views/common/divider_line.h"

#include "app/theme/appearance_watch.h"
#include "app/theme/css_color.h"
#include "app/theme/quovex_theme.h"

namespace quovex::app {

QWidget* dividerLine(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    const auto paint = [line] {
        line->setStyleSheet(
            QStringLiteral("background: %1;").arg(cssColor(QuovexTheme::of(line).separator)));
    };
    paint();
    watchAppearance(line, paint);
    return line;
}

}  // namespace quovex::app
