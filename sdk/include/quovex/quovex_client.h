#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <memory>
#include <vector>

#include "sdk/src/api/artifact_api.h"
#include "sdk/src/api/attribute_api.h"
#include "sdk/src/api/bundle_api.h"
#include "sdk/src/api/edge_api.h"
#include "sdk/src/api/event_api.h"
#include "sdk/src/api/item_api.h"
#include "sdk/src/api/project_api.h"
#include "sdk/src/api/revision_api.h"
#include "sdk/src/api/space_api.h"
#include "sdk/src/api/tenant_api.h"
#include "sdk/src/base_client.h"
#include "sdk/src/call_options.h"
#include "sdk/src/event_stream.h"
#include "sdk/src/grpc_error.h"
#include "sdk/src/models/artifact.h"
#include "sdk/src/models/edge.h"
#include "sdk/src/models/item.h"
#include "sdk/src/models/metadata_map.h"
#include "sdk/src/models/paged_list.h"
#include "sdk/src/models/project.h"
#include "sdk/src/models/quovex_error.h"
#include "sdk/src/models/revision.h"
#include "sdk/src/models/space.h"
#include "sdk/src/qref.h"
#include "sdk/src/quovex_service_client.h"

namespace quovex::sdk {

// The SDK's public client: one channel to an asset service endpoint with its
// call options, plus the API groups (client.getProjects(), client.itemSearch(...)).
// Build one per endpoint with std::make_shared: the service objects it makes
// share ownership of it, so it lives as long as any of them.
//
// Every operation sends one call and throws the call's GrpcError at the
// co_await when it fails; nothing retries or sets a deadline. A call started
// goes on safely if the client is dropped meanwhile.
class QuovexClient : public QuovexClientBase,
                     public ProjectApi<QuovexClient>,
                     public SpaceApi<QuovexClient>,
                     public ItemApi<QuovexClient>,
                     public RevisionApi<QuovexClient>,
                     public ArtifactApi<QuovexClient>,
                     public EdgeApi<QuovexClient>,
                     public BundleApi<QuovexClient>,
                     public EventApi<QuovexClient>,
                     public TenantApi<QuovexClient>,
                     public AttributeApi<QuovexClient>,
                     public std::enable_shared_from_this<QuovexClient> {
  public:
    using QuovexClientBase::QuovexClientBase;

    // The conveniences below need the client to be owned by a std::shared_ptr
    // (else they fail with std::bad_weak_ptr).

    // Every project, in the service's order.
    QCoro::Task<std::vector<Project>> projects();
    // The first project named exactly `name`; throws QuovexError
    // "Project not found: <name>" when there is none.
    QCoro::Task<Project> project(QString name);
    // The space at `path` (or named by a qref).
    QCoro::Task<Space> space(QString path);
};

extern template class ProjectApi<QuovexClient>;
extern template class SpaceApi<QuovexClient>;
extern template class ItemApi<QuovexClient>;
extern template class RevisionApi<QuovexClient>;
extern template class ArtifactApi<QuovexClient>;
extern template class EdgeApi<QuovexClient>;
extern template class EventApi<QuovexClient>;

}  // namespace quovex::sdk
