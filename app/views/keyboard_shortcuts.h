#pragma once

#include <QWidget>

#include "app/views/single_child.h"
#include "platform/state/state.h"

namespace quovex::app {

// The window's keyboard shortcuts around its child; shows its child unchanged.
class KeyboardShortcutsHandler : public QWidget {
    Q_OBJECT
  public:
    KeyboardShortcutsHandler(platform::state::ProviderContainer& container, QWidget* child,
                             QWidget* parent = nullptr)
        : QWidget(parent) {
        setSingleChild(this, child);
    }
};

}  // namespace quovex::app
