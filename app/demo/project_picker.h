#pragma once

#include <QString>

class QComboBox;
class QWidget;

namespace quovex::app {

// The header's project drop-down inside `window`: the leftmost drop-down the
// header shows. None while the header shows none (loading, nothing to browse).
QComboBox* findProjectPicker(QWidget* window);

// Chooses entry `index` of the drop-down as a click on it would: it becomes
// current and the drop-down reports the choice. False when there is no such
// entry or the drop-down offers no choice.
bool chooseEntry(QComboBox* picker, int index);

// What the header's browse area tells the user, for messages: the project
// drop-down's entry or hint, else the hint that nothing can be browsed.
QString headerBrowseText(QWidget* window);

}  // namespace quovex::app
