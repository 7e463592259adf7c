#include "sdk/src/models/item.h"

#include "quovex/quovex_client.h"

namespace quovex::sdk {

Item::Item(const quovex::ItemResponse& record, std::shared_ptr<QuovexClient> client)
    : Item(record, std::move(client), nullptr) {}

Item::Item(const quovex::ItemResponse& record, std::shared_ptr<QuovexClient> client,
           detail::SharedTexts* texts)
    : QuovexObject(std::move(client)),
      d_(std::make_shared<const Fields>(Fields{
          .qref = detail::wireQref(record.qref()),
          .name = detail::wireText(record.name()),
          .itemName = detail::wireText(record.item_name()),
          .kind = detail::sharedText(record.kind(), texts),
          .createdAt = detail::nonEmptyText(record.created_at()),
          .author = detail::sharedText(record.author(), texts),
          .metadata = MetadataMap::fromWire(record.metadata(), texts),
          .deprecated = record.deprecated(),
          .username = detail::sharedText(record.username(), texts),
      })) {}

QCoro::Task<std::vector<Revision>> Item::getRevisions() const {
    const std::shared_ptr<QuovexClient> client = this->client();
    const std::vector<quovex::RevisionResponse> records =
        co_await client->getRevisions(d_->qref.uri());
    co_return detail::toObjects<Revision>(records, client);
}

QString Item::toString() const {
    return QStringLiteral("Item(qref: '") + d_->qref.uri() + QStringLiteral("', name: '") +
           d_->name + QStringLiteral("')");
}

}  // namespace quovex::sdk
