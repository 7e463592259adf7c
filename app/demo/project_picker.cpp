/*
 * Finds the header's project drop-down and drives it as a user would, for tour steps and their
 * messages. findProjectPicker locates the HeaderBar among the window's children, keeps the
 * drop-downs it shows and picks the one first in reading order. chooseEntry sets a choice on that
 * drop-down and reports it. headerBrowseText reads the drop-down's value, or falls back to the
 * header's visible labels when there is none.
 */
#include "app/demo/project_picker.h"

#include <QComboBox>
#include <QLabel>

#include <algorithm>
#include <vector>

#include "app/views/header/header_bar.h"

namespace quovex::app {

namespace {

// A null window gives null instead of a search.
HeaderBar* headerOf(QWidget* window) {
    return window ? window->findChild<HeaderBar*>() : nullptr;
}

}  // namespace

QComboBox* findProjectPicker(QWidget* window) {
    HeaderBar* header = headerOf(window);
    if (!header || !header->isVisible()) {
        return nullptr;
    }
    std::vector<QComboBox*> shown;
    for (QComboBox* combo : header->findChildren<QComboBox*>()) {
        if (combo->isVisibleTo(header)) {
            shown.push_back(combo);
        }
    }
    if (shown.empty()) {
        return nullptr;
    }
    // In a right-to-left layout the comparison flips, so the largest x wins. With drop-downs at x
    // 10 and 200, left-to-right picks 10 and right-to-left picks 200.
    const bool rightToLeft = header->layoutDirection() == Qt::RightToLeft;
    return *std::min_element(shown.begin(), shown.end(), [&](QWidget* a, QWidget* b) {
        const int ax = a->mapTo(header, QPoint()).x();
        const int bx = b->mapTo(header, QPoint()).x();
        return rightToLeft ? ax > bx : ax < bx;
    });
}

bool chooseEntry(QComboBox* picker, int index) {
    if (!picker || !picker->isEnabled() || index < 0 || index >= picker->count()) {
        return false;
    }
    picker->setCurrentIndex(index);
    // setCurrentIndex alone does not send activated, the signal a user's pick sends, so it is
    // emitted by hand for listeners waiting on it.
    emit picker->activated(index);
    return true;
}

QString headerBrowseText(QWidget* window) {
    if (QComboBox* picker = findProjectPicker(window)) {
        // currentIndex is -1 while nothing is chosen, and then the placeholder is what the
        // drop-down shows. Otherwise the entry's data, not its label, is returned.
        return picker->currentIndex() >= 0 ? picker->currentData().toString()
                                           : picker->placeholderText();
    }
    HeaderBar* header = headerOf(window);
    if (!header) {
        return {};
    }
    QStringList shown;
    for (QLabel* label : header->findChildren<QLabel*>()) {
        if (label->isVisibleTo(header) && !label->text().isEmpty()) {
            shown.append(label->text());
        }
    }
    // The visible, non-empty label texts, joined by single spaces in findChildren order. The
    // result is empty when the header shows none.
    return shown.join(QStringLiteral(" "));
}

}  // namespace quovex::app
