#include "tests/support/fake_asset_service.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <grpcpp/impl/rpc_service_method.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server_builder.h>
#include <grpcpp/server_context.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/method_handler.h>

#include <deque>
#include <stdexcept>

namespace quovex::test {

namespace {
// How often a waiting server thread looks for client cancellation.
constexpr auto kPollInterval = std::chrono::milliseconds(5);
}  // namespace

// Returns the first entry with this key and ignores later duplicates, so metadata
// {("a","1"),("a","2")} gives "1".
std::optional<std::string> RecordedCall::metadataValue(std::string_view key) const {
    for (const auto& [k, v] : metadata) {
        if (k == key) {
            return v;
        }
    }
    return std::nullopt;
}

// Compares keys exactly, so a key sent twice counts 2 even though metadataValue only ever sees the
// first.
int RecordedCall::metadataCount(std::string_view key) const {
    int count = 0;
    for (const auto& entry : metadata) {
        count += entry.first == key ? 1 : 0;
    }
    return count;
}

// State of one open stream, shared between its handler thread and the pushers and guarded by
// mutex_: events queued but not yet written, and the status to end with once that queue is empty.
struct FakeAssetService::OpenStream {
    std::deque<std::string> pending;
    std::optional<grpc::Status> finish;
};

namespace {

// Joins a buffer of any number of slices into one string. An invalid buffer or a failed dump
// yields empty bytes, which parse as a message with all fields at their defaults.
std::string bytesOf(const grpc::ByteBuffer& buffer) {
    std::vector<grpc::Slice> slices;
    std::string bytes;
    if (buffer.Valid() && buffer.Dump(&slices).ok()) {
        for (const grpc::Slice& slice : slices) {
            bytes.append(reinterpret_cast<const char*>(slice.begin()), slice.size());
        }
    }
    return bytes;
}

// Wraps the bytes in a single slice; they need not be a valid message, which is what lets raw
// answers and raw events work.
grpc::ByteBuffer bufferOf(const std::string& bytes) {
    grpc::Slice slice(bytes);
    return grpc::ByteBuffer(&slice, 1);
}

// Builds an empty message of the given type from the generated factory's prototype; the caller
// owns the result.
std::unique_ptr<google::protobuf::Message> newMessage(const google::protobuf::Descriptor* type) {
    return std::unique_ptr<google::protobuf::Message>(
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(type)->New());
}

}  // namespace

// Every method of quovex.QuovexService, taken from its schema, with raw bytes
// on the wire: requests are decoded here, answers are whatever the script says.
class FakeAssetService::Service final : public grpc::Service {
  public:
    // Finds the service through the file that defines quovex.Event, so each method the schema
    // lists gets a handler.
    explicit Service(FakeAssetService& fake) : fake_(fake) {
        const google::protobuf::ServiceDescriptor* service =
            quovex::Event::descriptor()->file()->FindServiceByName("QuovexService");
        for (int i = 0; i < service->method_count(); ++i) {
            const google::protobuf::MethodDescriptor* method = service->method(i);
            // Builds paths such as "/quovex.QuovexService/GetProjects". A deque is used because
            // emplace_back never moves the existing elements, so each c_str handed to
            // RpcServiceMethod stays valid.
            const std::string& path =
                paths_.emplace_back("/" + service->full_name() + "/" + method->name());
            // Each server-streaming method goes to stream, and stream records every such call
            // under EventStream's name.
            if (method->server_streaming()) {
                AddMethod(new grpc::internal::RpcServiceMethod(
                    path.c_str(), grpc::internal::RpcMethod::SERVER_STREAMING,
                    new grpc::internal::ServerStreamingHandler<Service, grpc::ByteBuffer,
                                                               grpc::ByteBuffer>(
                        [method](Service* self, grpc::ServerContext* context,
                                 const grpc::ByteBuffer* request,
                                 grpc::ServerWriter<grpc::ByteBuffer>* writer) {
                            const auto decoded = newMessage(method->input_type());
                            if (!decoded->ParseFromString(bytesOf(*request))) {
                                return undecodableRequest();
                            }
                            return self->fake_.stream(context, *decoded, writer);
                        },
                        this)));
            } else {
                AddMethod(new grpc::internal::RpcServiceMethod(
                    path.c_str(), grpc::internal::RpcMethod::NORMAL_RPC,
                    new grpc::internal::RpcMethodHandler<Service, grpc::ByteBuffer,
                                                         grpc::ByteBuffer>(
                        [method](Service* self, grpc::ServerContext* context,
                                 const grpc::ByteBuffer* request, grpc::ByteBuffer* response) {
                            const auto decoded = newMessage(method->input_type());
                            if (!decoded->ParseFromString(bytesOf(*request))) {
                                return undecodableRequest();
                            }
                            const auto scratch = newMessage(method->output_type());
                            std::string answer;
                            const grpc::Status status = self->fake_.answer(
                                method->name(), context, *decoded, scratch.get(), &answer);
                            *response = bufferOf(answer);
                            return status;
                        },
                        this)));
            }
        }
    }

  private:
    // A request that fails to parse ends here with INTERNAL before begin runs, so it never shows
    // up in calls().
    static grpc::Status undecodableRequest() {
        return grpc::Status(grpc::StatusCode::INTERNAL, "fake service: request does not decode");
    }

    FakeAssetService& fake_;
    // RpcServiceMethod keeps only a pointer to its path.
    std::deque<std::string> paths_;
};

// Port 0 lets the system pick a free port, and BuildAndStart stores the chosen one in port_. A
// receive size of -1 lifts the limit on inbound messages.
FakeAssetService::FakeAssetService() : service_(std::make_unique<Service>(*this)) {
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port_);
    builder.RegisterService(service_.get());
    builder.SetMaxReceiveMessageSize(-1);
    server_ = builder.BuildAndStart();
    if (!server_ || port_ == 0) {
        throw std::runtime_error("FakeAssetService: cannot listen on 127.0.0.1");
    }
}

// Sets stopping_ and wakes the waiters first, so delays and open streams return and Shutdown can
// complete; calls still running at the two-second deadline are cancelled. Wait then blocks until
// every handler has returned, before the service they point into is destroyed.
FakeAssetService::~FakeAssetService() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
    server_->Wait();
}

// Setting a handler clears any status or raw answer for the method, so the latest setter wins; the
// delay is kept.
void FakeAssetService::setScriptHandler(std::string_view method,
                                        decltype(Script::handler) handler) {
    std::lock_guard lock(mutex_);
    Script& script = scripts_[std::string(method)];
    script.handler = std::move(handler);
    script.status.reset();
    script.rawAnswer.reset();
}

// Clears the handler and the status for the same reason, keeping only these bytes as the answer.
void FakeAssetService::setScriptRawAnswer(std::string_view method, std::string bytes) {
    std::lock_guard lock(mutex_);
    Script& script = scripts_[std::string(method)];
    script.rawAnswer = std::move(bytes);
    script.handler = nullptr;
    script.status.reset();
}

// Leaves the handler and raw answer in place. answer checks status first, so the status wins until
// a later handler or raw setter clears it.
void FakeAssetService::setScriptStatus(std::string_view method, grpc::Status status) {
    std::lock_guard lock(mutex_);
    scripts_[std::string(method)].status = std::move(status);
}

// The delay survives changes to the handler, raw answer and status; only clearScripts resets it.
void FakeAssetService::setScriptDelay(std::string_view method, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    scripts_[std::string(method)].delay = delay;
}

void FakeAssetService::clearScripts() {
    std::lock_guard lock(mutex_);
    scripts_.clear();
}

// Returns a copy, so the caller can read it while server threads keep appending.
std::vector<RecordedCall> FakeAssetService::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<RecordedCall> FakeAssetService::calls(std::string_view method) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedCall> result;
    for (const RecordedCall& call : calls_) {
        if (call.method == method) {
            result.push_back(call);
        }
    }
    return result;
}

// Also resets the cancelled-stream count; scripts and open streams stay as they are.
void FakeAssetService::clearRecordings() {
    std::lock_guard lock(mutex_);
    calls_.clear();
    cancelledStreams_ = 0;
}

// A stream is added only after its delay and status checks, so one still waiting out its delay is
// not counted.
int FakeAssetService::openStreamCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(streams_.size());
}

int FakeAssetService::cancelledStreamCount() const {
    std::lock_guard lock(mutex_);
    return cancelledStreams_;
}

void FakeAssetService::pushEvent(const quovex::Event& event) {
    pushRawEvent(event.SerializeAsString());
}

// Each stream open at this moment gets its own copy. The notify lets stream loops write at once
// instead of waiting for the next poll.
void FakeAssetService::pushRawEvent(std::string bytes) {
    {
        std::lock_guard lock(mutex_);
        for (const auto& stream : streams_) {
            stream->pending.push_back(bytes);
        }
    }
    changed_.notify_all();
}

// A stream that already has a finish status keeps the first one. The status is returned only after
// that stream's queue drains.
void FakeAssetService::finishStreams(grpc::Status status) {
    {
        std::lock_guard lock(mutex_);
        for (const auto& stream : streams_) {
            if (!stream->finish) {
                stream->finish = status;
            }
        }
    }
    changed_.notify_all();
}

// Records the call before looking up its script, so every decoded call is recorded even if it is
// then delayed, failed or cancelled. Returns a copy of the script, so setters that run while the
// call is in flight do not affect it; an unscripted method gets a default Script with no delay,
// status or handler.
FakeAssetService::Script FakeAssetService::begin(std::string_view method,
                                                 grpc::ServerContext* context,
                                                 const google::protobuf::Message& request) {
    RecordedCall call;
    call.method = std::string(method);
    call.peer = context->peer();
    for (const auto& [key, value] : context->client_metadata()) {
        call.metadata.emplace_back(std::string(key.data(), key.size()),
                                   std::string(value.data(), value.size()));
    }
    // The server reports "no deadline" as a time point far in the future.
    const auto deadline = context->deadline();
    // Any deadline less than a year ahead counts as real.
    if (deadline < std::chrono::system_clock::now() + std::chrono::hours(24 * 365)) {
        call.deadline = deadline;
    }
    // Deep-copies the request because the decoded message dies when the handler returns; the
    // shared_ptr lets copies of RecordedCall share one message.
    std::shared_ptr<google::protobuf::Message> copy(request.New());
    copy->CopyFrom(request);
    call.request = std::move(copy);

    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    // With the transparent std::less<>, the map can be searched by string_view directly.
    const auto it = scripts_.find(method);
    return it == scripts_.end() ? Script{} : it->second;
}

// False when the client cancelled (or the fake stops) before the delay ran out.
bool FakeAssetService::waitOut(std::chrono::milliseconds delay, grpc::ServerContext* context) {
    // Waits with a timeout because nothing here notifies changed_ when a client cancels, so
    // cancellation is noticed within kPollInterval. stopping_ is seen at once through the
    // destructor's notify. A 100 ms delay with no notifications takes about 20 wakes.
    const auto until = std::chrono::steady_clock::now() + delay;
    std::unique_lock lock(mutex_);
    while (std::chrono::steady_clock::now() < until) {
        if (stopping_ || context->IsCancelled()) {
            return false;
        }
        changed_.wait_for(lock, kPollInterval);
    }
    // Checks again after the delay runs out, since the client may have cancelled during the last
    // wait.
    return !context->IsCancelled();
}

grpc::Status FakeAssetService::answer(std::string_view method, grpc::ServerContext* context,
                                      const google::protobuf::Message& request,
                                      google::protobuf::Message* response,
                                      std::string* answerBytes) {
    const Script script = begin(method, context, request);
    if (script.delay.count() > 0 && !waitOut(script.delay, context)) {
        return grpc::Status::CANCELLED;
    }
    // Order of precedence: delay, then status, then raw bytes, then handler, then an empty OK
    // answer.
    if (script.status) {
        return *script.status;
    }
    if (script.rawAnswer) {
        *answerBytes = *script.rawAnswer;
        return grpc::Status::OK;
    }
    // With no handler, the untouched scratch message serializes to empty bytes. A non-OK status
    // from a handler leaves answerBytes empty.
    const grpc::Status status =
        script.handler ? script.handler(request, response) : grpc::Status::OK;
    if (status.ok()) {
        response->SerializeToString(answerBytes);
    }
    return status;
}

grpc::Status FakeAssetService::stream(grpc::ServerContext* context,
                                      const google::protobuf::Message& request,
                                      grpc::ServerWriter<grpc::ByteBuffer>* writer) {
    const Script script = begin(FakeMethod<quovex::EventStreamRequest>::name, context, request);
    if (script.delay.count() > 0 && !waitOut(script.delay, context)) {
        return grpc::Status::CANCELLED;
    }
    if (script.status) {
        return *script.status;
    }

    // The handler keeps its own reference, so *open->finish is still valid after close erases the
    // stream from streams_.
    auto open = std::make_shared<OpenStream>();
    std::unique_lock lock(mutex_);
    streams_.push_back(open);
    // Always called with the lock held; after it runs, openStreamCount no longer includes this
    // stream.
    const auto close = [this, &open] { std::erase(streams_, open); };

    while (true) {
        // Cancellation is checked before the queue, so a client that has gone gets no further
        // writes and is counted in cancelledStreams_.
        if (context->IsCancelled()) {
            ++cancelledStreams_;
            close();
            return grpc::Status::CANCELLED;
        }
        // Checked before the queue and the finish status, so destroying the fake ends streams with
        // UNAVAILABLE even while events are still queued.
        if (stopping_) {
            close();
            return grpc::Status(grpc::StatusCode::UNAVAILABLE, "fake service stopping");
        }
        // Takes one event and writes it outside the lock, since Write can block on flow control
        // while pushers and other streams need the mutex.
        if (!open->pending.empty()) {
            const grpc::ByteBuffer event = bufferOf(open->pending.front());
            open->pending.pop_front();
            lock.unlock();
            // A failed write means the client is gone; the next turn sees it.
            writer->Write(event);
            lock.lock();
            // Loops back to re-check cancellation and stopping between events, draining the queue
            // before any finish status.
            continue;
        }
        // Reached only once the queue is empty, which is why events pushed before finishStreams
        // still go out first.
        if (open->finish) {
            close();
            return *open->finish;
        }
        changed_.wait_for(lock, kPollInterval);
    }
}

}  // namespace quovex::test
