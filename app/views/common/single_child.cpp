/*
 * Gives parent a margin-free, spacing-free layout holding only child, so child follows parent's
 * size.
 */
#include "app/views/common/single_child.h"

#include <QVBoxLayout>
#include <QWidget>

namespace quovex::app {

void setSingleChild(QWidget* parent, QWidget* child) {
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
}

}  // namespace quovex::app
