/*
 * Turns a wire Edge into an Edge object, checking both references and converting each text field,
 * and renders it as source, type and target.
 */
#include "sdk/src/models/edge.h"

namespace quovex::sdk {

// Fields start in declaration order, so the source qref is checked before the target; an empty
// created_at becomes absent.
Edge::Edge(const quovex::Edge& record, std::shared_ptr<QuovexClient> client)
    : QuovexObject(std::move(client)),
      sourceQref_(detail::wireQref(record.source_qref())),
      targetQref_(detail::wireQref(record.target_qref())),
      edgeType_(detail::wireText(record.edge_type())),
      createdAt_(detail::nonEmptyText(record.created_at())),
      author_(detail::wireText(record.author())),
      metadata_(MetadataMap::fromWire(record.metadata())),
      username_(detail::wireText(record.username())) {}

QString Edge::toString() const {
    return QStringLiteral("Edge(") + sourceQref_.uri() + QStringLiteral(" -[") + edgeType_ +
           QStringLiteral("]-> ") + targetQref_.uri() + QLatin1Char(')');
}

}  // namespace quovex::sdk
