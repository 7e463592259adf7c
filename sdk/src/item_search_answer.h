#pragma once

#include <grpcpp/support/byte_buffer.h>

#include <cstddef>
#include <functional>
#include <optional>

#include "quovex.pb.h"

namespace quovex::sdk::detail {

// Where the records of an ItemSearch answer go as they are read.
struct ItemRecordHandler {
    // Once, before the first record: how many records follow.
    std::function<void(std::size_t count)> expect;
    // Each record in the service's order; the record is reused for the next.
    std::function<void(const quovex::ItemResponse& record)> take;
};

// Reads an ItemSearch answer (a GetItemsResponse) one item record at a time,
// so the records of a large listing never all exist at once, and lets go of
// the answer's bytes as it passes them. The bytes are taken out of `answer`.
// Returns false, after handing over any records before the fault, when the
// answer is not a valid GetItemsResponse: exactly when protobuf's decoding of
// the whole message would fail. What the handler throws leaves the reader.
bool readItemSearchAnswer(grpc::ByteBuffer& answer, const ItemRecordHandler& handler,
                          std::optional<quovex::PaginationResponse>& pagination);

}  // namespace quovex::sdk::detail
