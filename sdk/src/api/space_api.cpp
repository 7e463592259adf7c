/*
 * Reads one space by path or qref, or lists the spaces under a parent path. Each operation sends
 * one request with the client's call options.
 */
#include "sdk/src/api/space_api.h"

#include "quovex/quovex_client.h"
#include "sdk/src/api/wire_records.h"

namespace quovex::sdk {

template <typename Client>
QCoro::Task<quovex::SpaceResponse> SpaceApi<Client>::getSpace(QString pathOrQref) {
    QuovexClientBase& client = base();
    quovex::GetSpaceRequest request;
    // The text goes in unchanged through toStdString rather than detail::setQref, because a plain
    // path is also accepted here.
    request.set_path_or_qref(pathOrQref.toStdString());
    co_return co_await client.stub().getSpace(request, client.callOptions());
}

template <typename Client>
QCoro::Task<std::vector<quovex::SpaceResponse>> SpaceApi<Client>::getChildSpaces(QString parentPath,
                                                                                 bool recursive) {
    QuovexClientBase& client = base();
    quovex::GetChildSpacesRequest request;
    request.set_parent_path(parentPath.toStdString());
    request.set_recursive(recursive);
    quovex::GetChildSpacesResponse response =
        co_await client.stub().getChildSpaces(request, client.callOptions());
    // The space records are moved out of the answer, not copied, keeping the service's order.
    co_return detail::takeRecords(response.mutable_spaces());
}

template class SpaceApi<QuovexClient>;

}  // namespace quovex::sdk
