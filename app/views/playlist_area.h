#pragma once

#include <QWidget>

#include "platform/state/state.h"

namespace quovex::app {

// The playlist strip under the browser; filled by the playlist views.
class PlaylistArea : public QWidget {
    Q_OBJECT
  public:
    explicit PlaylistArea(platform::state::ProviderContainer& container, QWidget* parent = nullptr)
        : QWidget(parent) {}
};

}  // namespace quovex::app
