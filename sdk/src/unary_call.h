#pragma once

#include <grpcpp/client_context.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/client_callback.h>

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

#include "sdk/src/call_options.h"
#include "sdk/src/grpc_error.h"
#include "sdk/src/service_method.h"
#include "sdk/src/thread_relay.h"

namespace quovex::sdk::detail {

// One unary call in flight: context, request and answer bytes live here until
// both gRPC (OnDone) and the awaiting side have let go of it.
class UnaryCall final : public grpc::ClientUnaryReactor,
                        public std::enable_shared_from_this<UnaryCall> {
  public:
    UnaryCall(grpc::ByteBuffer request, const CallOptions& options);

    void start(grpc::GenericStub& stub, const std::string& path, std::shared_ptr<ThreadRelay> relay,
               std::function<void()> onDone);
    void cancel() { context_.TryCancel(); }

    // gRPC thread; the last reaction of the call.
    void OnDone(const grpc::Status& status) override;

    const grpc::Status& status() const { return status_; }
    grpc::ByteBuffer& answer() { return answer_; }

  private:
    grpc::ClientContext context_;
    grpc::ByteBuffer request_;
    grpc::ByteBuffer answer_;
    grpc::Status status_;
    std::shared_ptr<ThreadRelay> relay_;
    std::function<void()> onDone_;
    std::shared_ptr<UnaryCall> self_;
};

// Answers at least this large are read on a worker thread: reading them on
// the thread that waits (the UI thread) would stall it for about 50 ms a MB.
inline constexpr std::size_t kDecodeOnWorkerFrom = 256 * 1024;

// The one thread that decodes large answers, one after another, and hands
// freed memory back: neither waits for a free thread of the shared pool, and
// neither runs on the UI thread.
QThreadPool* largeAnswerDecoder();

// Awaits one unary call; the coroutine resumes on the thread that started it,
// which also decodes a small answer; a large one is decoded on a worker first.
template <typename Result>
class UnaryAwaiter {
  public:
    UnaryAwaiter(grpc::GenericStub& stub, const std::string& path, grpc::ByteBuffer request,
                 CallOptions options, AnswerDecoder<Result> decode)
        : stub_(stub),
          path_(path),
          request_(std::move(request)),
          options_(std::move(options)),
          decode_(std::move(decode)) {}
    // Moved only before the call starts.
    UnaryAwaiter(UnaryAwaiter&&) noexcept = default;
    UnaryAwaiter& operator=(UnaryAwaiter&&) = delete;

    ~UnaryAwaiter() {
        // The decoder writes into what the awaiting coroutine owns: a coroutine
        // destroyed meanwhile must outlast it.
        if (decoding_.isValid()) {
            decoding_.waitForFinished();
        }
        if (relay_) {
            relay_->detach();
        }
        if (call_ && !finished_) {
            call_->cancel();
        }
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle) {
        call_ = std::make_shared<UnaryCall>(std::move(request_), options_);
        relay_ = ThreadRelay::toCurrentThread();
        call_->start(stub_, path_, relay_, [this, handle] {
            finished_ = true;
            if (call_->status().ok() && call_->answer().Length() >= kDecodeOnWorkerFrom) {
                decodeOnWorker(handle);
                return;
            }
            handle.resume();
        });
    }

    Result await_resume() {
        grpc::Status status = call_->status();
        Result result{};
        if (decodedOnWorker_) {
            status = decodedStatus_;
            result = std::move(decoded_);
        } else if (status.ok()) {
            status = decode_(call_->answer(), result);
        }
        if (!status.ok()) {
            throw GrpcError(status);
        }
        return result;
    }

  private:
    void decodeOnWorker(std::coroutine_handle<> handle) {
        decodedOnWorker_ = true;
        decoding_ = QtConcurrent::run(largeAnswerDecoder(), [this, handle, relay = relay_] {
            decodedStatus_ = decode_(call_->answer(), decoded_);
            // Runs only while the awaiter lives: its destructor waits for this
            // task, then detaches the relay.
            relay->post([handle] { handle.resume(); });
        });
    }

    grpc::GenericStub& stub_;
    const std::string& path_;
    grpc::ByteBuffer request_;
    CallOptions options_;
    AnswerDecoder<Result> decode_;
    std::shared_ptr<UnaryCall> call_;
    std::shared_ptr<ThreadRelay> relay_;
    bool finished_ = false;
    bool decodedOnWorker_ = false;
    QFuture<void> decoding_;
    grpc::Status decodedStatus_;
    Result decoded_{};
};

}  // namespace quovex::sdk::detail
