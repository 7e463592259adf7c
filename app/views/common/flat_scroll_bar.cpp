/*
 * Builds a style sheet for a vertical scroll bar and applies it. The bar gets a 12-pixel track in
 * the background colour, a rounded handle that changes colour on hover, and arrow buttons of zero
 * height.
 */
#include "app/views/common/flat_scroll_bar.h"

#include <QScrollBar>

#include "app/theme/quovex_colors.h"

namespace quovex::app {

void styleFlatScrollBar(QScrollBar* bar, const QuovexColors& colors) {
    const QString sheet =
        QStringLiteral(
            "QScrollBar:vertical { background: %1; width: 12px; margin: 0; border: none; }"
            "QScrollBar::handle:vertical { background: %2; min-height: 32px; margin: 2px;"
            " border-radius: 4px; }"
            "QScrollBar::handle:vertical:hover { background: %3; }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(colors.backgroundAlt.name(), colors.surfaceAlt4.name(), colors.textMuted.name());
    // Compares first and sets the sheet only when it differs, because each new style sheet
    // repolishes the bar.
    if (bar->styleSheet() != sheet) {
        bar->setStyleSheet(sheet);
    }
}

}  // namespace quovex::app
