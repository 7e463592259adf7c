/*
 * applyWindowOptions turns WindowOptions into window flags, a title, minimum and initial sizes,
 * translucency, and optional centering on the window's screen. showAndFocus then brings the window
 * up and asks for focus.
 */
#include "platform/desktop/window_control.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace quovex::platform {

void applyWindowOptions(QWidget& window, const WindowOptions& options) {
    // The flags are rebuilt from Qt::Window on each call, replacing any the window had.
    Qt::WindowFlags flags = Qt::Window;
    if (options.skipTaskbar) {
        flags |= Qt::Tool;
    }
    if (options.titleBarStyle == TitleBarStyle::hidden) {
        flags |= Qt::FramelessWindowHint;
    }
    window.setWindowFlags(flags);
    window.setWindowTitle(options.title);
    window.setMinimumSize(options.minimumSize);
    // Each dimension is raised to its minimum. For example, a size of 800x300 with a 640x480
    // minimum gives 800x480.
    window.resize(options.size.expandedTo(options.minimumSize));
    // The window's own fill stays out of the palette, which belongs to the
    // theme: a see-through window draws nothing behind its content.
    window.setAttribute(Qt::WA_TranslucentBackground, options.backgroundColor.alpha() < 255);
    if (options.center) {
        const QScreen* screen =
            window.screen() ? window.screen() : QGuiApplication::primaryScreen();
        if (screen) {
            // Centering uses the screen's available area and the size set above.
            window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                                                   screen->availableGeometry()));
        }
    }
}

void showAndFocus(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace quovex::platform
