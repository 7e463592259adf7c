#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include "app/models/lineage_info.h"
#include "platform/state/state.h"

namespace quovex::app {

namespace detail {
QCoro::Task<LineageGraphResult> buildLineageGraph(platform::state::Ref& ref,
                                                  LineageGraphParams params);
}  // namespace detail

// The lineage of one revision: its project, spaces and item above it, its
// artifacts, and every service edge with the revision at each far end placed
// under its own hierarchy. Built once per revision and again when the client
// changes. A failure of the edges is this provider's failure, one of the
// artifacts is said in the result beside the graph without them; the caller
// invalidates either (as it does a lookup it gave up on) so that it is not
// kept. Without a client the result is empty. An invalidated lookup drops its
// late answers without building them; the building runs on pool threads.
inline const auto lineageGraphProvider =
    platform::state::FutureProvider<LineageGraphResult>::family<LineageGraphParams>(
        [](platform::state::Ref& ref, const LineageGraphParams& params) {
            return detail::buildLineageGraph(ref, params);
        },
        "lineageGraphProvider");

}  // namespace quovex::app
