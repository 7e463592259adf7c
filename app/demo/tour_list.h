#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

namespace quovex::app {

class TourContext;

// List mode through the browser state, the first item selected; done once
// the pane lists its revisions.
QCoro::Task<std::optional<QString>> showList(TourContext& tour);

}  // namespace quovex::app
