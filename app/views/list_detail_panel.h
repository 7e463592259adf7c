#pragma once

#include <QWidget>

#include "platform/state/state.h"

namespace quovex::app {

// The detail pane of the list mode; filled by the item details.
class ListDetailPanel : public QWidget {
    Q_OBJECT
  public:
    explicit ListDetailPanel(platform::state::ProviderContainer& container,
                             QWidget* parent = nullptr)
        : QWidget(parent) {}
};

}  // namespace quovex::app
