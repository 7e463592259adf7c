#pragma once

#include <grpcpp/support/status.h>

#include <exception>
#include <string>

namespace quovex::sdk {

// The failure of a service call: transport failures, status codes sent by the
// service, unparsable responses and cancellation all arrive as this error with
// the standard gRPC status code and message.
class GrpcError : public std::exception {
  public:
    GrpcError(grpc::StatusCode code, std::string message);
    explicit GrpcError(const grpc::Status& status);

    grpc::StatusCode code() const noexcept { return code_; }
    const std::string& message() const noexcept { return message_; }
    // "gRPC Error (code: 14, codeName: UNAVAILABLE, message: ...)"
    const char* what() const noexcept override { return text_.c_str(); }

  private:
    grpc::StatusCode code_;
    std::string message_;
    std::string text_;
};

// The canonical upper-case name of a status code, e.g. "DEADLINE_EXCEEDED".
const char* statusCodeName(grpc::StatusCode code);

}  // namespace quovex::sdk
