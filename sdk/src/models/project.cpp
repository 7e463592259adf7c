/*
 * Builds Project objects from ProjectResponse records and fetches their children through the
 * client: getItems runs one item search named by the project, getSpaces lists the spaces under its
 * root path.
 */
#include "sdk/src/models/project.h"

#include "quovex/quovex_client.h"

namespace quovex::sdk {

Project::Project(const quovex::ProjectResponse& record, std::shared_ptr<QuovexClient> client)
    : QuovexObject(std::move(client)),
      projectId_(detail::wireText(record.project_id())),
      name_(detail::wireText(record.name())),
      description_(detail::wireText(record.description())),
      createdAt_(detail::nonEmptyText(record.created_at())),
      updatedAt_(detail::nonEmptyText(record.updated_at())),
      deprecated_(record.deprecated()),
      allowPublic_(record.allow_public()) {}

QCoro::Task<PagedList<Item>> Project::getItems(QString kindFilter, QString nameFilter,
                                               std::optional<int> pageSize,
                                               std::optional<QString> cursor,
                                               bool includeDeprecated) const {
    const std::shared_ptr<QuovexClient> client = this->client();
    // The project's name, not its id, selects the project; the name filter goes before the kind
    // filter in this call, and the local client copy lives across the await.
    co_return co_await client->itemSearchItems(name_, std::move(nameFilter), std::move(kindFilter),
                                               pageSize, std::move(cursor), includeDeprecated);
}

QCoro::Task<std::vector<Space>> Project::getSpaces() const {
    const std::shared_ptr<QuovexClient> client = this->client();
    // The root path is "/" plus the name, e.g. a project "vision" gives "/vision".
    const std::vector<quovex::SpaceResponse> records =
        co_await client->getChildSpaces(QLatin1Char('/') + name_);
    co_return detail::toObjects<Space>(records, client);
}

QString Project::toString() const {
    return QStringLiteral("Project(name: '") + name_ + QStringLiteral("', id: '") + projectId_ +
           QStringLiteral("')");
}

}  // namespace quovex::sdk
