#pragma once

#include <QString>

class QWidget;

namespace quovex::test {

// Saves widget->grab() as NAME.png in the directory named by the environment
// variable QUOVEX_SCREENSHOT_DIR, when it is set; for looking at views.
void saveScreenshot(QWidget* widget, const QString& name);

}  // namespace quovex::test
