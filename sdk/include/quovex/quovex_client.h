#pragma once

#include "sdk/src/base_client.h"
#include "sdk/src/call_options.h"
#include "sdk/src/event_stream.h"
#include "sdk/src/grpc_error.h"
#include "sdk/src/quovex_service_client.h"

namespace quovex::sdk {

// The SDK's public client: one channel to an asset service endpoint with its
// call options, plus the API groups. Build one per endpoint.
class QuovexClient : public QuovexClientBase {
  public:
    using QuovexClientBase::QuovexClientBase;

    // The API groups join here, in this order: ProjectApi, SpaceApi, ItemApi,
    // RevisionApi, ArtifactApi, EdgeApi, BundleApi, EventApi, TenantApi,
    // AttributeApi; then the conveniences that return service objects.
};

}  // namespace quovex::sdk
