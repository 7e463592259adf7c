/*
 * Encodes requests into gRPC byte buffers and decodes answers back through gRPC's protobuf
 * serialization traits, so any MessageLite works with the generic stub.
 */
#include "sdk/src/service_method.h"

#include <grpcpp/impl/codegen/proto_utils.h>

namespace quovex::sdk::detail {

namespace {

using Codec = grpc::SerializationTraits<google::protobuf::MessageLite>;

}  // namespace

grpc::ByteBuffer encodeMessage(const google::protobuf::MessageLite& message) {
    grpc::ByteBuffer bytes;
    // Required by Serialize's signature; its value is not used afterwards.
    bool ownBuffer = false;
    // Only a message beyond protobuf's 2 GiB limit fails; requests are tiny.
    static_cast<void>(Codec::Serialize(message, &bytes, &ownBuffer));
    return bytes;
}

grpc::Status decodeAnswer(grpc::ByteBuffer& bytes, google::protobuf::MessageLite* message,
                          std::string_view methodName) {
    // An invalid buffer, such as a missing answer, counts as undecodable without reaching the
    // parser. The buffer is cleared in both cases so its bytes are released.
    const bool decoded = bytes.Valid() && Codec::Deserialize(&bytes, message).ok();
    bytes.Clear();
    return decoded ? grpc::Status::OK : undecodableAnswer(methodName);
}

grpc::Status undecodableAnswer(std::string_view methodName) {
    return grpc::Status(grpc::StatusCode::INTERNAL,
                        "Could not decode the answer of " + std::string(methodName));
}

}  // namespace quovex::sdk::detail
