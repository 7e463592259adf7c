#pragma once

#include <QWidget>

#include "platform/state/state.h"

namespace quovex::app {

// The grid of clip tiles; filled by the grid view.
class MediaGrid : public QWidget {
    Q_OBJECT
  public:
    explicit MediaGrid(platform::state::ProviderContainer& container, QWidget* parent = nullptr)
        : QWidget(parent) {}
};

}  // namespace quovex::app
