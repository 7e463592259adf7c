#pragma once

#include <QString>

#include "app/models/discovery_record.h"

namespace quovex::app {

// Where the asset service of a region answers.
struct GrpcEndpoint {
    QString host;
    int port = 0;
    bool useTls = false;

    friend bool operator==(const GrpcEndpoint&, const GrpcEndpoint&) = default;
};

// The endpoint named by a record's region: its gRPC authority (a host, a
// "host:port" or a URL) when one is given, else its server URL. TLS follows
// the server URL's scheme, and an "https" authority turns it on as well.
// Throws std::invalid_argument for a malformed server URL without authority.
GrpcEndpoint _resolveGrpcEndpointFromDiscovery(const DiscoveryRecord& record);

}  // namespace quovex::app
