#pragma once

#include <QWidget>

#include "platform/state/state.h"

namespace quovex::app {

// The playlist sidebar; filled by the playlist views.
class PlaylistSidebar : public QWidget {
    Q_OBJECT
  public:
    explicit PlaylistSidebar(platform::state::ProviderContainer& container,
                             QWidget* parent = nullptr)
        : QWidget(parent) {}
};

}  // namespace quovex::app
