#pragma once

#include <QWidget>

namespace quovex::app {

// A one-pixel horizontal rule in the theme's separator colour, recoloured at
// every theme change.
QWidget* dividerLine(QWidget* parent);

}  // namespace quovex::app
