/*
 * Tests the lineage graph value types: the fixed colour, icon, caption and enum text of each node
 * type, and the colour, label and family of each edge type. It also covers GraphNode copies that
 * change only the position, LineageGraphData copies that swap the node list, and the display text
 * of metadata values. The `node` helper builds a node whose label, qref and metadata are all
 * derived from its id.
 */
#include <QtTest>

#include "app/models/lineage_graph.h"

using namespace quovex::app;

namespace {

GraphNode node(const QString& id, GraphNodeType type = GraphNodeType::item) {
    return GraphNode(GraphNode::Fields{
        .id = id,
        .label = id,
        .type = type,
        .qref = "qref://p/" + id + ".image",
        .metadata = {{"Item", id}, {"Kind", "image"}},
    });
}

}  // namespace

class LineageGraphTest : public QObject {
    Q_OBJECT
  private slots:
    // Colours are written as 0xAARRGGBB with full alpha. Each row tag equals the type's caption
    // and enum name, which `nodeTypes` relies on.
    void nodeTypes_data() {
        QTest::addColumn<GraphNodeType>("type");
        QTest::addColumn<uint>("argb");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("text");
        QTest::newRow("project") << GraphNodeType::project << 0xFF4A4A4Au << "folder_special"
                                 << "GraphNodeType.project";
        QTest::newRow("space") << GraphNodeType::space << 0xFF4ECDC4u << "folder"
                               << "GraphNodeType.space";
        QTest::newRow("subSpace") << GraphNodeType::subSpace << 0xFF45B7AAu << "folder_open"
                                  << "GraphNodeType.subSpace";
        QTest::newRow("item") << GraphNodeType::item << 0xFFFF6B6Bu << "inventory_2"
                              << "GraphNodeType.item";
        QTest::newRow("revision") << GraphNodeType::revision << 0xFFD4A574u << "history"
                                  << "GraphNodeType.revision";
        QTest::newRow("artifact") << GraphNodeType::artifact << 0xFF95E1D3u << "attach_file"
                                  << "GraphNodeType.artifact";
        QTest::newRow("model") << GraphNodeType::model << 0xFFE17055u << "smart_toy"
                               << "GraphNodeType.model";
        QTest::newRow("lora") << GraphNodeType::lora << 0xFFFFB347u << "auto_fix_high"
                              << "GraphNodeType.lora";
        QTest::newRow("image") << GraphNodeType::image << 0xFF74B9FFu << "image"
                               << "GraphNodeType.image";
        QTest::newRow("workflow") << GraphNodeType::workflow << 0xFFA29BFEu << "schema"
                                  << "GraphNodeType.workflow";
    }
    void nodeTypes() {
        QFETCH(GraphNodeType, type);
        QFETCH(uint, argb);
        QFETCH(QString, icon);
        QFETCH(QString, text);
        // QColor::rgba() returns the colour as a QRgb in the same 0xAARRGGBB layout as the table.
        QCOMPARE(graphNodeTypeColor(type).rgba(), argb);
        QCOMPARE(graphNodeTypeIcon(type), icon);
        QCOMPARE(toString(type), text);
        // currentDataTag() is the row name, so renaming a row would break this check.
        QCOMPARE(graphNodeTypeCaption(type), QString::fromLatin1(QTest::currentDataTag()));
    }

    // kGraphNodeTypes sets the legend order. Captions keep the enum's camel case, so subSpace
    // upper-cases to SUBSPACE.
    void legendFollowsTheDeclaredOrder() {
        QStringList captions;
        for (GraphNodeType type : kGraphNodeTypes) {
            captions.append(graphNodeTypeCaption(type));
        }
        QCOMPARE(captions, QStringList({"project", "space", "subSpace", "item", "revision",
                                        "artifact", "model", "lora", "image", "workflow"}));
        QCOMPARE(graphNodeTypeCaption(GraphNodeType::subSpace).toUpper(), "SUBSPACE");
    }

    // Only belongsTo and contains fall in the hierarchy family; the other edge types are
    // dependencies. Row tags must equal the enum names for the toString check below.
    void edgeTypes_data() {
        QTest::addColumn<GraphEdgeType>("type");
        QTest::addColumn<uint>("argb");
        QTest::addColumn<QString>("label");
        QTest::addColumn<GraphEdgeFamily>("family");
        QTest::newRow("belongsTo") << GraphEdgeType::belongsTo << 0xFF888888u << "belongs to"
                                   << GraphEdgeFamily::hierarchy;
        QTest::newRow("createdFrom") << GraphEdgeType::createdFrom << 0xFF4ECDC4u << "created from"
                                     << GraphEdgeFamily::dependency;
        QTest::newRow("referenced") << GraphEdgeType::referenced << 0xFF74B9FFu << "references"
                                    << GraphEdgeFamily::dependency;
        QTest::newRow("dependsOn") << GraphEdgeType::dependsOn << 0xFFFF6B6Bu << "depends on"
                                   << GraphEdgeFamily::dependency;
        QTest::newRow("derivedFrom") << GraphEdgeType::derivedFrom << 0xFFFFE66Du << "derived from"
                                     << GraphEdgeFamily::dependency;
        QTest::newRow("contains") << GraphEdgeType::contains << 0xFFA29BFEu << "contains"
                                  << GraphEdgeFamily::hierarchy;
    }
    void edgeTypes() {
        QFETCH(GraphEdgeType, type);
        QFETCH(uint, argb);
        QFETCH(QString, label);
        QFETCH(GraphEdgeFamily, family);
        QCOMPARE(graphEdgeTypeColor(type).rgba(), argb);
        QCOMPARE(graphEdgeTypeLabel(type), label);
        QVERIFY(graphEdgeTypeFamily(type) == family);
        QCOMPARE(toString(type), "GraphEdgeType." + QString::fromLatin1(QTest::currentDataTag()));
    }

    // A node built without a position sits at (0, 0). copyWith given a point returns a copy at
    // that point.
    void aNodeWithoutPositionIsUnplaced() {
        QCOMPARE(node("a").position(), QPointF(0, 0));
        QCOMPARE(node("a").copyWith({12.5, -3}).position(), QPointF(12.5, -3));
    }

    // Moving a node keeps every other field, and the copy's metadata list shares its implicitly
    // shared data with the original instead of copying it. The original keeps its position.
    void movingANodeKeepsEverythingElseAndSharesTheMetadata() {
        GraphNode::Fields fields{.id = "revision:r",
                                 .label = "v3 (Latest)",
                                 .type = GraphNodeType::revision,
                                 .qref = "qref://p/i.image?r=3",
                                 .metadata = {{"Revision", "3"}},
                                 .isFocus = true};
        const GraphNode original(fields);
        const GraphNode moved = original.copyWith({40, 80});
        QCOMPARE(moved.position(), QPointF(40, 80));
        QCOMPARE(moved.id(), original.id());
        QCOMPARE(moved.label(), original.label());
        QVERIFY(moved.type() == original.type());
        QCOMPARE(moved.qref(), original.qref());
        QVERIFY(moved.isFocus());
        // isSharedWith is true only when both QLists point at the same shared data.
        QVERIFY(moved.metadata().isSharedWith(original.metadata()));
        QCOMPARE(original.position(), QPointF(0, 0));
    }

    // copyWith given a list of nodes replaces only the node list. The edge list stays shared, and
    // rootNode and focusNode still hold the objects given at construction.
    void replacingNodesKeepsEdgesRootAndFocus() {
        const GraphNode root = node("project:p", GraphNodeType::project);
        const GraphNode focus = node("revision:r", GraphNodeType::revision);
        const LineageGraphData graph(LineageGraphData::Fields{
            .nodes = {root, focus},
            .edges = {GraphEdge({.sourceId = "project:p",
                                 .targetId = "revision:r",
                                 .type = GraphEdgeType::belongsTo})},
            .rootNode = root,
            .focusNode = focus,
        });
        const LineageGraphData moved =
            graph.copyWith({root.copyWith({10, 10}), focus.copyWith({10, 200})});
        QCOMPARE(moved.nodes().at(1).position(), QPointF(10, 200));
        QVERIFY(moved.edges().isSharedWith(graph.edges()));
        // The old root and focus objects, positions and all.
        QCOMPARE(moved.rootNode()->position(), QPointF(0, 0));
        QCOMPARE(moved.focusNode()->position(), QPointF(0, 0));
        // The source graph's node list is unchanged by the copy.
        QCOMPARE(graph.nodes().at(1).position(), QPointF(0, 0));
    }

    // Metadata keeps insertion order and is not sorted. Values can be numbers, texts, string lists
    // or bools, and graphMetadataValueText renders a list in brackets with ", " between items.
    void metadataIsListedInInsertionOrder() {
        const GraphNode n(GraphNode::Fields{.id = "x",
                                            .label = "x",
                                            .type = GraphNodeType::item,
                                            .metadata = {{"Zeta", 1}, {"Alpha", "a"}}});
        QCOMPARE(n.metadata().at(0).first, "Zeta");
        QCOMPARE(graphMetadataValueText(n.metadata().at(0).second), "1");
        QCOMPARE(graphMetadataValueText(QStringList{"a", "b"}), "[a, b]");
        QCOMPARE(graphMetadataValueText(true), "true");
    }
};

QTEST_GUILESS_MAIN(LineageGraphTest)
#include "test_lineage_graph.moc"
