#include "app/theme/quovex_theme.h"

#include "app/theme/appearance_watch.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace quovex::app {

namespace {

constexpr int HOVER_ALPHA = 26;
constexpr int SPLASH_ALPHA = 51;

QColor withAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

// The standard widgets (fields, menus, dialogs, tooltips) take their colours
// from the palette; the application's roles fill it so that they match.
QPalette paletteFor(const ColorScheme& scheme, const QColor& page, const QuovexColors& c) {
    QPalette p;
    p.setColor(QPalette::Window, page);
    p.setColor(QPalette::WindowText, c.textPrimary);
    p.setColor(QPalette::Base, c.cardBackground);
    p.setColor(QPalette::AlternateBase, c.tileBackground);
    p.setColor(QPalette::Text, c.textPrimary);
    p.setColor(QPalette::PlaceholderText, c.textHint);
    p.setColor(QPalette::Button, c.cardBackground);
    p.setColor(QPalette::ButtonText, c.textPrimary);
    p.setColor(QPalette::BrightText, scheme.onPrimary);
    p.setColor(QPalette::Highlight, scheme.primary);
    p.setColor(QPalette::HighlightedText, argb(0xFFFFFFFF));
    p.setColor(QPalette::Link, scheme.primary);
    p.setColor(QPalette::LinkVisited, scheme.secondary);
    p.setColor(QPalette::ToolTipBase, c.menuBackground);
    p.setColor(QPalette::ToolTipText, c.textPrimary);
    p.setColor(QPalette::Light, c.surfaceAlt4);
    p.setColor(QPalette::Midlight, c.inputBorder);
    p.setColor(QPalette::Mid, c.border);
    p.setColor(QPalette::Dark, c.borderSubtle);
    p.setColor(QPalette::Shadow, argb(0xFF000000));
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, c.textDisabled);
    }
    return p;
}

QuovexThemeData themeFrom(ColorScheme scheme, QColor page, QColor divider,
                          const QuovexColors& colors) {
    QuovexThemeData theme{
        .colorScheme = scheme,
        .pageBackground = page,
        .divider = divider,
        .hover = withAlpha(brand::accent, HOVER_ALPHA),
        .splash = withAlpha(brand::accent, SPLASH_ALPHA),
        .palette = {},
    };
    theme.palette = paletteFor(scheme, page, colors);
    return theme;
}

// Fusion, whose menus take the palette's menu colour: Fusion's own fill is
// the base colour lightened, which matches no role of either palette.
class QuovexStyle : public QProxyStyle {
  public:
    QuovexStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_PanelMenu) {
            const QuovexColors& colors = QuovexTheme::of(widget);
            painter->save();
            painter->setPen(colors.border);
            painter->setBrush(colors.menuBackground);
            painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
            painter->restore();
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

}  // namespace

Brightness brightnessOf(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? Brightness::dark
                                                              : Brightness::light;
}

const QuovexColors& QuovexTheme::of(const QWidget* widget) {
    return isDarkMode(widget) ? darkColors : lightColors;
}

bool QuovexTheme::isDarkMode(const QWidget* widget) {
    // The window's palette, not the widget's: below a style sheet a widget's
    // window colour is pinned (transparent, black, or the theme of the moment
    // the sheet was applied) and no longer follows a theme switch.
    const QPalette palette = widget ? widget->window()->palette() : QGuiApplication::palette();
    return brightnessOf(palette) == Brightness::dark;
}

QuovexThemeData QuovexTheme::darkTheme() {
    return themeFrom(
        {
            .brightness = Brightness::dark,
            .primary = brand::accent,
            .onPrimary = argb(0xFF000000),
            .secondary = brand::secondaryAccent,
            .onSecondary = argb(0xFF000000),
            .error = argb(0xFFCF6679),
            .onError = argb(0xFF000000),
            .surface = argb(0xFF242424),
            .onSurface = argb(0xFFFFFFFF),
            .background = argb(0xFF121212),
            .onBackground = argb(0xFFFFFFFF),
        },
        argb(0xFF1A1A1A), argb(0xFF3A3A3A), darkColors);
}

QuovexThemeData QuovexTheme::lightTheme() {
    return themeFrom(
        {
            .brightness = Brightness::light,
            .primary = brand::accent,
            .onPrimary = argb(0xFFFFFFFF),
            .secondary = brand::secondaryAccent,
            .onSecondary = argb(0xFF000000),
            .error = argb(0xFFB00020),
            .onError = argb(0xFFFFFFFF),
            .surface = argb(0xFFE0E0E8),
            .onSurface = argb(0xFF000000),
            .background = argb(0xFFFFFFFF),
            .onBackground = argb(0xFF000000),
        },
        argb(0xFFD0D0D6), argb(0xFFB0B0BC), lightColors);
}

void QuovexTheme::apply(const QuovexThemeData& theme) {
    // Fusion draws the standard widgets from the palette alone on every
    // platform, so the system's appearance never shows through.
    if (!dynamic_cast<QuovexStyle*>(QApplication::style())) {
        QApplication::setStyle(new QuovexStyle);
    }
    QApplication::setPalette(theme.palette);
    notifyAppearanceChanged();
}

}  // namespace quovex::app
