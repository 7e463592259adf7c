/*
 * Builds Space objects from SpaceResponse records and lists a space's direct children by asking
 * the client for the spaces under its path.
 */
#include "sdk/src/models/space.h"

#include "quovex/quovex_client.h"

namespace quovex::sdk {

Space::Space(const quovex::SpaceResponse& record, std::shared_ptr<QuovexClient> client)
    : QuovexObject(std::move(client)),
      path_(detail::wireText(record.path())),
      name_(detail::wireText(record.name())),
      type_(detail::wireText(record.type())),
      createdAt_(detail::nonEmptyText(record.created_at())),
      author_(detail::wireText(record.author())),
      metadata_(MetadataMap::fromWire(record.metadata())),
      username_(detail::wireText(record.username())) {}

QCoro::Task<std::vector<Space>> Space::getChildSpaces() const {
    // The client is held in a local so the coroutine keeps it across the await, even after this
    // space is gone.
    const std::shared_ptr<QuovexClient> client = this->client();
    const std::vector<quovex::SpaceResponse> records = co_await client->getChildSpaces(path_);
    co_return detail::toObjects<Space>(records, client);
}

QString Space::toString() const {
    return QStringLiteral("Space(path: '") + path_ + QStringLiteral("')");
}

}  // namespace quovex::sdk
