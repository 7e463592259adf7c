#pragma once

#include <grpcpp/client_context.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/client_callback.h>

#include <memory>
#include <optional>
#include <string>

#include "sdk/src/call_options.h"
#include "sdk/src/thread_relay.h"

namespace quovex::sdk {
class EventStream;
}

namespace quovex::sdk::detail {

// The gRPC side of an EventStream: sends the one request, half-closes, reads
// until the call is done and posts each event and the final status to the
// stream object's thread. The stream object is only reached while the relay
// is attached. An event that does not decode ends the call with that failure.
class EventStreamCall final : public grpc::ClientBidiReactor<grpc::ByteBuffer, grpc::ByteBuffer>,
                              public std::enable_shared_from_this<EventStreamCall> {
  public:
    EventStreamCall(grpc::ByteBuffer request, const CallOptions& options);

    void start(grpc::GenericStub& stub, const std::string& path, std::string methodName,
               EventStream* stream);
    // Stream's thread: stop delivering and cancel the call at the server.
    void cancel();
    // Stream's thread, once the final status is delivered.
    void release();

    void OnReadDone(bool ok) override;
    void OnDone(const grpc::Status& status) override;

  private:
    grpc::ClientContext context_;
    grpc::ByteBuffer request_;
    grpc::ByteBuffer eventBytes_;
    std::string methodName_;
    // Set before the call is cancelled for it; OnDone runs after.
    std::optional<grpc::Status> decodeFailure_;
    EventStream* stream_ = nullptr;
    std::shared_ptr<ThreadRelay> relay_;
    std::shared_ptr<EventStreamCall> self_;
};

}  // namespace quovex::sdk::detail
