#pragma once

#include "app/demo/demo_tour.h"

namespace quovex::app {

// The share dialog over the first tile, selected as a user would before
// pressing Share. The dialog stays open for the picture.
TourStep shareTourStep();

}  // namespace quovex::app
