#pragma once

#include <grpcpp/channel.h>
#include <QString>

#include <memory>
#include <optional>

#include "sdk/src/call_options.h"
#include "sdk/src/correlation_id.h"
#include "sdk/src/quovex_service_client.h"

namespace quovex::sdk {

// Owns the one channel to an asset service endpoint, the stub over it, the
// bearer token and the tenant id, and builds the options every call carries.
class QuovexClientBase {
  public:
    // Opens no connection: the channel connects on the first call. Throws
    // std::invalid_argument when a plaintext connection to a host other than
    // localhost, 127.0.0.1 or ::1 is asked for while QUOVEX_REQUIRE_TLS is
    // "1", "true" or "yes"; without that variable it warns on standard error.
    QuovexClientBase(const QString& host, int port, bool secure,
                     std::optional<QString> tenantId = std::nullopt,
                     std::optional<QString> token = std::nullopt,
                     WallClock clock = systemWallClock());
    virtual ~QuovexClientBase();
    QuovexClientBase(const QuovexClientBase&) = delete;
    QuovexClientBase& operator=(const QuovexClientBase&) = delete;

    // Null after shutdown().
    const std::shared_ptr<grpc::Channel>& channel() const { return channel_; }
    QuovexServiceClient& stub() { return stub_; }

    const std::optional<QString>& token() const { return token_; }
    // Applies to calls started afterwards.
    void setToken(std::optional<QString> token) { token_ = std::move(token); }
    const std::optional<QString>& tenantId() const { return tenantId_; }

    // Fresh for every call: "x-correlation-id", then "authorization" and
    // "x-tenant-id" when the token and the tenant id are non-empty.
    CallOptions callOptions() const;
    // callOptions() with `options` laid over it (see CallOptions::mergedWith).
    CallOptions mergeOptions(const CallOptions& options) const;

    // No new calls are accepted; calls in flight may finish.
    void shutdown();

  private:
    std::shared_ptr<grpc::Channel> channel_;
    QuovexServiceClient stub_;
    std::optional<QString> token_;
    std::optional<QString> tenantId_;
    WallClock clock_;
};

}  // namespace quovex::sdk
