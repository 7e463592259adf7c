#pragma once

#include <QFont>

namespace quovex::app {

// The size of body text in logical pixels before the user's scale.
inline constexpr double BASE_TEXT_PX = 14.0;

// Makes `scale` the application's text scale: every window and dialog gets
// body text of BASE_TEXT_PX × scale. The platform's own text size is replaced,
// not multiplied.
void setTextScale(double scale);
// The scale in effect (1 until set).
double textScale();

// The application's font at `logicalPx` logical pixels under the text scale.
QFont scaledFont(double logicalPx, QFont::Weight weight = QFont::Normal);

}  // namespace quovex::app
