#pragma once

#include <QColor>

class QWidget;

namespace quovex::app {

// The accents of the list mode's chips and badges. In the light theme a
// chip's colour is darkened and saturated so that it reads on the light
// surfaces; in the dark theme it is used as it is.

// The colour with its HSL parts changed, computed in doubles (QColor keeps
// HSL in 16 bits and gives greys the hue -1): the hue turned by `hueTurn`
// degrees (mod 360, never negative), saturation and lightness multiplied
// and clamped to 0..1.
QColor adjustedHsl(const QColor& color, double hueTurn, double saturationFactor,
                   double lightnessFactor);

QColor chipAccent(const QColor& color, bool dark);
QColor chipTextAccent(const QColor& color, bool dark);
double chipBgAlpha(bool dark);
double chipBorderAlpha(bool dark);
double chipIconAlpha(bool dark);

// The same, for the theme in effect at `widget`.
QColor chipAccent(const QWidget* widget, const QColor& color);
QColor chipTextAccent(const QWidget* widget, const QColor& color);

// `color` at `alpha` (0..1).
QColor withAlpha(QColor color, double alpha);

// The amber that marks a space.
inline constexpr QColor SPACE_COLOR = QColor(0xFF, 0xB7, 0x4D);

}  // namespace quovex::app
