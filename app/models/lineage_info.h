#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

#include "app/models/lineage_graph.h"

namespace quovex::app {

// What the detail panel asks the lineage of. Two requests for one revision
// are the same request, whatever their other fields hold.
struct LineageGraphParams {
    QString revisionQref;
    QString itemQref;
    QString itemName;
    QString kind;
    QString projectName;
    // Segments joined by "/"; empty when the item sits in the project.
    QString spacePath;
    std::int64_t revisionNumber = 1;
    QStringList tags;

    bool operator==(const LineageGraphParams& other) const {
        return revisionQref == other.revisionQref;
    }
};

inline size_t qHash(const LineageGraphParams& params, size_t seed = 0) {
    return qHash(params.revisionQref, seed);
}

// One node of a built lineage, typed by a plain string.
struct LineageNodeInfo {
    QString id;
    QString label;
    // "project", "space", "subSpace", "item", "revision", "artifact",
    // "model", "lora", "image" or "workflow".
    QString type;
    QString qref;
    bool isFocus = false;
    GraphMetadata metadata;
};

struct LineageEdgeInfo {
    QString sourceId;
    QString targetId;
    // "BELONGS_TO", "CONTAINS" or the service's type as received.
    QString edgeType;
};

struct LineageGraphResult {
    // What holds a large result's lists until its last copy goes, to let go
    // of them off the UI thread; first, so that a copy drops it last.
    std::shared_ptr<const void> storage;
    QList<LineageNodeInfo> nodes;
    QList<LineageEdgeInfo> edges;
    std::optional<QString> focusNodeId;
    // Why the revision's artifacts are missing, when their call failed.
    std::optional<QString> artifactsFailure;

    bool isEmpty() const { return nodes.isEmpty(); }
};

}  // namespace quovex::app

template <>
struct std::hash<quovex::app::LineageGraphParams> {
    size_t operator()(const quovex::app::LineageGraphParams& params) const noexcept {
        return qHash(params);
    }
};
