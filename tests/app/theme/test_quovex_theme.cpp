// The two palettes and how a view finds the one in effect.
#include <QtTest>

#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "app/theme/quovex_theme.h"
#include "app/theme/text_scale.h"
#include "tests/support/view_screenshot.h"

using namespace quovex::app;

class QuovexThemeTest : public QObject {
    Q_OBJECT
  private slots:
    // Each test starts from the dark theme applied app-wide, so a theme a previous test applied
    // does not carry over.
    void init() { QuovexTheme::apply(QuovexTheme::darkTheme()); }

    void theRecordHoldsTwentyThreeRoles() {
        // The size check holds only if the record is exactly 23 QColor fields with nothing else in
        // it.
        QCOMPARE(sizeof(QuovexColors), 23 * sizeof(QColor));
        QCOMPARE(darkColors.textDisabled, argb(0x3DFFFFFF));
        QCOMPARE(lightColors.textDisabled, argb(0xFFA0A0AC));
        QCOMPARE(darkColors.background, argb(0xFF1A1A1A));
        QCOMPARE(lightColors.background, argb(0xFFD0D0D6));
    }

    void theThemeInEffectChoosesThePalette_data() { quovex::test::addThemeRows(); }
    void theThemeInEffectChoosesThePalette() {
        const bool dark = quovex::test::applyRowTheme();
        QWidget window;
        auto* child = new QLabel(&window);
        const QuovexColors& colors = QuovexTheme::of(child);
        // The palette is returned by reference to one of the two shared records, so the test
        // compares addresses, not colours.
        QCOMPARE(&colors, dark ? &darkColors : &lightColors);
        QCOMPARE(QuovexTheme::isDarkMode(child), dark);
        QCOMPARE(QuovexTheme::isDarkMode(nullptr), dark);
        // Only the dark look has one colour for both backgrounds.
        QCOMPARE(colors.background == colors.backgroundAlt, dark);
        QCOMPARE(colors.textMuted == colors.textTertiary, dark);
        QCOMPARE(colors.textHint == colors.textDisabled, dark);
    }

    void aWindowWithTheOtherThemeGivesItsChildrenThatPalette() {
        QWidget window;
        window.setPalette(QuovexTheme::lightTheme().palette);
        auto* inner = new QWidget(&window);
        auto* leaf = new QLabel(inner);
        // A palette set on the window reaches a label two levels down. A null widget falls back to
        // the app-wide theme, which init made dark.
        QCOMPARE(&QuovexTheme::of(leaf), &lightColors);
        QVERIFY(!QuovexTheme::isDarkMode(leaf));
        QCOMPARE(&QuovexTheme::of(nullptr), &darkColors);
    }

    void menusTakeThePalettesMenuColour_data() { quovex::test::addThemeRows(); }
    void menusTakeThePalettesMenuColour() {
        const bool dark = quovex::test::applyRowTheme();
        QWidget host;
        QMenu menu(&host);
        menu.addAction(QStringLiteral("Copy Qref"));
        menu.addAction(QStringLiteral("Copy Location"));
        menu.popup(QPoint(10, 10));
        const QImage picture = menu.grab().toImage();
        quovex::test::saveScreenshot(&menu, dark ? "menu_dark" : "menu_light");
        const QColor expected = (dark ? darkColors : lightColors).menuBackground;
        // Pixels near the right edge at mid-height and near the top-left corner must both be the
        // menu colour; only RGB is compared, not alpha.
        QCOMPARE(picture.pixelColor(picture.width() - 4, picture.height() / 2).rgb(),
                 expected.rgb());
        QCOMPARE(picture.pixelColor(2, 2).rgb(), expected.rgb());
        menu.close();
    }

    void theDescriptionsCarryTheirBrightnessAndPageColour_data() { quovex::test::addThemeRows(); }
    void theDescriptionsCarryTheirBrightnessAndPageColour() {
        QFETCH(bool, dark);
        const QuovexThemeData theme = dark ? QuovexTheme::darkTheme() : QuovexTheme::lightTheme();
        QCOMPARE(theme.colorScheme.brightness, dark ? Brightness::dark : Brightness::light);
        QCOMPARE(brightnessOf(theme.palette), theme.colorScheme.brightness);
        QCOMPARE(theme.palette.color(QPalette::Window), theme.pageBackground);
        QCOMPARE(theme.colorScheme.primary, brand::accent);
        // Alphas 26 and 51 of 255 are about 10% and 20%. The hover overlay is the accent colour at
        // that alpha.
        QCOMPARE(theme.hover.alpha(), 26);
        QCOMPARE(theme.splash.alpha(), 51);
        QCOMPARE(theme.hover.rgb(), brand::accent.rgb());
    }

    void theTextScaleReplacesThePlatformSize() {
        QApplication::setFont(QFont(QApplication::font().family(), 30));
        setTextScale(1.2);
        QLabel label(QStringLiteral("text"));
        // The app-wide size of 30 is ignored: 14 scaled by 1.2 gives 16.8, shown as 17 px, and
        // scaledFont(20) gives 24.
        QCOMPARE(QFontInfo(label.font()).pixelSize(), 17);
        QCOMPARE(QFontInfo(scaledFont(20)).pixelSize(), 24);
        setTextScale(1.0);
        // Events are processed so the scale change reaches the existing label, which goes back to
        // 14 px.
        QCoreApplication::processEvents();
        QCOMPARE(QFontInfo(label.font()).pixelSize(), 14);
    }
};

QTEST_MAIN(QuovexThemeTest)
#include "test_quovex_theme.moc"
