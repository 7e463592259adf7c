#pragma once

#include <QWidget>

#include "platform/state/state.h"

namespace quovex::app {

// The search field, its chips and the quick-filter pills.
class SearchFilterBar : public QWidget {
    Q_OBJECT
  public:
    explicit SearchFilterBar(platform::state::ProviderContainer& container,
                             QWidget* parent = nullptr)
        : QWidget(parent) {}
};

// Where the user is, with the number of items shown.
class BreadcrumbBar : public QWidget {
    Q_OBJECT
  public:
    explicit BreadcrumbBar(platform::state::ProviderContainer& container, QWidget* parent = nullptr)
        : QWidget(parent) {}
};

}  // namespace quovex::app
