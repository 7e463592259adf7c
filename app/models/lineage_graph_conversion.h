#pragma once

#include <QString>

#include "app/models/lineage_graph.h"
#include "app/models/lineage_info.h"

namespace quovex::app {

// The detail panel's view of a built lineage: nodes unplaced, the first
// project node as root, the (last) focus node as focus.
LineageGraphData convertToGraphData(const LineageGraphResult& result);

// By the type in lower case; an unknown type is an item.
GraphNodeType mapNodeType(const QString& type);

// By the type in upper case; "CONTAINS" is drawn as belonging, an unknown
// type as a reference.
GraphEdgeType mapEdgeType(const QString& edgeType);

}  // namespace quovex::app
