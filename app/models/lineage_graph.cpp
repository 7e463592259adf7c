/*
 * Looks up how graph node and edge types are shown, in two constant tables indexed by the enum
 * value. It also formats metadata values and makes copies of nodes and graph data with a new
 * position or node list. Every public accessor goes through info(), so each table row's position
 * must match the enum value it describes. The table sizes are taken from kGraphNodeTypes and
 * kGraphEdgeTypes.
 */
#include "app/models/lineage_graph.h"

#include <QMetaType>

namespace quovex::app {

namespace {

struct NodeTypeInfo {
    QRgb color;
    const char* icon;
    const char* caption;
};

struct EdgeTypeInfo {
    QRgb color;
    const char* label;
    GraphEdgeFamily family;
    const char* name;
};

// Row i describes the node type whose value is i; caption is also the word toString puts after
// "GraphNodeType.".
constexpr std::array<NodeTypeInfo, kGraphNodeTypes.size()> kNodeTypeInfo = {{
    {0xFF4A4A4A, "folder_special", "project"},
    {0xFF4ECDC4, "folder", "space"},
    {0xFF45B7AA, "folder_open", "subSpace"},
    {0xFFFF6B6B, "inventory_2", "item"},
    {0xFFD4A574, "history", "revision"},
    {0xFF95E1D3, "attach_file", "artifact"},
    {0xFFE17055, "smart_toy", "model"},
    {0xFFFFB347, "auto_fix_high", "lora"},
    {0xFF74B9FF, "image", "image"},
    {0xFFA29BFE, "schema", "workflow"},
}};

// label is what graphEdgeTypeLabel returns, while name is the word toString puts after
// "GraphEdgeType.".
constexpr std::array<EdgeTypeInfo, kGraphEdgeTypes.size()> kEdgeTypeInfo = {{
    {0xFF888888, "belongs to", GraphEdgeFamily::hierarchy, "belongsTo"},
    {0xFF4ECDC4, "created from", GraphEdgeFamily::dependency, "createdFrom"},
    {0xFF74B9FF, "references", GraphEdgeFamily::dependency, "referenced"},
    {0xFFFF6B6B, "depends on", GraphEdgeFamily::dependency, "dependsOn"},
    {0xFFFFE66D, "derived from", GraphEdgeFamily::dependency, "derivedFrom"},
    {0xFFA29BFE, "contains", GraphEdgeFamily::hierarchy, "contains"},
}};

const NodeTypeInfo& info(GraphNodeType type) {
    // at() throws std::out_of_range for a value past the table instead of reading beyond it.
    return kNodeTypeInfo.at(static_cast<std::size_t>(type));
}

const EdgeTypeInfo& info(GraphEdgeType type) {
    return kEdgeTypeInfo.at(static_cast<std::size_t>(type));
}

}  // namespace

QColor graphNodeTypeColor(GraphNodeType type) {
    return QColor::fromRgba(info(type).color);
}

QString graphNodeTypeIcon(GraphNodeType type) {
    return QString::fromLatin1(info(type).icon);
}

QString graphNodeTypeCaption(GraphNodeType type) {
    return QString::fromLatin1(info(type).caption);
}

QString toString(GraphNodeType type) {
    return QStringLiteral("GraphNodeType.") + graphNodeTypeCaption(type);
}

QColor graphEdgeTypeColor(GraphEdgeType type) {
    return QColor::fromRgba(info(type).color);
}

QString graphEdgeTypeLabel(GraphEdgeType type) {
    return QString::fromLatin1(info(type).label);
}

GraphEdgeFamily graphEdgeTypeFamily(GraphEdgeType type) {
    return info(type).family;
}

QString toString(GraphEdgeType type) {
    return QStringLiteral("GraphEdgeType.") + QString::fromLatin1(info(type).name);
}

QString graphMetadataValueText(const QVariant& value) {
    // String lists print as "[a, b]", and an empty list as "[]".
    if (value.metaType().id() == QMetaType::QStringList) {
        return QLatin1Char('[') + value.toStringList().join(QStringLiteral(", ")) +
               QLatin1Char(']');
    }
    if (value.metaType().id() == QMetaType::Bool) {
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }
    // An invalid QVariant prints as null instead of the empty string toString would give.
    if (!value.isValid()) {
        return QStringLiteral("null");
    }
    // Everything else uses QVariant's own conversion, which gives an empty string for types it
    // cannot convert.
    return value.toString();
}

// Only the position changes; every other field is copied.
GraphNode GraphNode::copyWith(QPointF position) const {
    Fields fields = f_;
    fields.position = position;
    return GraphNode(std::move(fields));
}

// Only the node list is replaced; the other fields are copied.
LineageGraphData LineageGraphData::copyWith(QList<GraphNode> nodes) const {
    Fields fields = f_;
    fields.nodes = std::move(nodes);
    return LineageGraphData(std::move(fields));
}

}  // namespace quovex::app
