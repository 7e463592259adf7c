/*
 * Fetches raw records through getProjects or getSpace and wraps them in Project and Space objects
 * that share this client.
 */
#include "quovex/quovex_client.h"

namespace quovex::sdk {

QCoro::Task<std::vector<Project>> QuovexClient::projects() {
    // The shared pointer keeps the client alive across the suspension at co_await, and each
    // wrapped object gets a copy of it.
    const std::shared_ptr<QuovexClient> self = shared_from_this();
    const std::vector<quovex::ProjectResponse> records = co_await self->getProjects();
    co_return detail::toObjects<Project>(records, self);
}

QCoro::Task<Project> QuovexClient::project(QString name) {
    const std::shared_ptr<QuovexClient> self = shared_from_this();
    // Fetches every project and returns the first whose name equals `name` in UTF-8. If none
    // matches, QuovexError is thrown.
    const std::vector<quovex::ProjectResponse> records = co_await self->getProjects();
    const std::string wanted = name.toStdString();
    for (const quovex::ProjectResponse& record : records) {
        if (record.name() == wanted) {
            co_return Project(record, self);
        }
    }
    throw QuovexError("Project not found: " + name);
}

QCoro::Task<Space> QuovexClient::space(QString path) {
    const std::shared_ptr<QuovexClient> self = shared_from_this();
    co_return Space(co_await self->getSpace(std::move(path)), self);
}

}  // namespace quovex::sdk
