/*
 * Builds Revision objects from RevisionResponse records, converting tags, metadata and texts, and
 * fetches a revision's artifacts through the client's stub, turning each record of the answer into
 * an Artifact.
 */
#include "sdk/src/models/revision.h"

#include "quovex/quovex_client.h"
#include "sdk/src/api/wire_records.h"

namespace quovex::sdk {

namespace {

// Copies the repeated tags in order, converting each from UTF-8.
QStringList tagList(const google::protobuf::RepeatedPtrField<std::string>& tags) {
    QStringList list;
    list.reserve(tags.size());
    for (const std::string& tag : tags) {
        list.append(detail::wireText(tag));
    }
    return list;
}

}  // namespace

// Fields start in declaration order, so qref is checked before itemQref; empty created_at and
// default_artifact become absent.
Revision::Revision(const quovex::RevisionResponse& record, std::shared_ptr<QuovexClient> client)
    : QuovexObject(std::move(client)),
      qref_(detail::wireQref(record.qref())),
      itemQref_(detail::wireQref(record.item_qref())),
      number_(record.number()),
      latest_(record.latest()),
      tags_(tagList(record.tags())),
      metadata_(MetadataMap::fromWire(record.metadata())),
      createdAt_(detail::nonEmptyText(record.created_at())),
      author_(detail::wireText(record.author())),
      deprecated_(record.deprecated()),
      published_(record.published()),
      username_(detail::wireText(record.username())),
      defaultArtifact_(detail::nonEmptyText(record.default_artifact())) {}

QCoro::Task<std::vector<Artifact>> Revision::getArtifacts() const {
    // The local copy of the client and the lambda's capture keep it alive across the await, so the
    // revision itself may go.
    const std::shared_ptr<QuovexClient> client = this->client();
    quovex::GetArtifactsRequest request;
    detail::setQref(request.mutable_revision_qref(), qref_.uri());
    co_return co_await client->stub().getArtifacts<std::vector<Artifact>>(
        request, client->callOptions(), [client](quovex::GetArtifactsResponse& answer) {
            return detail::toObjects<Artifact>(answer.artifacts(), client);
        });
}

QString Revision::toString() const {
    return QStringLiteral("Revision(qref: '") + qref_.uri() + QStringLiteral("', number: ") +
           QString::number(number_) + QLatin1Char(')');
}

}  // namespace quovex::sdk
