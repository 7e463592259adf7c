/*
 * Copies an ArtifactResponse field by field into an Artifact bound to the given client, and
 * formats the artifact as text.
 */
#include "sdk/src/models/artifact.h"

namespace quovex::sdk {

namespace {

std::optional<Qref> presentQref(const quovex::ArtifactResponse& record) {
    // has_item_qref tells an unset field apart from one sent empty, so only a sent value reaches
    // wireQref.
    if (!record.has_item_qref()) {
        return std::nullopt;
    }
    return detail::wireQref(record.item_qref());
}

}  // namespace

// Members are built in declaration order, qref_, then revisionQref_, then itemQref_, so the first
// bad qref is the one that throws.
Artifact::Artifact(const quovex::ArtifactResponse& record, std::shared_ptr<QuovexClient> client)
    : QuovexObject(std::move(client)),
      qref_(detail::wireQref(record.qref())),
      name_(detail::wireText(record.name())),
      location_(detail::wireText(record.location())),
      revisionQref_(detail::wireQref(record.revision_qref())),
      itemQref_(presentQref(record)),
      createdAt_(detail::nonEmptyText(record.created_at())),
      author_(detail::wireText(record.author())),
      metadata_(MetadataMap::fromWire(record.metadata())),
      deprecated_(record.deprecated()),
      username_(detail::wireText(record.username())) {}

QString Artifact::toString() const {
    return QStringLiteral("Artifact(qref: '") + qref_.uri() + QStringLiteral("', location: '") +
           location_ + QStringLiteral("')");
}

}  // namespace quovex::sdk
