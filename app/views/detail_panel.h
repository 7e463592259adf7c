#pragma once

#include <QWidget>

#include "platform/state/state.h"

namespace quovex::app {

// The detail panel of the grid mode; filled by the item details.
class DetailPanel : public QWidget {
    Q_OBJECT
  public:
    explicit DetailPanel(platform::state::ProviderContainer& container, QWidget* parent = nullptr)
        : QWidget(parent) {}
};

}  // namespace quovex::app
