/*
 * Checks the lineage graph built for one focus revision and its conversion to the view model. Each
 * test fills the GetEdges and GetArtifacts answers, and serve() hands them to a fake asset
 * service. build() then awaits lineageGraphProvider for a LineageGraphParams key, in a container
 * whose client points at that fake. The expected graph holds the focus revision's hierarchy from
 * project through spaces and item, and its artifacts typed by location. It also holds each
 * revision at the far end of an edge, with the part of its own hierarchy not yet present. Failure
 * tests check which service errors fail the whole lookup, which are only recorded, and what is
 * logged.
 */
#include <QtTest>

#include <memory>
#include <string>

#include "app/models/lineage_graph_conversion.h"
#include "app/providers/client_provider.h"
#include "app/providers/lineage_graph_provider.h"
#include "platform/log/debug_log.h"
#include "platform/state/state.h"
#include "quovex/quovex_client.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_asset_service.h"

using namespace quovex::app;
using quovex::platform::LogCapture;
using quovex::platform::state::ProviderContainer;
using quovex::sdk::QuovexClient;
using quovex::test::awaitTask;
using quovex::test::FakeAssetService;

namespace {

// Focus revision qref; artifact qrefs are built from it by appending "&a=" and a name.
const QString kFocus = "qref://p/a/b/hero.image?r=3";

LineageGraphParams params(QStringList tags = {}, QString spacePath = "a/b",
                          QString revisionQref = kFocus) {
    return LineageGraphParams{
        .revisionQref = revisionQref,
        .itemQref =
            "qref://p/" + (spacePath.isEmpty() ? QString() : spacePath + "/") + "hero.image",
        .itemName = "hero",
        .kind = "image",
        .projectName = "p",
        .spacePath = spacePath,
        .revisionNumber = 3,
        .tags = std::move(tags),
    };
}

quovex::Edge edge(const std::string& source, const std::string& target, const std::string& type) {
    quovex::Edge e;
    e.mutable_source_qref()->set_uri(source);
    e.mutable_target_qref()->set_uri(target);
    e.set_edge_type(type);
    return e;
}

quovex::ArtifactResponse artifact(const std::string& name, const std::string& location,
                                  const std::string& author = "") {
    quovex::ArtifactResponse a;
    a.mutable_qref()->set_uri(kFocus.toStdString() + "&a=" + name);
    a.set_name(name);
    a.set_location(location);
    a.set_author(author);
    return a;
}

QStringList idsOf(const LineageGraphResult& result) {
    QStringList ids;
    for (const LineageNodeInfo& node : result.nodes) {
        ids.append(node.id);
    }
    return ids;
}

QStringList edgesOf(const LineageGraphResult& result) {
    QStringList lines;
    for (const LineageEdgeInfo& e : result.edges) {
        // Renders an edge as "source -TYPE-> target", with the type as the result holds it, so
        // differences of case show.
        lines.append(e.sourceId + " -" + e.edgeType + "-> " + e.targetId);
    }
    return lines;
}

// Null when no node has the id; the pointer is into result.nodes and is valid only as long as
// result.
const LineageNodeInfo* nodeById(const LineageGraphResult& result, const QString& id) {
    for (const LineageNodeInfo& node : result.nodes) {
        if (node.id == id) {
            return &node;
        }
    }
    return nullptr;
}

QStringList metadataOf(const LineageNodeInfo& node) {
    QStringList entries;
    // Keeps the metadata's own iteration order, which the tests compare entry by entry.
    for (const auto& [key, value] : node.metadata) {
        entries.append(key + "=" + value.toString());
    }
    return entries;
}

}  // namespace

class LineageGraphProviderTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<FakeAssetService> fake;
    std::shared_ptr<QuovexClient> client;
    std::unique_ptr<ProviderContainer> container;
    // Answers for the next build: emptied in init and filled by each test before build or serve.
    quovex::GetEdgesResponse edges;
    quovex::GetArtifactsResponse artifacts;

    // Copies the current answers into the fake. build calls it itself; buildFailure does not, so
    // its callers serve first.
    void serve() {
        fake->setResponse<quovex::GetEdgesRequest>(edges);
        fake->setResponse<quovex::GetArtifactsRequest>(artifacts);
    }

    LineageGraphResult build(const LineageGraphParams& p) {
        serve();
        // A capture-less coroutine lambda whose container reference and key are parameters, so
        // they live in the coroutine frame for as long as awaitTask runs it.
        return awaitTask(
            [](ProviderContainer& c, LineageGraphParams key) -> QCoro::Task<LineageGraphResult> {
                co_return co_await c.read(lineageGraphProvider(std::move(key)).future());
            }(*container, p));
    }

    // The text of the failure the lookup ended with, none when it gave a result.
    // The service's answers are those set before.
    std::optional<QString> buildFailure(const LineageGraphParams& p) {
        try {
            awaitTask([](ProviderContainer& c,
                         LineageGraphParams key) -> QCoro::Task<LineageGraphResult> {
                co_return co_await c.read(lineageGraphProvider(std::move(key)).future());
            }(*container, p));
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return std::nullopt;
    }

  private slots:
    void init() {
        fake = std::make_unique<FakeAssetService>();
        client = std::make_shared<QuovexClient>(fake->host(), fake->port(), false);
        // Every provider reading quovexClientProvider gets this client, which talks to the fake.
        container = std::make_unique<ProviderContainer>(
            std::vector{quovexClientProvider.overrideWithValue(client)});
        edges = {};
        artifacts = {};
    }

    void cleanup() {
        // Torn down in reverse order: the container holds the client, and the client is connected
        // to the fake.
        container.reset();
        client.reset();
        fake.reset();
    }

    void hierarchyAboveTheFocusRevision() {
        // Space path a/b yields two space nodes, the deeper one typed subSpace. The "latest" tag
        // puts (Latest) in the focus label, and all tags, joined by ", ", go into its metadata.
        const LineageGraphResult result = build(params({"latest", "approved"}));
        QCOMPARE(idsOf(result),
                 QStringList({"project:p", "space:p/a", "space:p/a/b",
                              "item:qref://p/a/b/hero.image", "revision:" + kFocus}));
        QCOMPARE(
            edgesOf(result),
            QStringList({"project:p -BELONGS_TO-> space:p/a", "space:p/a -BELONGS_TO-> space:p/a/b",
                         "space:p/a/b -BELONGS_TO-> item:qref://p/a/b/hero.image",
                         "item:qref://p/a/b/hero.image -BELONGS_TO-> revision:" + kFocus}));
        const LineageNodeInfo& a = result.nodes.at(1);
        QCOMPARE(a.type, "space");
        QCOMPARE(a.label, "a");
        QCOMPARE(metadataOf(a), QStringList({"Space=a", "Path=p/a"}));
        QCOMPARE(result.nodes.at(2).type, "subSpace");
        QCOMPARE(result.nodes.at(2).qref, "qref://p/a/b");
        const LineageNodeInfo& focus = result.nodes.at(4);
        QVERIFY(focus.isFocus);
        QCOMPARE(focus.label, "v3 (Latest)");
        QCOMPARE(metadataOf(focus),
                 QStringList({"Revision=3", "Item=hero", "Kind=image", "Tags=latest, approved"}));
        QCOMPARE(result.focusNodeId, "revision:" + kFocus);
        QCOMPARE(metadataOf(result.nodes.at(0)), QStringList({"Project=p"}));
    }

    void focusLabelAndTags_data() {
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("hasTags");
        // Only the exact lower-case tag latest adds (Latest); "Latest" still counts as a tag for
        // the Tags= entry. With no tags there is no Tags= entry at all.
        QTest::newRow("no tags") << QStringList() << "v3" << false;
        QTest::newRow("Latest in capitals") << QStringList({"Latest"}) << "v3" << true;
        QTest::newRow("latest") << QStringList({"latest"}) << "v3 (Latest)" << true;
    }
    void focusLabelAndTags() {
        QFETCH(QStringList, tags);
        QFETCH(QString, label);
        QFETCH(bool, hasTags);
        const LineageGraphResult result = build(params(tags));
        const LineageNodeInfo* focus = nodeById(result, "revision:" + kFocus);
        QVERIFY(focus);
        QCOMPARE(focus->label, label);
        QCOMPARE(metadataOf(*focus).last().startsWith("Tags="), hasTags);
    }

    void anEmptySpacePathHangsTheItemFromTheProject() {
        // Three nodes, project, item and revision, with the item hanging straight from the
        // project.
        const LineageGraphResult result = build(params({}, ""));
        QCOMPARE(idsOf(result).size(), 3);
        QCOMPARE(edgesOf(result).first(), "project:p -BELONGS_TO-> item:qref://p/hero.image");
    }

    void artifactsAreTypedByTheirLocation() {
        *artifacts.add_artifacts() = artifact("weights", "/m/w.SAFETENSORS", "ana");
        *artifacts.add_artifacts() = artifact("plate", "/r/p.exr");
        *artifacts.add_artifacts() = artifact("graph", "https://h/g.json");
        *artifacts.add_artifacts() = artifact("still", "/r/s.Jpeg");
        const LineageGraphResult result = build(params());
        const QString prefix = "artifact:" + kFocus + "&a=";
        // The type comes from the location's extension regardless of case: .SAFETENSORS is a
        // model, .json a workflow and .Jpeg an image, while .exr falls back to artifact.
        QCOMPARE(nodeById(result, prefix + "weights")->type, "model");
        QCOMPARE(nodeById(result, prefix + "plate")->type, "artifact");
        QCOMPARE(nodeById(result, prefix + "graph")->type, "workflow");
        QCOMPARE(nodeById(result, prefix + "still")->type, "image");
        QCOMPARE(metadataOf(*nodeById(result, prefix + "weights")),
                 QStringList({"Artifact=weights", "Location=/m/w.SAFETENSORS", "Type=model",
                              "Author=ana"}));
        QVERIFY(
            edgesOf(result).contains("revision:" + kFocus + " -CONTAINS-> " + prefix + "plate"));
    }

    void farRevisionsGetTheirOwnHierarchyOnce() {
        const std::string focus = kFocus.toStdString();
        *edges.add_edges() = edge(focus, "qref://q/x/y/src.lora?r=1", "DERIVED_FROM");
        *edges.add_edges() = edge(focus, "qref://q/x/y/src.lora?r=2", "Derived_From");
        *edges.add_edges() = edge("qref://p/a/other.model?r=5", focus, "DEPENDS_ON");
        *edges.add_edges() = edge("qref://p/a/other.model?r=5", focus, "DEPENDS_ON");
        // The two revisions of src.lora share one hierarchy: project q, spaces q/x and q/x/y and
        // the item are added once, with the first. other.model lies in the existing project p and
        // space p/a, so only its item is added. The repeated DEPENDS_ON edge appears twice, though
        // its node is added once, and Derived_From keeps its case.
        const LineageGraphResult result = build(params());
        // mid(5) skips the five nodes of the focus hierarchy; mid(4) below skips its four edges.
        QCOMPARE(idsOf(result).mid(5),
                 QStringList(
                     {"revision:qref://q/x/y/src.lora?r=1", "project:q", "space:q/x", "space:q/x/y",
                      "item:qref://q/x/y/src.lora", "revision:qref://q/x/y/src.lora?r=2",
                      "revision:qref://p/a/other.model?r=5", "item:qref://p/a/other.model"}));
        const QStringList lines = edgesOf(result);
        QCOMPARE(
            lines.mid(4),
            QStringList({
                "project:q -BELONGS_TO-> space:q/x",
                "space:q/x -BELONGS_TO-> space:q/x/y",
                "space:q/x/y -BELONGS_TO-> item:qref://q/x/y/src.lora",
                "item:qref://q/x/y/src.lora -BELONGS_TO-> revision:qref://q/x/y/src.lora?r=1",
                "revision:" + kFocus + " -DERIVED_FROM-> revision:qref://q/x/y/src.lora?r=1",
                "item:qref://q/x/y/src.lora -BELONGS_TO-> revision:qref://q/x/y/src.lora?r=2",
                "revision:" + kFocus + " -Derived_From-> revision:qref://q/x/y/src.lora?r=2",
                // The existing space p/a gets only the new item below it.
                "space:p/a -BELONGS_TO-> item:qref://p/a/other.model",
                "item:qref://p/a/other.model -BELONGS_TO-> revision:qref://p/a/other.model?r=5",
                "revision:qref://p/a/other.model?r=5 -DEPENDS_ON-> revision:" + kFocus,
                "revision:qref://p/a/other.model?r=5 -DEPENDS_ON-> revision:" + kFocus,
            }));
        const LineageNodeInfo* far = nodeById(result, "revision:qref://q/x/y/src.lora?r=1");
        // A far revision is labelled by item name and number and typed by its kind. Its Space
        // entry is the path without the project; project q, unlike p, gets no metadata.
        QCOMPARE(far->label, "src v1");
        QCOMPARE(far->type, "lora");
        QCOMPARE(metadataOf(*far),
                 QStringList({"Item=src", "Kind=lora", "Revision=1", "Project=q", "Space=x/y"}));
        QCOMPARE(nodeById(result, "revision:qref://p/a/other.model?r=5")->type, "model");
        QCOMPARE(metadataOf(*nodeById(result, "project:q")), QStringList());
    }

    // A failed lookup is a failure, never an empty lineage: the view says so.
    void aBadFarQrefFailsTheWholeBuild() {
        *edges.add_edges() = edge(kFocus.toStdString(), "not a qref", "REFERENCED");
        // The target "not a qref" cannot be parsed, and the whole lookup fails with a logged line.
        // The answers are served here because buildFailure does not serve them.
        serve();
        LogCapture log;
        QVERIFY(buildFailure(params()).has_value());
        QVERIFY(log.contains("Failed to build lineage graph: "));
    }

    void aFailingArtifactCallKeepsTheRest() {
        *edges.add_edges() = edge(kFocus.toStdString(), "qref://p/z.image?r=1", "CREATED_FROM");
        serve();
        // Only the artifacts call fails. The graph is still built from the edges, and the failure
        // text is kept in artifactsFailure.
        fake->setStatus<quovex::GetArtifactsRequest>(grpc::StatusCode::UNAVAILABLE, "down");
        LogCapture log;
        const LineageGraphResult result = awaitTask(
            [](ProviderContainer& c, LineageGraphParams key) -> QCoro::Task<LineageGraphResult> {
                co_return co_await c.read(lineageGraphProvider(std::move(key)).future());
            }(*container, params()));
        QVERIFY(log.contains("Failed to fetch artifacts for revision: "));
        QVERIFY2(result.artifactsFailure && result.artifactsFailure->contains("down"),
                 qPrintable(result.artifactsFailure.value_or("none")));
        QVERIFY(nodeById(result, "revision:qref://p/z.image?r=1"));
        QCOMPARE(edgesOf(result).last(),
                 "revision:" + kFocus + " -CREATED_FROM-> revision:qref://p/z.image?r=1");
    }

    void aServiceFailureIsTheLookupsFailure() {
        // A failing GetEdges call fails the lookup, and the failure text carries the service's
        // message.
        fake->setStatus<quovex::GetEdgesRequest>(grpc::StatusCode::INTERNAL, "boom");
        LogCapture log;
        const std::optional<QString> failure = buildFailure(params());
        QVERIFY2(failure && failure->contains("boom"), qPrintable(failure.value_or("none")));
        QVERIFY(log.contains("Failed to build lineage graph: "));
    }

    void noClientGivesTheEmptyResultSilently() {
        // Replaces the container with one whose client is null; the old container is destroyed by
        // the assignment.
        container = std::make_unique<ProviderContainer>(
            std::vector{quovexClientProvider.overrideWithValue(std::shared_ptr<QuovexClient>())});
        LogCapture log;
        QVERIFY(build(params()).isEmpty());
        QVERIFY(log.lines().isEmpty());
    }

    void eachRevisionIsBuiltOnce() {
        // The second key shares the revision qref but has other tags and another name, yet it gets
        // the first graph. Its label stays v3 without (Latest), and GetEdges was called once.
        const LineageGraphResult first = build(params());
        LineageGraphParams renamed = params({"latest"});
        renamed.itemName = "another name";
        const LineageGraphResult second = build(renamed);
        QCOMPARE(nodeById(second, "revision:" + kFocus)->label, "v3");
        QCOMPARE(fake->calls("GetEdges").size(), 1);
    }

    void conversionToTheViewModel() {
        *artifacts.add_artifacts() = artifact("still", "/r/s.png");
        *edges.add_edges() = edge(kFocus.toStdString(), "qref://p/z.workflow?r=1", "CONTAINS");
        // Eight nodes: the five of the hierarchy, then the png artifact at index 5 typed image,
        // then the far revision and its item under project p. The last edge is the far CONTAINS
        // edge, which maps to belongsTo.
        const LineageGraphData graph = convertToGraphData(build(params()));
        QCOMPARE(graph.nodes().size(), 8);
        QCOMPARE(graph.rootNode()->id(), "project:p");
        QCOMPARE(graph.focusNode()->id(), "revision:" + kFocus);
        QVERIFY(graph.nodes().at(2).type() == GraphNodeType::subSpace);
        QVERIFY(graph.nodes().at(5).type() == GraphNodeType::image);
        QVERIFY(graph.edges().last().type() == GraphEdgeType::belongsTo);
    }

    void edgeTypeConversion_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<GraphEdgeType>("type");
        QTest::newRow("belongs") << "BELONGS_TO" << GraphEdgeType::belongsTo;
        // CONTAINS maps to belongsTo, matching ignores case, and any unknown type becomes
        // referenced.
        QTest::newRow("contains") << "CONTAINS" << GraphEdgeType::belongsTo;
        QTest::newRow("mixed case") << "Derived_From" << GraphEdgeType::derivedFrom;
        QTest::newRow("created") << "created_from" << GraphEdgeType::createdFrom;
        QTest::newRow("depends") << "DEPENDS_ON" << GraphEdgeType::dependsOn;
        QTest::newRow("referenced") << "REFERENCED" << GraphEdgeType::referenced;
        QTest::newRow("unknown") << "INSPIRED_BY" << GraphEdgeType::referenced;
    }
    void edgeTypeConversion() {
        QFETCH(QString, text);
        QFETCH(GraphEdgeType, type);
        QVERIFY(mapEdgeType(text) == type);
    }

    void nodeTypeConversion_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<GraphNodeType>("type");
        // Matching ignores case here too; an unknown kind becomes item.
        QTest::newRow("subspace") << "subspace" << GraphNodeType::subSpace;
        QTest::newRow("subSpace") << "subSpace" << GraphNodeType::subSpace;
        QTest::newRow("LORA") << "LORA" << GraphNodeType::lora;
        QTest::newRow("unknown") << "checkpoint" << GraphNodeType::item;
    }
    void nodeTypeConversion() {
        QFETCH(QString, text);
        QFETCH(GraphNodeType, type);
        QVERIFY(mapNodeType(text) == type);
    }
};

QTEST_GUILESS_MAIN(LineageGraphProviderTest)
#include "test_lineage_graph_provider.moc"
