#pragma once

#include <QColor>
#include <QSize>
#include <QString>

class QWidget;

namespace quovex::platform {

enum class TitleBarStyle { normal, hidden };

// How a desktop window is prepared before it is first shown.
struct WindowOptions {
    QSize size;
    bool center = false;
    QSize minimumSize;
    // Only transparency is honoured: the content paints the window.
    QColor backgroundColor;
    bool skipTaskbar = false;
    QString title;
    TitleBarStyle titleBarStyle = TitleBarStyle::normal;
};

// Applies `options` to the top-level `window` (not yet shown).
void applyWindowOptions(QWidget& window, const WindowOptions& options);

// Shows the window, then gives it the keyboard focus.
void showAndFocus(QWidget& window);

}  // namespace quovex::platform
