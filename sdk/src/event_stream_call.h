#pragma once

#include <grpcpp/client_context.h>
#include <grpcpp/support/client_callback.h>

#include <functional>
#include <memory>

#include "quovex.pb.h"
#include "sdk/src/call_options.h"
#include "sdk/src/thread_relay.h"

namespace quovex::sdk {
class EventStream;
}

namespace quovex::sdk::detail {

using StartEventStream = std::function<void(grpc::ClientContext*, const quovex::EventStreamRequest*,
                                            grpc::ClientReadReactor<quovex::Event>*)>;

// The gRPC side of an EventStream: reads until the call is done and posts
// each event and the final status to the stream object's thread. The stream
// object is only reached while the relay is attached.
class EventStreamCall final : public grpc::ClientReadReactor<quovex::Event>,
                              public std::enable_shared_from_this<EventStreamCall> {
  public:
    EventStreamCall(quovex::EventStreamRequest request, const CallOptions& options);

    void start(const StartEventStream& startFn, EventStream* stream);
    // Stream's thread: stop delivering and cancel the call at the server.
    void cancel();
    // Stream's thread, once the final status is delivered.
    void release();

    void OnReadDone(bool ok) override;
    void OnDone(const grpc::Status& status) override;

  private:
    grpc::ClientContext context_;
    quovex::EventStreamRequest request_;
    quovex::Event event_;
    EventStream* stream_ = nullptr;
    std::shared_ptr<ThreadRelay> relay_;
    std::shared_ptr<EventStreamCall> self_;
};

}  // namespace quovex::sdk::detail
