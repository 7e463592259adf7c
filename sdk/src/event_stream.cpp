#include "sdk/src/event_stream.h"

#include "sdk/src/event_stream_call.h"
#include "sdk/src/service_method.h"

namespace quovex::sdk {

EventStream::EventStream() = default;

EventStream::~EventStream() {
    cancel();
}

void EventStream::cancel() {
    active_ = false;
    if (auto call = std::move(call_)) {
        call->cancel();
    }
}

void EventStream::deliverEvent(const quovex::Event& event) {
    emit eventReceived(event);
}

void EventStream::deliverDone(const grpc::Status& status) {
    active_ = false;
    if (auto call = std::move(call_)) {
        call->release();
    }
    // A receiver may delete this stream from its slot: emit last.
    if (status.ok()) {
        emit ended();
    } else {
        emit failed(GrpcError(status));
    }
}

namespace detail {

EventStreamCall::EventStreamCall(grpc::ByteBuffer request, const CallOptions& options)
    : request_(std::move(request)) {
    options.applyTo(context_);
}

void EventStreamCall::start(grpc::GenericStub& stub, const std::string& path,
                            std::string methodName, EventStream* stream) {
    methodName_ = std::move(methodName);
    stream_ = stream;
    relay_ = ThreadRelay::toCurrentThread();
    self_ = shared_from_this();
    stub.PrepareBidiStreamingCall(&context_, path, grpc::StubOptions(), this);
    // One request message, then half-close: a server-streaming call on the wire.
    StartWriteLast(&request_, grpc::WriteOptions());
    StartRead(&eventBytes_);
    StartCall();
}

void EventStreamCall::cancel() {
    relay_->detach();
    context_.TryCancel();
}

void EventStreamCall::release() {
    relay_->detach();
}

void EventStreamCall::OnReadDone(bool ok) {
    if (!ok) {
        // The stream is over; OnDone follows with the status.
        return;
    }
    quovex::Event event;
    grpc::Status decoded = decodeAnswer(eventBytes_, &event, methodName_);
    if (!decoded.ok()) {
        // No later event can be trusted either: end the call with this.
        decodeFailure_ = std::move(decoded);
        context_.TryCancel();
        return;
    }
    relay_->post([stream = stream_, event = std::move(event)] { stream->deliverEvent(event); });
    StartRead(&eventBytes_);
}

void EventStreamCall::OnDone(const grpc::Status& status) {
    // As for unary calls: the call is released on the stream's thread, and
    // `this` may be gone as soon as the work is posted.
    const auto relay = relay_;
    relay->post([stream = stream_, status = decodeFailure_.value_or(status),
                 self = std::move(self_)] { stream->deliverDone(status); });
}

}  // namespace detail

}  // namespace quovex::sdk
