/*
 * Converts colours between RGB and HSL in doubles so that chip accents can be darkened and
 * saturated without QColor's 16-bit HSL rounding. The light-theme chip colours go through
 * adjustedHsl, which reads the colour with toHsl, changes its hue, saturation and lightness, and
 * rebuilds it with fromHsl at the original alpha. The dark theme returns colours unchanged, and
 * the widget overloads only look up which theme applies.
 */
#include "app/views/list/list_accents.h"

#include <algorithm>
#include <cmath>

#include "app/theme/quovex_theme.h"

namespace quovex::app {

namespace {

// Saturation and lightness run from 0 to 1, as toHsl produces them and fromHsl expects them.
struct Hsl {
    double h;  // degrees, 0..360
    double s;
    double l;
};

Hsl toHsl(const QColor& c) {
    const double r = c.redF();
    const double g = c.greenF();
    const double b = c.blueF();
    const double high = std::max({r, g, b});
    const double low = std::min({r, g, b});
    const double l = (high + low) / 2;
    const double delta = high - low;
    // A grey has no hue: it gets hue 0 and saturation 0, where QColor would report a hue of -1.
    if (delta == 0) {
        return {0, 0, l};
    }
    const double s = delta / (1 - std::abs(2 * l - 1));
    double h = 0;
    if (high == r) {
        // The red sector's fmod can come out negative when blue exceeds green; the wrap below
        // brings it into 0..360.
        h = 60 * std::fmod((g - b) / delta, 6.0);
    } else if (high == g) {
        h = 60 * ((b - r) / delta + 2);
    } else {
        h = 60 * ((r - g) / delta + 4);
    }
    if (h < 0) {
        h += 360;
    }
    return {h, s, l};
}

QColor fromHsl(const Hsl& hsl, double alpha) {
    // Chroma, then the hue's sector (0..6) and the second-largest channel; m lifts all three
    // channels to the wanted lightness.
    const double c = (1 - std::abs(2 * hsl.l - 1)) * hsl.s;
    const double hp = hsl.h / 60;
    const double x = c * (1 - std::abs(std::fmod(hp, 2.0) - 1));
    double r = 0;
    double g = 0;
    double b = 0;
    if (hp < 1) {
        r = c, g = x;
    } else if (hp < 2) {
        r = x, g = c;
    } else if (hp < 3) {
        g = c, b = x;
    } else if (hp < 4) {
        g = x, b = c;
    } else if (hp < 5) {
        r = x, b = c;
    } else {
        r = c, b = x;
    }
    const double m = hsl.l - c / 2;
    const auto channel = [](double v) { return std::clamp(v, 0.0, 1.0); };
    // Clamping guards against channels drifting just past 0 or 1 through rounding. Traced for the
    // space amber in the light theme: toHsl gives about h 35.7, s 1, l 0.651; chipAccent scales l
    // by 0.74 to 0.482, giving c 0.964, x 0.574, m 0, so roughly RGB (246, 146, 0).
    return QColor::fromRgbF(float(channel(r + m)), float(channel(g + m)), float(channel(b + m)),
                            float(alpha));
}

}  // namespace

QColor adjustedHsl(const QColor& color, double hueTurn, double saturationFactor,
                   double lightnessFactor) {
    Hsl hsl = toHsl(color);
    // fmod keeps the sign of its input, so a negative turn leaves a negative hue that the next
    // step wraps.
    hsl.h = std::fmod(hsl.h + hueTurn, 360.0);
    if (hsl.h < 0) {
        hsl.h += 360;
    }
    hsl.s = std::clamp(hsl.s * saturationFactor, 0.0, 1.0);
    hsl.l = std::clamp(hsl.l * lightnessFactor, 0.0, 1.0);
    return fromHsl(hsl, color.alphaF());
}

QColor chipAccent(const QColor& color, bool dark) {
    return dark ? color : adjustedHsl(color, 0, 1.05, 0.74);
}

QColor chipTextAccent(const QColor& color, bool dark) {
    // In the light theme the text colour starts from the chip accent and scales its lightness by
    // 0.82 again, so it is darker than the chip's fill.
    return dark ? color : adjustedHsl(chipAccent(color, dark), 0, 1, 0.82);
}

double chipBgAlpha(bool dark) {
    return dark ? 0.15 : 0.2;
}

double chipBorderAlpha(bool dark) {
    return dark ? 0.3 : 0.46;
}

double chipIconAlpha(bool dark) {
    return dark ? 0.6 : 0.7;
}

QColor chipAccent(const QWidget* widget, const QColor& color) {
    return chipAccent(color, QuovexTheme::isDarkMode(widget));
}

QColor chipTextAccent(const QWidget* widget, const QColor& color) {
    return chipTextAccent(color, QuovexTheme::isDarkMode(widget));
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

}  // namespace quovex::app
