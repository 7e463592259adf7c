#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

namespace quovex::app {

class TourContext;

// The viewer playing a sample video: the first video tile of the "animation"
// space is selected in the grid and Space pressed; done once a decoded frame shows.
QCoro::Task<std::optional<QString>> tourViewer(TourContext& tour);

}  // namespace quovex::app
