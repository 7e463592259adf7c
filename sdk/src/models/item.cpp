/*
 * Builds Item objects from ItemResponse records, optionally through an answer-wide SharedTexts so
 * that items of one listing share what they have alike. Texts of one record go through recordText,
 * while kind, author, user name and metadata form a Common shared under a length-prefixed key.
 * getRevisions asks the client's stub for the item's revisions.
 */
#include "sdk/src/models/item.h"

#include "quovex/quovex_client.h"
#include "sdk/src/api/wire_records.h"

namespace quovex::sdk {

Item::Item(const quovex::ItemResponse& record, std::shared_ptr<QuovexClient> client)
    : Item(record, std::move(client), nullptr) {}

// With null texts every text is converted on its own and no Common is shared.
Item::Item(const quovex::ItemResponse& record, std::shared_ptr<QuovexClient> client,
           detail::SharedTexts* texts)
    : QuovexObject(std::move(client)),
      d_(std::make_shared<const Fields>(Fields{
          // An absent reference reads as "" and fails like a bad one.
          .qref = Qref(detail::recordText(record.qref().uri(), texts)),
          .name = detail::recordText(record.name(), texts),
          .itemName = detail::recordText(record.item_name(), texts),
          .createdAt = record.created_at().empty()
                           ? std::nullopt
                           : std::optional(detail::recordText(record.created_at(), texts)),
          .deprecated = record.deprecated(),
          .common = common(record, texts),
      })) {}

std::shared_ptr<const Item::Common> Item::common(const quovex::ItemResponse& record,
                                                 detail::SharedTexts* texts) {
    const auto make = [&record, texts] {
        return std::make_shared<const Common>(Common{
            .kind = detail::sharedText(record.kind(), texts),
            .author = detail::sharedText(record.author(), texts),
            .username = detail::sharedText(record.username(), texts),
            .metadata = MetadataMap::fromWire(record.metadata(), texts),
        });
    };
    if (!texts) {
        return make();
    }
    // The key is kind, author, user name and every metadata key and value, in wire order, each
    // after a four-byte length; e.g. a kind "img" adds 7 bytes.
    std::string key;
    key.reserve(128);
    const auto append = [&key](const std::string& text) { detail::appendKeyPart(key, text); };
    append(record.kind());
    append(record.author());
    append(record.username());
    for (const auto& entry : record.metadata()) {
        append(entry.key());
        append(entry.value());
    }
    // A record whose key passes kMaxCommonKey gets its own Common, kept out of the table.
    if (key.size() > kMaxCommonKey) {
        return make();
    }
    return texts->shared<Common>(std::move(key), make);
}

QCoro::Task<std::vector<Revision>> Item::getRevisions() const {
    // The local copy and the lambda's capture keep the client alive across the await.
    const std::shared_ptr<QuovexClient> client = this->client();
    quovex::GetRevisionsRequest request;
    detail::setQref(request.mutable_item_qref(), d_->qref.uri());
    co_return co_await client->stub().getRevisions<std::vector<Revision>>(
        request, client->callOptions(), [client](quovex::GetRevisionsResponse& answer) {
            return detail::toObjects<Revision>(answer.revisions(), client);
        });
}

QString Item::toString() const {
    return QStringLiteral("Item(qref: '") + d_->qref.uri() + QStringLiteral("', name: '") +
           d_->name + QStringLiteral("')");
}

}  // namespace quovex::sdk
