#pragma once

#include <QColor>

namespace quovex::app {

// A colour from its 32-bit ARGB value, usable in constant expressions.
constexpr QColor argb(unsigned int value) {
    return QColor(static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>(value & 0xFF), static_cast<int>((value >> 24) & 0xFF));
}

// The application's own palette: 23 colour roles in a fixed order. Exactly two
// instances exist, darkColors and lightColors; views reach the one in effect
// through QuovexTheme::of. Some roles are read by no view and keep their place.
struct QuovexColors {
    QColor background;
    QColor backgroundAlt;
    QColor surface;
    QColor headerBackground;
    QColor panelBackground;
    QColor cardBackground;
    QColor tileBackground;
    QColor surfaceAlt1;
    QColor surfaceAlt2;
    QColor menuBackground;
    QColor surfaceAlt3;
    QColor surfaceAlt4;
    QColor border;
    QColor inputBorder;
    QColor borderSubtle;
    QColor separator;
    QColor textPrimary;
    QColor textSecondary;
    QColor textTertiary;
    QColor textSubtle;
    QColor textMuted;
    QColor textHint;
    QColor textDisabled;
};

inline constexpr QuovexColors darkColors{
    .background = argb(0xFF1A1A1A),
    .backgroundAlt = argb(0xFF1A1A1A),
    .surface = argb(0xFF242424),
    .headerBackground = argb(0xFF242424),
    .panelBackground = argb(0xFF1E1E1E),
    .cardBackground = argb(0xFF2D2D2D),
    .tileBackground = argb(0xFF2A2A2A),
    .surfaceAlt1 = argb(0xFF242424),
    .surfaceAlt2 = argb(0xFF2A2A2A),
    .menuBackground = argb(0xFF2D2D2D),
    .surfaceAlt3 = argb(0xFF3A3A3A),
    .surfaceAlt4 = argb(0xFF404040),
    .border = argb(0xFF3A3A3A),
    .inputBorder = argb(0xFF404040),
    .borderSubtle = argb(0xFF2A2A2A),
    .separator = argb(0xFF363636),
    .textPrimary = argb(0xFFFFFFFF),
    .textSecondary = argb(0xB3FFFFFF),
    .textTertiary = argb(0x61FFFFFF),
    .textSubtle = argb(0x8AFFFFFF),
    .textMuted = argb(0x61FFFFFF),
    .textHint = argb(0x3DFFFFFF),
    .textDisabled = argb(0x3DFFFFFF),
};

inline constexpr QuovexColors lightColors{
    .background = argb(0xFFD0D0D6),
    .backgroundAlt = argb(0xFFCCCCD4),
    .surface = argb(0xFFDCDCE4),
    .headerBackground = argb(0xFFD8D8E0),
    .panelBackground = argb(0xFFC8C8D0),
    .cardBackground = argb(0xFFE8E8F0),
    .tileBackground = argb(0xFFD4D4DC),
    .surfaceAlt1 = argb(0xFFE0E0E8),
    .surfaceAlt2 = argb(0xFFE8E8F0),
    .menuBackground = argb(0xFFECECF4),
    .surfaceAlt3 = argb(0xFFB8B8C4),
    .surfaceAlt4 = argb(0xFFC4C4D0),
    .border = argb(0xFFB0B0BC),
    .inputBorder = argb(0xFFBCBCC8),
    .borderSubtle = argb(0xFFA4A4B0),
    .separator = argb(0xFFC0C0CC),
    .textPrimary = argb(0xFF1A1A1E),
    .textSecondary = argb(0xFF3A3A44),
    .textTertiary = argb(0xFF4A4A56),
    .textSubtle = argb(0xFF5A5A66),
    .textMuted = argb(0xFF6A6A76),
    .textHint = argb(0xFF8A8A96),
    .textDisabled = argb(0xFFA0A0AC),
};

// Colours that are the same in both looks.
namespace brand {
// Selection, sliders, focused inputs, links; the start of the logo gradient.
inline constexpr QColor accent = argb(0xFF6B4EFF);
// The end of the left-to-right accent gradient.
inline constexpr QColor secondaryAccent = argb(0xFF9B7DFF);
// Destructive actions.
inline constexpr QColor destructive = argb(0xFFFF5252);
// Status messages.
inline constexpr QColor success = argb(0xFF00B894);
inline constexpr QColor failure = argb(0xFFD63031);
inline constexpr QColor information = argb(0xFF0984E3);
}  // namespace brand

}  // namespace quovex::app
