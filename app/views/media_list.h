#pragma once

#include <QWidget>

#include "platform/state/state.h"

namespace quovex::app {

// The list of spaces and items; filled by the list view.
class MediaList : public QWidget {
    Q_OBJECT
  public:
    explicit MediaList(platform::state::ProviderContainer& container, QWidget* parent = nullptr)
        : QWidget(parent) {}
};

}  // namespace quovex::app
