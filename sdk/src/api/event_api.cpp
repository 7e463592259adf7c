/*
 * Opens the service's event stream through the client's stub, with the client's call options.
 */
#include "sdk/src/api/event_api.h"

#include "quovex/quovex_client.h"

namespace quovex::sdk {

template <typename Client>
std::unique_ptr<EventStream> EventApi<Client>::eventStream(const QString& qrefFilter) {
    QuovexClientBase& client = base();
    quovex::EventStreamRequest request;
    // An empty filter leaves qref_filter unset, so the request asks for events about everything.
    if (!qrefFilter.isEmpty()) {
        request.set_qref_filter(qrefFilter.toStdString());
    }
    return client.stub().eventStream(request, client.callOptions());
}

template class EventApi<QuovexClient>;

}  // namespace quovex::sdk
