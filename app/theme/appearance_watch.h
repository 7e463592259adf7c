#pragma once

#include <functional>

class QWidget;

namespace quovex::app {

// Calls `onChange` a turn after the application's palette or font changes (a
// theme switch, its animation, a new text scale), for as long as `widget`
// lives. For views that set colours or fonts on child widgets in
// their update routine; painted views repaint by themselves.
void watchAppearance(QWidget* widget, std::function<void()> onChange);

// Tells every watcher; called by the theme and the text scale when they change.
void notifyAppearanceChanged();

}  // namespace quovex::app
