#pragma once

#include <grpcpp/client_context.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/client_callback.h>

#include <QThreadPool>

#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <stop_token>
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

// A large answer on its way through the decoder thread. The awaiter may give
// up at any time; what it leaves behind is then dropped there, not on the
// thread that gave up, and an answer not yet decoded is never decoded.
template <typename Result>
struct WorkerDecoding {
    std::shared_ptr<UnaryCall> call;
    AnswerDecoder<Result> decode;
    std::shared_ptr<ThreadRelay> relay;
    std::stop_token stop;
    std::atomic<bool> abandoned = false;
    grpc::Status status;
    std::exception_ptr failure;
    Result result{};

    // Decoder thread: what was built, and what the decoder built it into,
    // go here. The last reference goes back to the relay's thread, where the
    // call must end.
    static void drop(std::shared_ptr<WorkerDecoding> self) {
        self->result = Result{};
        self->decode = nullptr;
        self->call->answer().Clear();
        const std::shared_ptr<ThreadRelay> relay = self->relay;
        relay->post([self = std::move(self)] {});
    }
};

// Awaits one unary call; the coroutine resumes on the thread that started it,
// which also decodes a small answer; a large one is decoded on the decoder
// thread first. Destroying the awaiter never waits for that thread.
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
        if (relay_) {
            relay_->detach();
        }
        if (decoding_ && !resumed_) {
            decoding_->abandoned = true;
            // Queued behind the decoding, if it still runs.
            largeAnswerDecoder()->start([d = std::move(decoding_)]() mutable {
                WorkerDecoding<Result>::drop(std::move(d));
            });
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
            if (call_->status().ok() && options_.stop.stop_requested()) {
                call_->answer().Clear();
            } else if (call_->status().ok() && call_->answer().Length() >= kDecodeOnWorkerFrom) {
                decodeOnWorker(handle);
                return;
            }
            handle.resume();
        });
        // After the start: a stop already requested cancels at once.
        onStop_ = std::make_unique<std::stop_callback<CallCanceller>>(options_.stop,
                                                                      CallCanceller{call_});
    }

    Result await_resume() {
        grpc::Status status = call_->status();
        Result result{};
        if (decoding_) {
            resumed_ = true;
            if (decoding_->failure) {
                std::rethrow_exception(decoding_->failure);
            }
            status = decoding_->status;
            result = std::move(decoding_->result);
        } else if (status.ok() && options_.stop.stop_requested()) {
            status = givenUp();
        } else if (status.ok()) {
            status = decode_(call_->answer(), result);
        }
        if (!status.ok()) {
            throw GrpcError(status);
        }
        return result;
    }

  private:
    struct CallCanceller {
        std::shared_ptr<UnaryCall> call;
        void operator()() const { call->cancel(); }
    };

    static grpc::Status givenUp() { return {grpc::StatusCode::CANCELLED, "Cancelled"}; }

    static void decode(WorkerDecoding<Result>& d) {
        if (d.stop.stop_requested()) {
            d.status = givenUp();
            d.call->answer().Clear();
            return;
        }
        try {
            d.status = d.decode(d.call->answer(), d.result);
        } catch (...) {
            d.failure = std::current_exception();
        }
        // Its bytes go here too, not where the call ends.
        d.call->answer().Clear();
    }

    void decodeOnWorker(std::coroutine_handle<> handle) {
        decoding_ = std::make_shared<WorkerDecoding<Result>>();
        decoding_->call = call_;
        decoding_->decode = std::move(decode_);
        decoding_->relay = relay_;
        decoding_->stop = options_.stop;
        largeAnswerDecoder()->start([d = decoding_, handle]() mutable {
            if (d->abandoned) {
                return;
            }
            decode(*d);
            const std::shared_ptr<ThreadRelay> relay = d->relay;
            // Runs only while the awaiter is attached; the reference travels
            // with it, so the call ends on the relay's thread.
            relay->post([handle, d = std::move(d)] { handle.resume(); });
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
    bool resumed_ = false;
    std::shared_ptr<WorkerDecoding<Result>> decoding_;
    // Last, so it is deregistered before the rest goes.
    std::unique_ptr<std::stop_callback<CallCanceller>> onStop_;
};

}  // namespace quovex::sdk::detail
