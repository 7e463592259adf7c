#pragma once

class QThreadPool;

namespace quovex::app {

// The one thread the search chips are applied on, away from the UI thread:
// the search texts the grid's filter keeps are touched there only, and its
// passes run one after another in the order they were asked for, so a pass
// may build on the one before.
QThreadPool* chipFilterThread();

}  // namespace quovex::app
