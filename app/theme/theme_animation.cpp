/*
 * Blends one theme into another and steps that blend on a timer. animateTo records the target and,
 * after the first theme, starts a 16 ms periodic timer from the theme on screen. Each step derives
 * t from the elapsed time, applies the blend application-wide, and cancels the timer once t
 * reaches 1.
 */
#include "app/theme/theme_animation.h"

#include <algorithm>

namespace quovex::app {

namespace {

constexpr std::chrono::milliseconds FRAME{16};

QColor lerpColor(const QColor& a, const QColor& b, double t) {
    // Each channel is blended and rounded: halfway from 26 to 208 gives 26 + 182 × 0.5 = 117.
    const auto mix = [t](int x, int y) { return qRound(x + (y - x) * t); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                  mix(a.alpha(), b.alpha()));
}

QPalette lerpPalette(const QPalette& a, const QPalette& b, double t) {
    QPalette p;
    // Every colour group and role except NoRole, so disabled and inactive colours blend too.
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = static_cast<QPalette::ColorGroup>(group);
            const auto r = static_cast<QPalette::ColorRole>(role);
            if (r == QPalette::NoRole) {
                continue;
            }
            p.setColor(g, r, lerpColor(a.color(g, r), b.color(g, r), t));
        }
    }
    return p;
}

bool sameTheme(const QuovexThemeData& a, const QuovexThemeData& b) {
    // Only brightness, page background and palette are compared; hover, splash, divider and the
    // rest of the scheme are not looked at.
    return a.colorScheme.brightness == b.colorScheme.brightness &&
           a.pageBackground == b.pageBackground && a.palette == b.palette;
}

}  // namespace

QuovexThemeData lerpTheme(const QuovexThemeData& from, const QuovexThemeData& to, double t) {
    const ColorScheme& a = from.colorScheme;
    const ColorScheme& b = to.colorScheme;
    const auto mix = [t](const QColor& x, const QColor& y) { return lerpColor(x, y, t); };
    QPalette palette = lerpPalette(from.palette, to.palette, t);
    // The toolkit's palette decides the look in effect; the scheme agrees with it.
    const Brightness brightness = brightnessOf(palette);
    return {
        .colorScheme =
            {
                .brightness = brightness,
                .primary = mix(a.primary, b.primary),
                .onPrimary = mix(a.onPrimary, b.onPrimary),
                .secondary = mix(a.secondary, b.secondary),
                .onSecondary = mix(a.onSecondary, b.onSecondary),
                .error = mix(a.error, b.error),
                .onError = mix(a.onError, b.onError),
                .surface = mix(a.surface, b.surface),
                .onSurface = mix(a.onSurface, b.onSurface),
                .background = mix(a.background, b.background),
                .onBackground = mix(a.onBackground, b.onBackground),
            },
        .pageBackground = mix(from.pageBackground, to.pageBackground),
        .divider = mix(from.divider, to.divider),
        .hover = mix(from.hover, to.hover),
        .splash = mix(from.splash, to.splash),
        .palette = std::move(palette),
    };
}

void ThemeAnimator::animateTo(const QuovexThemeData& target) {
    // A target equal to the one already pending changes nothing and leaves a running animation
    // alone.
    if (target_ && sameTheme(*target_, target)) {
        return;
    }
    target_ = target;
    if (!shown_) {
        shown_ = target;
        QuovexTheme::apply(target);
        return;
    }
    // Starts from what is on screen now, so a switch in mid-animation turns back without a jump;
    // the new start time gives it the full duration again.
    from_ = shown_;
    startMs_ = clock_.monotonicMs();
    frames_ = clock_.periodic(FRAME, [this] { step(); });
}

void ThemeAnimator::step() {
    // Elapsed time over the duration, clamped: 100 ms into 200 ms gives t = 0.5.
    const double t = std::clamp(static_cast<double>(clock_.monotonicMs() - startMs_) /
                                    static_cast<double>(THEME_ANIMATION_DURATION.count()),
                                0.0, 1.0);
    // The last step applies the target itself rather than a blend, so rounding leaves no colour
    // off.
    shown_ = t >= 1.0 ? *target_ : lerpTheme(*from_, *target_, t);
    QuovexTheme::apply(*shown_);
    if (t >= 1.0) {
        frames_.cancel();
    }
}

}  // namespace quovex::app
