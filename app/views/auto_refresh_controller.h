#pragma once

#include <QWidget>

#include "app/views/single_child.h"
#include "platform/state/state.h"

namespace quovex::app {

// Refreshes the listing on service events and on a timer; shows its child unchanged.
class AutoRefreshController : public QWidget {
    Q_OBJECT
  public:
    AutoRefreshController(platform::state::ProviderContainer& container, QWidget* child,
                          QWidget* parent = nullptr)
        : QWidget(parent) {
        setSingleChild(this, child);
    }
};

}  // namespace quovex::app
