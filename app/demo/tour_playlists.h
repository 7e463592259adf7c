#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

namespace quovex::app {

class TourContext;

// A playlist made through the sidebar's dialog, filled by a drop of the
// grid's first tiles on its row and shown in the strip with their pictures.
QCoro::Task<std::optional<QString>> tourPlaylists(TourContext& tour);

}  // namespace quovex::app
