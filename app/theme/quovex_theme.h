#pragma once

#include <QColor>
#include <QPalette>

#include "app/theme/quovex_colors.h"

class QWidget;

namespace quovex::app {

enum class Brightness { dark, light };

// The colour scheme of a theme description.
struct ColorScheme {
    Brightness brightness = Brightness::dark;
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor onSecondary;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;
    QColor background;
    QColor onBackground;
};

// A theme as the toolkit takes it: the palette the standard widgets draw with,
// plus what the application's own views read.
struct QuovexThemeData {
    ColorScheme colorScheme;
    QColor pageBackground;
    QColor divider;
    QColor hover;
    QColor splash;
    QPalette palette;
};

// The lookup of the application's palette and its two theme descriptions.
class QuovexTheme {
  public:
    QuovexTheme() = delete;

    // The palette of the theme in effect at `widget` (the application's theme
    // when none is given): dark when that theme's brightness is dark.
    static const QuovexColors& of(const QWidget* widget);
    // The same brightness test as `of`.
    static bool isDarkMode(const QWidget* widget);

    // A new description at every call.
    static QuovexThemeData darkTheme();
    static QuovexThemeData lightTheme();

    // Makes `theme` the application's theme at once (every window and dialog).
    static void apply(const QuovexThemeData& theme);
};

// The brightness a palette stands for (its window colour, light or dark).
Brightness brightnessOf(const QPalette& palette);

}  // namespace quovex::app
