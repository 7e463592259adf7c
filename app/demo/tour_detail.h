#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/demo/demo_tour.h"

namespace quovex::app {

// The tour step "detail-panel": the grid's first tile selected, its details shown.
QCoro::Task<std::optional<QString>> showDetailPanel(TourContext& tour);

// The tour step "lineage": the first tile's lineage graph in its overlay.
QCoro::Task<std::optional<QString>> showLineage(TourContext& tour);

}  // namespace quovex::app
