/*
 * Lists the tenant's projects with one empty request, then moves the records out of the answer
 * into a vector in the service's order.
 */
#include "sdk/src/api/project_api.h"

#include "quovex/quovex_client.h"
#include "sdk/src/api/wire_records.h"

namespace quovex::sdk {

template <typename Client>
QCoro::Task<std::vector<quovex::ProjectResponse>> ProjectApi<Client>::getProjects() {
    QuovexClientBase& client = base();
    quovex::GetProjectsResponse response =
        co_await client.stub().getProjects(quovex::GetProjectsRequest(), client.callOptions());
    co_return detail::takeRecords(response.mutable_projects());
}

template class ProjectApi<QuovexClient>;

}  // namespace quovex::sdk
