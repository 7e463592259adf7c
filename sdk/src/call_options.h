#pragma once

#include <chrono>
#include <optional>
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

// What one call carries besides its request: metadata and an optional time-out
// that becomes the call's deadline when the call starts.
struct CallOptions {
    Metadata metadata;
    std::optional<std::chrono::milliseconds> timeout;

    // The value of the first entry with this key.
    std::optional<std::string> metadataValue(std::string_view key) const;

    // These options with `other` laid over them: an entry of `other` replaces
    // the entry with the same key in place, new keys are appended, and the
    // time-out of `other` applies when it has one.
    CallOptions mergedWith(const CallOptions& other) const;

    void applyTo(grpc::ClientContext& context) const;
};

}  // namespace quovex::sdk
