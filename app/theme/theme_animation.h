#pragma once

#include <chrono>
#include <optional>

#include "app/theme/quovex_theme.h"
#include "platform/async/clock.h"

namespace quovex::app {

// The time a change of theme takes.
inline constexpr std::chrono::milliseconds THEME_ANIMATION_DURATION{200};

// The theme between `from` (t = 0) and `to` (t = 1): every colour blended; the
// brightness flips where the blended window colour turns light or dark.
QuovexThemeData lerpTheme(const QuovexThemeData& from, const QuovexThemeData& to, double t);

// Carries the application from the theme in effect to a new one over
// THEME_ANIMATION_DURATION, applying each step application-wide.
class ThemeAnimator {
  public:
    explicit ThemeAnimator(platform::Clock& clock) : clock_(clock) {}

    // The first theme is applied at once; a later different one is animated
    // to from the theme shown at that moment.
    void animateTo(const QuovexThemeData& target);
    bool isAnimating() const { return frames_.isActive(); }

  private:
    void step();

    platform::Clock& clock_;
    std::optional<QuovexThemeData> shown_;
    std::optional<QuovexThemeData> from_;
    std::optional<QuovexThemeData> target_;
    qint64 startMs_ = 0;
    platform::Timer frames_;
};

}  // namespace quovex::app
