#include "sdk/src/models/item.h"

#include "quovex/quovex_client.h"

namespace quovex::sdk {

Item::Item(const quovex::ItemResponse& record, std::shared_ptr<QuovexClient> client)
    : Item(record, std::move(client), nullptr) {}

Item::Item(const quovex::ItemResponse& record, std::shared_ptr<QuovexClient> client,
           detail::SharedTexts* texts)
    : QuovexObject(std::move(client)),
      qref_(detail::wireQref(record.qref())),
      name_(detail::wireText(record.name())),
      itemName_(detail::wireText(record.item_name())),
      kind_(detail::sharedText(record.kind(), texts)),
      createdAt_(detail::nonEmptyText(record.created_at())),
      author_(detail::sharedText(record.author(), texts)),
      metadata_(MetadataMap::fromWire(record.metadata(), texts)),
      deprecated_(record.deprecated()),
      username_(detail::sharedText(record.username(), texts)) {}

QCoro::Task<std::vector<Revision>> Item::getRevisions() const {
    const std::shared_ptr<QuovexClient> client = this->client();
    const std::vector<quovex::RevisionResponse> records =
        co_await client->getRevisions(qref_.uri());
    co_return detail::toObjects<Revision>(records, client);
}

QString Item::toString() const {
    return QStringLiteral("Item(qref: '") + qref_.uri() + QStringLiteral("', name: '") + name_ +
           QStringLiteral("')");
}

}  // namespace quovex::sdk
