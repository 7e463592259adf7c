#pragma once

#include <google/protobuf/message_lite.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/status.h>

#include <functional>
#include <string>
#include <string_view>

#include "quovex.grpc.pb.h"
#include "quovex.pb.h"

namespace quovex::sdk::detail {

// One method of quovex.QuovexService, described once for every stub: its
// path and the message types its request and answer are coded as.
template <typename Request, typename Response>
struct ServiceMethod {
    explicit ServiceMethod(std::string_view methodName)
        : name(methodName),
          path("/" + std::string(quovex::QuovexService::service_full_name()) + "/" +
               std::string(methodName)) {}

    std::string name;  // "ItemSearch"
    std::string path;  // "/quovex.QuovexService/ItemSearch"
};

// Turns the bytes of a call's answer into its result; a status other than OK
// fails the call.
template <typename Result>
using AnswerDecoder = std::function<grpc::Status(grpc::ByteBuffer& answer, Result& result)>;

grpc::ByteBuffer encodeMessage(const google::protobuf::MessageLite& message);

// The failure of a call whose answer does not decode: INTERNAL, naming the method.
grpc::Status undecodableAnswer(std::string_view methodName);

// Decodes the whole of `bytes` into `message` and empties `bytes`. An answer
// that is missing or is not a valid message of that type (trailing garbage
// included) gives undecodableAnswer.
grpc::Status decodeAnswer(grpc::ByteBuffer& bytes, google::protobuf::MessageLite* message,
                          std::string_view methodName);

}  // namespace quovex::sdk::detail
