/*
 * Fetches the artifacts of one revision: the qref goes into the request, a copy of the client's
 * call options gains the caller's stop token, and the answer's records are moved out into a vector
 * rather than copied.
 */
#include "sdk/src/api/artifact_api.h"

#include "quovex/quovex_client.h"
#include "sdk/src/api/wire_records.h"

namespace quovex::sdk {

template <typename Client>
QCoro::Task<std::vector<quovex::ArtifactResponse>> ArtifactApi<Client>::getArtifacts(
    QString revisionQref, std::stop_token stop) {
    QuovexClientBase& client = base();
    quovex::GetArtifactsRequest request;
    detail::setQref(request.mutable_revision_qref(), revisionQref);
    CallOptions options = client.callOptions();
    options.stop = std::move(stop);
    quovex::GetArtifactsResponse response = co_await client.stub().getArtifacts(request, options);
    co_return detail::takeRecords(response.mutable_artifacts());
}

template class ArtifactApi<QuovexClient>;

}  // namespace quovex::sdk
