/*
 * Turns a built lineage, whose nodes and edges carry plain string types, into the graph model the
 * detail panel draws. convertToGraphData keeps the order of both lists, maps each node type
 * through mapNodeType and each edge type through mapEdgeType, and picks the root and focus nodes
 * while it copies nodes. Positions stay at (0, 0), so the nodes still have to be placed, and edges
 * get no metadata.
 */
#include "app/models/lineage_graph_conversion.h"

#include <utility>

namespace quovex::app {

// Compares against each caption in lower case, so "SubSpace" and "SUBSPACE" both give subSpace;
// the first match in kGraphNodeTypes order is returned.
GraphNodeType mapNodeType(const QString& type) {
    const QString lower = type.toLower();
    for (GraphNodeType candidate : kGraphNodeTypes) {
        if (graphNodeTypeCaption(candidate).toLower() == lower) {
            return candidate;
        }
    }
    return GraphNodeType::item;
}

GraphEdgeType mapEdgeType(const QString& edgeType) {
    // "CONTAINS" maps to belongsTo, so this table never yields GraphEdgeType::contains.
    static const std::pair<const char*, GraphEdgeType> kTable[] = {
        {"BELONGS_TO", GraphEdgeType::belongsTo},     {"CONTAINS", GraphEdgeType::belongsTo},
        {"CREATED_FROM", GraphEdgeType::createdFrom}, {"REFERENCED", GraphEdgeType::referenced},
        {"DEPENDS_ON", GraphEdgeType::dependsOn},     {"DERIVED_FROM", GraphEdgeType::derivedFrom},
    };
    const QString upper = edgeType.toUpper();
    for (const auto& [name, type] : kTable) {
        if (upper == QLatin1String(name)) {
            return type;
        }
    }
    // Any name not in the table, such as "LINKS", is drawn as a reference.
    return GraphEdgeType::referenced;
}

LineageGraphData convertToGraphData(const LineageGraphResult& result) {
    LineageGraphData::Fields fields;
    fields.nodes.reserve(result.nodes.size());
    for (const LineageNodeInfo& info : result.nodes) {
        GraphNode node(GraphNode::Fields{
            .id = info.id,
            .label = info.label,
            .type = mapNodeType(info.type),
            .qref = info.qref,
            .metadata = info.metadata,
            .isFocus = info.isFocus,
        });
        // Root and focus are copied before the node is moved into the list below; only the first
        // project node becomes root, while a later focus node replaces an earlier one.
        if (!fields.rootNode && node.type() == GraphNodeType::project) {
            fields.rootNode = node;
        }
        if (node.isFocus()) {
            fields.focusNode = node;
        }
        fields.nodes.append(std::move(node));
    }
    fields.edges.reserve(result.edges.size());
    for (const LineageEdgeInfo& info : result.edges) {
        fields.edges.append(GraphEdge(GraphEdge::Fields{
            .sourceId = info.sourceId,
            .targetId = info.targetId,
            .type = mapEdgeType(info.edgeType),
        }));
    }
    return LineageGraphData(std::move(fields));
}

}  // namespace quovex::app
