/*
 * Asks the service for the lineage links of one qref in both directions, adding the caller's stop
 * token to a copy of the client's call options, and returns the answer unchanged.
 */
#include "sdk/src/api/edge_api.h"

#include "quovex/quovex_client.h"
#include "sdk/src/api/wire_records.h"

namespace quovex::sdk {

template <typename Client>
QCoro::Task<quovex::GetEdgesResponse> EdgeApi<Client>::getEdges(QString qref,
                                                                std::stop_token stop) {
    QuovexClientBase& client = base();
    quovex::GetEdgesRequest request;
    detail::setQref(request.mutable_qref(), qref);
    request.set_direction(quovex::BOTH);
    CallOptions options = client.callOptions();
    options.stop = std::move(stop);
    co_return co_await client.stub().getEdges(request, options);
}

template class EdgeApi<QuovexClient>;

}  // namespace quovex::sdk
