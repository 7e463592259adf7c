/*
 * Builds the lineage graph around one revision: the chain of project, spaces, item and focus
 * revision, the focus's artifacts, and the service's edges with nodes and parent chains for the
 * revisions at their far ends. buildLineageGraph waits for the client and runs build, which
 * fetches edges, validates them on a pool thread, fetches artifacts (a failure there is only
 * noted) and assembles the graph on a pool thread. A shared abandoned flag, set when the provider
 * member is disposed, lets build drop late answers. NodeMap and EdgeList keep insertion order
 * while answering membership through hashes, and large results are destroyed on a background
 * thread.
 */
#include "app/providers/lineage_graph_provider.h"

#include <QHash>
#include <QSet>

#include <QThreadPool>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/core/utils/failure_reason.h"
#include "app/providers/client_provider.h"
#include "platform/async/background_worker.h"
#include "platform/async/error_text.h"
#include "platform/log/debug_log.h"
#include "quovex/quovex_client.h"
#include "sdk/src/freed_memory.h"
#include "sdk/src/models/edge.h"
#include "sdk/src/qref.h"
#include "sdk/src/unary_call.h"

namespace quovex::app {

namespace {

using platform::debugLog;

// Nodes by id in insertion order; putting an id again replaces it in place.
class NodeMap {
  public:
    bool contains(const QString& id) const { return index_.contains(id); }

    // Replacing keeps the node's first position, so putting an id again does not reorder the list;
    // index_ maps each id to its position in nodes_.
    void put(LineageNodeInfo node) {
        if (const auto found = index_.constFind(node.id); found != index_.cend()) {
            nodes_[*found] = std::move(node);
            return;
        }
        index_.insert(node.id, nodes_.size());
        nodes_.append(std::move(node));
    }

    // Moves the list out while index_ keeps its positions, so take is called once, after the last
    // put.
    QList<LineageNodeInfo> take() { return std::move(nodes_); }

  private:
    QList<LineageNodeInfo> nodes_;
    QHash<QString, qsizetype> index_;
};

constexpr auto kBelongsTo = "BELONGS_TO";

// Edges in the order they are made. The "add unless present" rule asks
// whether a belonging edge with both ends exists; the services set no limit
// on edges, so that question is answered by a set, not by a scan.
class EdgeList {
  public:
    // Any BELONGS_TO edge is recorded in belonging_, however it is added, so
    // appendBelongsToUnlessPresent also sees edges appended directly.
    void append(LineageEdgeInfo edge) {
        if (edge.edgeType == QLatin1String(kBelongsTo)) {
            belonging_.insert({edge.sourceId, edge.targetId});
        }
        edges_.append(std::move(edge));
    }

    void appendBelongsTo(const QString& sourceId, const QString& targetId) {
        append({sourceId, targetId, QString::fromLatin1(kBelongsTo)});
    }

    void appendBelongsToUnlessPresent(const QString& sourceId, const QString& targetId) {
        if (!belonging_.contains({sourceId, targetId})) {
            appendBelongsTo(sourceId, targetId);
        }
    }

    QList<LineageEdgeInfo> take() { return std::move(edges_); }

  private:
    QList<LineageEdgeInfo> edges_;
    QSet<std::pair<QString, QString>> belonging_;
};

// Node ids carry a type prefix, so a project, a space path, an item qref and a revision qref with
// the same text stay distinct nodes.
QString projectId(const QString& project) {
    return QStringLiteral("project:") + project;
}
QString spaceId(const QString& path) {
    return QStringLiteral("space:") + path;
}
QString itemId(const QString& itemQref) {
    return QStringLiteral("item:") + itemQref;
}
QString revisionId(const QString& qref) {
    return QStringLiteral("revision:") + qref;
}

// The flag is false here; only the focus revision node is put with true.
LineageNodeInfo hierarchyNode(QString id, QString label, const char* type, QString qref,
                              GraphMetadata metadata = {}) {
    return {std::move(id), std::move(label),   QString::fromLatin1(type), std::move(qref),
            false,         std::move(metadata)};
}

// Type from the location's ending, ignoring case: e.g. "A.PNG" is image, "m.safetensors" model,
// "w.json" workflow, anything else artifact.
QString artifactType(const QString& location) {
    const QString lower = location.toLower();
    const auto endsWithAny = [&lower](std::initializer_list<const char*> endings) {
        for (const char* ending : endings) {
            if (lower.endsWith(QLatin1String(ending))) {
                return true;
            }
        }
        return false;
    };
    if (endsWithAny({".png", ".jpg", ".jpeg", ".webp", ".gif"})) {
        return QStringLiteral("image");
    }
    if (endsWithAny({".safetensors", ".ckpt", ".pt"})) {
        return QStringLiteral("model");
    }
    if (endsWithAny({".json"})) {
        return QStringLiteral("workflow");
    }
    return QStringLiteral("artifact");
}

// The node of a revision at the far end of a service edge; no service call.
LineageNodeInfo parseQrefToNodeInfo(const QString& nodeId, const QString& qref) {
    // Kinds model and checkpoint become model; lora, image and workflow keep their kind; any other
    // kind shows as revision. E.g. item n at revision 3 is labelled "n v3".
    try {
        const sdk::Qref parsed(qref);
        const QString kind = parsed.kind();
        QString type = QStringLiteral("revision");
        if (kind == QLatin1String("model") || kind == QLatin1String("checkpoint")) {
            type = QStringLiteral("model");
        } else if (kind == QLatin1String("lora") || kind == QLatin1String("image") ||
                   kind == QLatin1String("workflow")) {
            type = kind;
        }
        const std::optional<std::int64_t> revision = parsed.revision();
        QString label = parsed.itemName();
        GraphMetadata metadata{{QStringLiteral("Item"), parsed.itemName()},
                               {QStringLiteral("Kind"), kind}};
        if (revision) {
            label += QStringLiteral(" v") + QString::number(*revision);
            metadata.append({QStringLiteral("Revision"), QString::number(*revision)});
        }
        metadata.append({QStringLiteral("Project"), parsed.project()});
        if (const QString space = parsed.space(); !space.isEmpty()) {
            metadata.append({QStringLiteral("Space"), space});
        }
        return {nodeId, label, type, qref, false, std::move(metadata)};
    } catch (const sdk::QrefValidationError&) {
        return {nodeId, qref.section(QLatin1Char('/'), -1), QStringLiteral("revision"), qref, false,
                {}};
    }
}

// Adds what is missing above the far revision node `nodeId`; on a failure
// what was added before it stays.
void addParentHierarchy(EdgeList& edges, const QString& qref, const QString& nodeId,
                        NodeMap& nodes) {
    // The chain is built top-down (project, each space segment, then the item), with each new node
    // linked to its parent by BELONGS_TO; nodes already present, such as the focus's own chain,
    // are not put again.
    try {
        const sdk::Qref parsed(qref);
        const QString project = parsed.project();
        QString parent = projectId(project);
        if (!nodes.contains(parent)) {
            nodes.put(
                hierarchyNode(parent, project, "project", QStringLiteral("qref://") + project));
        }
        const QString space = parsed.space();
        if (!space.isEmpty()) {
            QString path = project;
            const QStringList segments = space.split(QLatin1Char('/'));
            // E.g. project p with space "a/b" gives space:p/a as space and space:p/a/b as
            // subSpace.
            for (qsizetype i = 0; i < segments.size(); ++i) {
                path += QLatin1Char('/') + segments[i];
                const QString id = spaceId(path);
                if (!nodes.contains(id)) {
                    nodes.put(hierarchyNode(id, segments[i], i == 0 ? "space" : "subSpace",
                                            QStringLiteral("qref://") + path));
                    // An edge is added only with a new node; an existing space's link to its
                    // parent is left as it is.
                    edges.appendBelongsToUnlessPresent(parent, id);
                }
                parent = id;
            }
        }
        const QString itemQref = parsed.itemQref().uri();
        const QString item = itemId(itemQref);
        if (!nodes.contains(item)) {
            nodes.put(hierarchyNode(item, parsed.itemName(), "item", itemQref));
            edges.appendBelongsToUnlessPresent(parent, item);
        }
        // Linked even when the item already existed, so two far revisions of one item both hang
        // under it.
        edges.appendBelongsToUnlessPresent(item, nodeId);
    } catch (...) {
        debugLog(QStringLiteral("Failed to add parent hierarchy for ") + qref +
                 QStringLiteral(": ") + platform::errorText(std::current_exception()));
    }
}

// A service edge once its two qrefs have been validated.
struct ServiceEdge {
    QString source;
    QString target;
    QString type;
};

// Validates every edge of the answer, in the service's order; the first bad
// qref fails the whole build.
QList<ServiceEdge> serviceEdgesOf(const quovex::GetEdgesResponse& answer) {
    QList<ServiceEdge> edges;
    edges.reserve(answer.edges_size());
    for (const quovex::Edge& record : answer.edges()) {
        // Building an sdk::Edge validates both qrefs; a throw here leaves the background task and
        // fails build.
        const sdk::Edge edge(record, nullptr);
        edges.append({edge.sourceQref().uri(), edge.targetQref().uri(), edge.edgeType()});
    }
    return edges;
}

// The graph from the validated edges and the artifacts (none when their call
// failed). Pure, so it runs on a pool thread.
LineageGraphResult assemble(const LineageGraphParams& params,
                            const QList<ServiceEdge>& serviceEdges,
                            const std::vector<quovex::ArtifactResponse>& artifacts) {
    NodeMap nodes;
    EdgeList edges;
    const QString& project = params.projectName;
    // The focus's own chain comes from params, not from parsing, so its spaces and item carry full
    // metadata and are linked unconditionally.
    QString parent = projectId(project);
    nodes.put(hierarchyNode(parent, project, "project", QStringLiteral("qref://") + project,
                            {{QStringLiteral("Project"), project}}));

    const QStringList segments =
        params.spacePath.isEmpty() ? QStringList() : params.spacePath.split(QLatin1Char('/'));
    QString path = project;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        path += QLatin1Char('/') + segments[i];
        const QString id = spaceId(path);
        nodes.put(hierarchyNode(
            id, segments[i], i == 0 ? "space" : "subSpace", QStringLiteral("qref://") + path,
            {{QStringLiteral("Space"), segments[i]}, {QStringLiteral("Path"), path}}));
        edges.appendBelongsTo(parent, id);
        parent = id;
    }

    const QString item = itemId(params.itemQref);
    nodes.put(hierarchyNode(
        item, params.itemName, "item", params.itemQref,
        {{QStringLiteral("Item"), params.itemName}, {QStringLiteral("Kind"), params.kind}}));
    edges.appendBelongsTo(parent, item);

    const QString focus = revisionId(params.revisionQref);
    QString focusLabel = QStringLiteral("v") + QString::number(params.revisionNumber);
    // E.g. revision 4 tagged latest is labelled "v4 (Latest)".
    if (params.tags.contains(QStringLiteral("latest"))) {
        focusLabel += QStringLiteral(" (Latest)");
    }
    GraphMetadata focusMetadata{
        {QStringLiteral("Revision"), QString::number(params.revisionNumber)},
        {QStringLiteral("Item"), params.itemName},
        {QStringLiteral("Kind"), params.kind}};
    if (!params.tags.isEmpty()) {
        focusMetadata.append({QStringLiteral("Tags"), params.tags.join(QStringLiteral(", "))});
    }
    nodes.put({focus, focusLabel, QStringLiteral("revision"), params.revisionQref, true,
               std::move(focusMetadata)});
    edges.appendBelongsTo(item, focus);

    // Artifacts hang from the focus by CONTAINS edges; the artifact: prefix keeps their ids apart
    // from revision nodes of the same qref.
    for (const quovex::ArtifactResponse& artifact : artifacts) {
        const QString qref = QString::fromStdString(artifact.qref().uri());
        const QString name = QString::fromStdString(artifact.name());
        const QString location = QString::fromStdString(artifact.location());
        const QString type = artifactType(location);
        GraphMetadata metadata{{QStringLiteral("Artifact"), name},
                               {QStringLiteral("Location"), location},
                               {QStringLiteral("Type"), type}};
        if (!artifact.author().empty()) {
            metadata.append({QStringLiteral("Author"), QString::fromStdString(artifact.author())});
        }
        if (!artifact.created_at().empty()) {
            metadata.append(
                {QStringLiteral("Created"), QString::fromStdString(artifact.created_at())});
        }
        const QString id = QStringLiteral("artifact:") + qref;
        nodes.put({id, name, type, qref, false, std::move(metadata)});
        edges.append({focus, id, QStringLiteral("CONTAINS")});
    }

    // For each end that is neither a node yet nor the focus, a parsed node and its parent chain
    // are added before the edge, so both ends of each service edge are nodes.
    for (const ServiceEdge& edge : serviceEdges) {
        for (const QString& end : {edge.source, edge.target}) {
            const QString id = revisionId(end);
            // Checked by id, so a revision seen on an earlier edge is parsed only once.
            if (!nodes.contains(id) && end != params.revisionQref) {
                nodes.put(parseQrefToNodeInfo(id, end));
                addParentHierarchy(edges, end, id, nodes);
            }
        }
        edges.append({revisionId(edge.source), revisionId(edge.target), edge.type});
    }

    // storage stays empty and artifactsFailure none here; build sets the latter afterwards.
    return LineageGraphResult{{}, nodes.take(), edges.take(), focus, std::nullopt};
}

// From this many nodes and edges a result takes longer than a frame to
// destroy.
constexpr qsizetype kReleasedInBackground = 5000;

// The last copy of a large result, wherever it goes (the cache, a reader on
// the UI thread), leaves its lists to the thread that decodes large answers,
// which destroys them there and hands the free pages back.
LineageGraphResult releasedInBackground(LineageGraphResult result) {
    // Nodes and edges are counted together: e.g. 3000 nodes and 2000 edges reach the threshold,
    // 3000 and 1999 do not.
    if (result.nodes.size() + result.edges.size() < kReleasedInBackground) {
        return result;
    }
    struct Lists {
        QList<LineageNodeInfo> nodes;
        QList<LineageEdgeInfo> edges;
    };
    // The Lists copies share the result's list data, and the deleter runs when the last copy of
    // the result drops storage; it then destroys them on the decoder thread and returns the freed
    // pages.
    result.storage =
        std::shared_ptr<const Lists>(new Lists{result.nodes, result.edges}, [](const Lists* lists) {
            QThreadPool* decoder = sdk::detail::largeAnswerDecoder();
            if (!decoder) {
                delete lists;  // the program is ending
                return;
            }
            decoder->start([lists] {
                delete lists;
                sdk::detail::returnFreedMemory();
            });
        });
    return result;
}

// A large answer is freed on a pool thread too.
template <class T>
void releaseInBackground(T value) {
    // held.reset() frees the value on a pool thread instead of the caller's.
    QThreadPool::globalInstance()->start(
        [held = std::make_shared<T>(std::move(value))]() mutable { held.reset(); });
}

// Steps that can fail as a whole; the artifact call fails on its own. Once
// the caller has given up (the member was invalidated), a late answer is
// dropped unbuilt.
QCoro::Task<LineageGraphResult> build(std::shared_ptr<sdk::QuovexClient> client,
                                      LineageGraphParams params,
                                      std::shared_ptr<const std::atomic_bool> abandoned) {
    // A failure of the edges call is not caught here and fails the whole build.
    quovex::GetEdgesResponse answer = co_await client->getEdges(params.revisionQref);
    // Checked after each service call, since dispose may have set the flag while the call was
    // awaited.
    if (*abandoned) {
        debugLog(QStringLiteral("Dropped a lineage answer that came too late"));
        releaseInBackground(std::move(answer));
        co_return LineageGraphResult{};
    }
    QList<ServiceEdge> serviceEdges = co_await platform::runInBackground(
        [](const quovex::GetEdgesResponse& edges) { return serviceEdgesOf(edges); },
        std::move(answer));

    std::vector<quovex::ArtifactResponse> artifacts;
    std::optional<QString> artifactsFailure;
    // Once abandoned, the artifact call is skipped.
    if (!*abandoned) {
        try {
            // A failed artifact call leaves artifacts empty and records its reason; the graph is
            // still built.
            artifacts = co_await client->getArtifacts(params.revisionQref);
        } catch (...) {
            debugLog(QStringLiteral("Failed to fetch artifacts for revision: ") +
                     platform::errorText(std::current_exception()));
            artifactsFailure = plainFailureReason(std::current_exception());
        }
    }
    if (*abandoned) {
        releaseInBackground(std::move(serviceEdges));
        co_return LineageGraphResult{};
    }
    // Assembly and the large-result wrapping both run off the UI thread.
    LineageGraphResult result = co_await platform::runInBackground(
        [](const LineageGraphParams& key, const QList<ServiceEdge>& validated,
           const std::vector<quovex::ArtifactResponse>& found) {
            return releasedInBackground(assemble(key, validated, found));
        },
        std::move(params), std::move(serviceEdges), std::move(artifacts));
    // Set after assembly, because assemble fills no failure.
    result.artifactsFailure = std::move(artifactsFailure);
    co_return result;
}

}  // namespace

namespace detail {

QCoro::Task<LineageGraphResult> buildLineageGraph(platform::state::Ref& ref,
                                                  LineageGraphParams params) {
    // Shared with build so that it outlives this evaluation; dispose sets it, and build checks it
    // between steps.
    auto abandoned = std::make_shared<std::atomic_bool>(false);
    ref.onDispose([abandoned] { *abandoned = true; });
    const std::shared_ptr<sdk::QuovexClient> client =
        co_await ref.watch(quovexClientProvider.future());
    // No client while nobody may browse: an empty graph, not an error.
    if (!client) {
        co_return LineageGraphResult{};
    }
    try {
        co_return co_await build(client, std::move(params), abandoned);
    } catch (...) {
        // Logged and rethrown, so the failure still reaches the provider's caller.
        debugLog(QStringLiteral("Failed to build lineage graph: ") +
                 platform::errorText(std::current_exception()));
        throw;
    }
}

}  // namespace detail

}  // namespace quovex::app
