#pragma once

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace grpc {
class ClientContext;
}

namespace quovex::sdk {

// Call metadata in the order it was added; keys are lower-case.
using Metadata = std::vector<std::pair<std::string, std::string>>;

// What one call carries besides its request: metadata, an optional time-out
// that becomes the call's deadline when the call starts, and the caller's
// way of giving up: once `stop` is requested the call is cancelled, an answer
// not yet decoded is dropped without being decoded or built, and the call
// fails with CANCELLED.
struct CallOptions {
    Metadata metadata;
    std::optional<std::chrono::milliseconds> timeout;
    std::stop_token stop;

    // The value of the first entry with this key.
    std::optional<std::string> metadataValue(std::string_view key) const;

    // These options with `other` laid over them: an entry of `other` replaces
    // the entry with the same key in place, new keys are appended, and the
    // time-out and the stop of `other` apply when it has them.
    CallOptions mergedWith(const CallOptions& other) const;

    void applyTo(grpc::ClientContext& context) const;
};

}  // namespace quovex::sdk
