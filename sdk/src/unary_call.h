#pragma once

#include <grpcpp/client_context.h>
#include <grpcpp/support/client_callback.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

#include "sdk/src/call_options.h"
#include "sdk/src/grpc_error.h"
#include "sdk/src/thread_relay.h"

namespace quovex::sdk::detail {

template <typename Request, typename Response>
using StartUnary =
    std::function<void(grpc::ClientContext*, const Request*, Response*, grpc::ClientUnaryReactor*)>;

// One unary call in flight: context, request and response live here until
// both gRPC (OnDone) and the awaiting side have let go of it.
template <typename Request, typename Response>
class UnaryCall final : public grpc::ClientUnaryReactor,
                        public std::enable_shared_from_this<UnaryCall<Request, Response>> {
  public:
    UnaryCall(Request request, const CallOptions& options) : request_(std::move(request)) {
        options.applyTo(context_);
    }

    void start(const StartUnary<Request, Response>& startFn, std::shared_ptr<ThreadRelay> relay,
               std::function<void()> onDone) {
        relay_ = std::move(relay);
        onDone_ = std::move(onDone);
        self_ = this->shared_from_this();
        startFn(&context_, &request_, &response_, this);
        StartCall();
    }

    void cancel() { context_.TryCancel(); }

    // gRPC thread; the last reaction of the call.
    void OnDone(const grpc::Status& status) override {
        status_ = status;
        // The call travels with the work, so it is released on the relay's
        // thread even when nobody waits any more; `this` may be gone as soon
        // as the work is posted.
        const auto relay = relay_;
        relay->post([self = std::move(self_)] { self->onDone_(); });
    }

    const grpc::Status& status() const { return status_; }
    Response& response() { return response_; }

  private:
    grpc::ClientContext context_;
    Request request_;
    Response response_;
    grpc::Status status_;
    std::shared_ptr<ThreadRelay> relay_;
    std::function<void()> onDone_;
    std::shared_ptr<UnaryCall> self_;
};

// Awaits one unary call; the coroutine resumes on the thread that started it.
template <typename Request, typename Response>
class UnaryAwaiter {
  public:
    UnaryAwaiter(StartUnary<Request, Response> startFn, Request request, CallOptions options)
        : startFn_(std::move(startFn)),
          request_(std::move(request)),
          options_(std::move(options)) {}
    // Moved only before the call starts.
    UnaryAwaiter(UnaryAwaiter&&) noexcept = default;
    UnaryAwaiter& operator=(UnaryAwaiter&&) = delete;

    ~UnaryAwaiter() {
        if (relay_) {
            relay_->detach();
        }
        if (call_ && !finished_) {
            call_->cancel();
        }
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle) {
        call_ = std::make_shared<UnaryCall<Request, Response>>(std::move(request_), options_);
        relay_ = ThreadRelay::toCurrentThread();
        call_->start(startFn_, relay_, [this, handle] {
            finished_ = true;
            handle.resume();
        });
    }

    Response await_resume() {
        if (!call_->status().ok()) {
            throw GrpcError(call_->status());
        }
        return std::move(call_->response());
    }

  private:
    StartUnary<Request, Response> startFn_;
    Request request_;
    CallOptions options_;
    std::shared_ptr<UnaryCall<Request, Response>> call_;
    std::shared_ptr<ThreadRelay> relay_;
    bool finished_ = false;
};

}  // namespace quovex::sdk::detail
