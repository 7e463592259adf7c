#pragma once

#include <QWidget>

#include "platform/state/state.h"

namespace quovex::app {

// The top bar of the window.
class HeaderBar : public QWidget {
    Q_OBJECT
  public:
    explicit HeaderBar(platform::state::ProviderContainer& container, QWidget* parent = nullptr)
        : QWidget(parent) {}
};

}  // namespace quovex::app
