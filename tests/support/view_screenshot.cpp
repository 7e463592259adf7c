/*
 * Gives view tests an optional PNG capture and a dark/light pair of data rows, with a helper that
 * applies the current row's theme.
 */
#include "tests/support/view_screenshot.h"

#include <QDir>
#include <QTest>
#include <QWidget>

#include "app/theme/quovex_theme.h"

namespace quovex::test {

void saveScreenshot(QWidget* widget, const QString& name) {
    const QString dir = qEnvironmentVariable("QUOVEX_SCREENSHOT_DIR");
    if (dir.isEmpty()) {
        return;
    }
    QDir().mkpath(dir);
    widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

void addThemeRows() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

bool applyRowTheme() {
    // Works only in a test whose _data function called addThemeRows, since QFETCH needs the "dark"
    // column.
    QFETCH(bool, dark);
    app::QuovexTheme::apply(dark ? app::QuovexTheme::darkTheme() : app::QuovexTheme::lightTheme());
    return dark;
}

}  // namespace quovex::test
