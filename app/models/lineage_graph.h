#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QVariant>

#include <array>
#include <optional>
#include <utility>

namespace quovex::app {

// Node types in legend order.
enum class GraphNodeType {
    project,
    space,
    subSpace,
    item,
    revision,
    artifact,
    model,
    lora,
    image,
    workflow,
};

// Edge types in drawing-table order.
enum class GraphEdgeType {
    belongsTo,
    createdFrom,
    referenced,
    dependsOn,
    derivedFrom,
    contains,
};

// How the graph view draws an edge type.
enum class GraphEdgeFamily {
    hierarchy,
    dependency,
};

inline constexpr std::array kGraphNodeTypes = {
    GraphNodeType::project,  GraphNodeType::space,    GraphNodeType::subSpace, GraphNodeType::item,
    GraphNodeType::revision, GraphNodeType::artifact, GraphNodeType::model,    GraphNodeType::lora,
    GraphNodeType::image,    GraphNodeType::workflow,
};

inline constexpr std::array kGraphEdgeTypes = {
    GraphEdgeType::belongsTo, GraphEdgeType::createdFrom, GraphEdgeType::referenced,
    GraphEdgeType::dependsOn, GraphEdgeType::derivedFrom, GraphEdgeType::contains,
};

QColor graphNodeTypeColor(GraphNodeType type);
// The Material Icons ligature name.
QString graphNodeTypeIcon(GraphNodeType type);
// The value's name as the legend shows it ("subSpace"); headers and chips
// show it in upper case.
QString graphNodeTypeCaption(GraphNodeType type);
// "GraphNodeType.subSpace".
QString toString(GraphNodeType type);

QColor graphEdgeTypeColor(GraphEdgeType type);
QString graphEdgeTypeLabel(GraphEdgeType type);
GraphEdgeFamily graphEdgeTypeFamily(GraphEdgeType type);
// "GraphEdgeType.belongsTo".
QString toString(GraphEdgeType type);

// Properties of a node or edge in insertion order. Copies share one storage,
// so a node's copy keeps the very same map.
using GraphMetadata = QList<std::pair<QString, QVariant>>;

// The text a property value is listed with.
QString graphMetadataValueText(const QVariant& value);

// One node of the drawn graph.
class GraphNode {
  public:
    struct Fields {
        QString id;
        QString label;
        GraphNodeType type = GraphNodeType::item;
        std::optional<QString> qref;
        GraphMetadata metadata;
        // Top-left corner in unscaled graph units; (0, 0) is not placed yet.
        QPointF position;
        bool isFocus = false;
    };

    explicit GraphNode(Fields fields) : f_(std::move(fields)) {}

    const QString& id() const { return f_.id; }
    const QString& label() const { return f_.label; }
    GraphNodeType type() const { return f_.type; }
    const std::optional<QString>& qref() const { return f_.qref; }
    const GraphMetadata& metadata() const { return f_.metadata; }
    const QPointF& position() const { return f_.position; }
    bool isFocus() const { return f_.isFocus; }

    GraphNode copyWith(QPointF position) const;

  private:
    Fields f_;
};

// One directed edge; its ends may name ids that no node has.
class GraphEdge {
  public:
    struct Fields {
        QString sourceId;
        QString targetId;
        GraphEdgeType type = GraphEdgeType::belongsTo;
        GraphMetadata metadata;
    };

    explicit GraphEdge(Fields fields) : f_(std::move(fields)) {}

    const QString& sourceId() const { return f_.sourceId; }
    const QString& targetId() const { return f_.targetId; }
    GraphEdgeType type() const { return f_.type; }
    const GraphMetadata& metadata() const { return f_.metadata; }

  private:
    Fields f_;
};

// The whole graph. Node order is layout and stacking order; edge order is
// drawing order.
class LineageGraphData {
  public:
    struct Fields {
        QList<GraphNode> nodes;
        QList<GraphEdge> edges;
        std::optional<GraphNode> rootNode;
        std::optional<GraphNode> focusNode;
    };

    explicit LineageGraphData(Fields fields) : f_(std::move(fields)) {}

    const QList<GraphNode>& nodes() const { return f_.nodes; }
    const QList<GraphEdge>& edges() const { return f_.edges; }
    const std::optional<GraphNode>& rootNode() const { return f_.rootNode; }
    const std::optional<GraphNode>& focusNode() const { return f_.focusNode; }

    // Keeps edges, rootNode and focusNode as they are.
    LineageGraphData copyWith(QList<GraphNode> nodes) const;

  private:
    Fields f_;
};

}  // namespace quovex::app
