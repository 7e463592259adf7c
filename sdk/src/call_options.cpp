/*
 * Looks up call metadata, lays one set of options over another, and copies options into a gRPC
 * ClientContext. applyTo checks every value before it adds any, so a refused call leaves the
 * context without partial metadata.
 */
#include "sdk/src/call_options.h"

#include <grpcpp/client_context.h>

#include <algorithm>

#include "sdk/src/models/quovex_error.h"

namespace quovex::sdk {

namespace {

// gRPC aborts the process on a text metadata value outside printable ASCII
// (a tenant id typed with an accent, say); such a call fails here instead.
bool isSendableText(std::string_view key, std::string_view value) {
    // Keys ending in "-bin" carry binary values, so any byte is allowed; all other values must lie
    // between 0x20 and 0x7E.
    if (key.size() >= 4 && key.substr(key.size() - 4) == "-bin") {
        return true;
    }
    return std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

}  // namespace

std::optional<std::string> CallOptions::metadataValue(std::string_view key) const {
    const auto it = std::find_if(metadata.begin(), metadata.end(),
                                 [key](const auto& entry) { return entry.first == key; });
    if (it == metadata.end()) {
        return std::nullopt;
    }
    return it->second;
}

CallOptions CallOptions::mergedWith(const CallOptions& other) const {
    CallOptions merged = *this;
    // Example: {a:1, b:2} merged with {b:9, c:3} gives {a:1, b:9, c:3}, and b keeps its place.
    for (const auto& [key, value] : other.metadata) {
        auto it = std::find_if(merged.metadata.begin(), merged.metadata.end(),
                               [&key](const auto& entry) { return entry.first == key; });
        if (it != merged.metadata.end()) {
            it->second = value;
        } else {
            merged.metadata.emplace_back(key, value);
        }
    }
    if (other.timeout) {
        merged.timeout = other.timeout;
    }
    // A default stop_token has no stop state, so options that never set one keep the stop that is
    // already there.
    if (other.stop.stop_possible()) {
        merged.stop = other.stop;
    }
    return merged;
}

void CallOptions::applyTo(grpc::ClientContext& context) const {
    for (const auto& [key, value] : metadata) {
        if (!isSendableText(key, value)) {
            throw QuovexError(QStringLiteral("The call metadata \"%1\" holds characters that "
                                             "cannot be sent (printable ASCII only)")
                                  .arg(QString::fromStdString(key)));
        }
    }
    for (const auto& [key, value] : metadata) {
        context.AddMetadata(key, value);
    }
    if (timeout) {
        // The deadline is counted from applyTo, not from when the options were built: a 5000 ms
        // time-out ends 5 s after this line.
        context.set_deadline(std::chrono::system_clock::now() + *timeout);
    }
}

}  // namespace quovex::sdk
