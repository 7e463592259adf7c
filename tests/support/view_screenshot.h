#pragma once

#include <QString>

class QWidget;

namespace quovex::test {

// Saves widget->grab() as NAME.png in the directory named by the environment
// variable QUOVEX_SCREENSHOT_DIR, when it is set; for looking at views.
void saveScreenshot(QWidget* widget, const QString& name);

// The rows "dark" and "light" (column "dark") of a test run in both themes.
void addThemeRows();
// Makes the current row's theme the application's; true for the dark one.
bool applyRowTheme();

}  // namespace quovex::test
