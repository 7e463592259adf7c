#pragma once

#include <grpcpp/server.h>
#include <grpcpp/support/status.h>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "quovex.grpc.pb.h"
#include "quovex.pb.h"

namespace quovex::test {

// Each method of quovex.QuovexService has a request type of its own, so the
// fake is scripted and inspected by request type:
//   fake.setResponse<quovex::GetProjectsRequest>(projects);
//   fake.requests<quovex::ItemSearchRequest>();
template <typename Request>
struct FakeMethod;

#define QUOVEX_FAKE_METHOD(RequestType, ResponseType, Name) \
    template <>                                             \
    struct FakeMethod<quovex::RequestType> {                \
        using Response = quovex::ResponseType;              \
        static constexpr std::string_view name = Name;      \
    }
QUOVEX_FAKE_METHOD(GetProjectsRequest, GetProjectsResponse, "GetProjects");
QUOVEX_FAKE_METHOD(GetSpaceRequest, SpaceResponse, "GetSpace");
QUOVEX_FAKE_METHOD(GetChildSpacesRequest, GetChildSpacesResponse, "GetChildSpaces");
QUOVEX_FAKE_METHOD(ItemSearchRequest, GetItemsResponse, "ItemSearch");
QUOVEX_FAKE_METHOD(GetRevisionsRequest, GetRevisionsResponse, "GetRevisions");
QUOVEX_FAKE_METHOD(QrefRequest, RevisionResponse, "GetRevision");
QUOVEX_FAKE_METHOD(GetArtifactsRequest, GetArtifactsResponse, "GetArtifacts");
QUOVEX_FAKE_METHOD(GetEdgesRequest, GetEdgesResponse, "GetEdges");
QUOVEX_FAKE_METHOD(SetDeprecatedRequest, StatusResponse, "SetDeprecated");
QUOVEX_FAKE_METHOD(DeleteItemRequest, StatusResponse, "DeleteItem");
QUOVEX_FAKE_METHOD(DeleteRevisionRequest, StatusResponse, "DeleteRevision");
QUOVEX_FAKE_METHOD(EventStreamRequest, Event, "EventStream");  // Response: one stream element
#undef QUOVEX_FAKE_METHOD

template <typename Request>
using FakeResponse = typename FakeMethod<Request>::Response;

// One call as the fake received it.
struct RecordedCall {
    std::string method;  // e.g. "ItemSearch"
    // The client's address as the server saw it ("ipv4:127.0.0.1:<port>"):
    // calls over one connection share it.
    std::string peer;
    // Client metadata as received (gRPC groups it by key).
    std::vector<std::pair<std::string, std::string>> metadata;
    // Absent when the call carries no deadline.
    std::optional<std::chrono::system_clock::time_point> deadline;
    std::shared_ptr<const google::protobuf::Message> request;

    std::optional<std::string> metadataValue(std::string_view key) const;
    int metadataCount(std::string_view key) const;
    template <typename Request>
    const Request& requestAs() const {
        return static_cast<const Request&>(*request);
    }
};

// A real quovex.QuovexService on 127.0.0.1 with an ephemeral port, for tests.
//
// Unscripted unary methods answer OK with an empty response. Handlers and
// streams run on the server's own threads, never on the test thread; every
// member may be called from any thread. Scripts are read when a call starts;
// for one method the latest of setHandler, setResponse, setRawResponse and
// setStatus wins, and a delay applies before any of them. Answers go out as
// raw bytes, so they can also be bytes that are no valid message at all.
class FakeAssetService {
  public:
    template <typename Request>
    using Handler = std::function<grpc::Status(const Request&, FakeResponse<Request>*)>;

    FakeAssetService();
    ~FakeAssetService();
    FakeAssetService(const FakeAssetService&) = delete;
    FakeAssetService& operator=(const FakeAssetService&) = delete;

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return port_; }

    // Unary methods: the handler fills the response and returns the status.
    template <typename Request>
    void setHandler(Handler<Request> handler) {
        static_assert(!std::is_same_v<Request, quovex::EventStreamRequest>,
                      "EventStream is driven by pushEvent and finishStreams");
        setScriptHandler(FakeMethod<Request>::name,
                         [handler = std::move(handler)](const google::protobuf::Message& request,
                                                        google::protobuf::Message* response) {
                             return handler(static_cast<const Request&>(request),
                                            static_cast<FakeResponse<Request>*>(response));
                         });
    }
    // Unary methods: always answer this response with status OK.
    template <typename Request>
    void setResponse(FakeResponse<Request> response) {
        setHandler<Request>([response](const Request&, FakeResponse<Request>* out) {
            *out = response;
            return grpc::Status::OK;
        });
    }
    // Unary methods: always answer exactly these bytes with status OK, valid
    // message or not.
    template <typename Request>
    void setRawResponse(std::string bytes) {
        static_assert(!std::is_same_v<Request, quovex::EventStreamRequest>,
                      "EventStream is driven by pushRawEvent");
        setScriptRawAnswer(FakeMethod<Request>::name, std::move(bytes));
    }
    // Any method, EventStream included: fail every call with this status.
    template <typename Request>
    void setStatus(grpc::StatusCode code, std::string message = "") {
        setScriptStatus(FakeMethod<Request>::name, grpc::Status(code, std::move(message)));
    }
    // Any method: wait this long before answering (or, for EventStream,
    // before opening the stream). A call cancelled meanwhile ends at once.
    template <typename Request>
    void setDelay(std::chrono::milliseconds delay) {
        setScriptDelay(FakeMethod<Request>::name, delay);
    }
    // Back to unscripted for every method; recordings stay.
    void clearScripts();

    // Recordings, in the order the calls arrived.
    std::vector<RecordedCall> calls() const;
    std::vector<RecordedCall> calls(std::string_view method) const;
    template <typename Request>
    std::vector<Request> requests() const {
        std::vector<Request> result;
        for (const RecordedCall& call : calls(FakeMethod<Request>::name)) {
            result.push_back(call.requestAs<Request>());
        }
        return result;
    }
    void clearRecordings();

    // EventStream: streams stay open until finished, cancelled by the client
    // or the fake is destroyed.
    int openStreamCount() const;
    // Streams that ended because the client cancelled them.
    int cancelledStreamCount() const;
    // Sends the event on every stream open now; nothing is kept for later ones.
    void pushEvent(const quovex::Event& event);
    // The same with one stream message of exactly these bytes.
    void pushRawEvent(std::string bytes);
    // Ends every open stream with this status, after the events pushed before.
    void finishStreams(grpc::Status status = grpc::Status::OK);

  private:
    class Service;
    struct Script {
        std::function<grpc::Status(const google::protobuf::Message&, google::protobuf::Message*)>
            handler;
        std::optional<grpc::Status> status;
        std::optional<std::string> rawAnswer;
        std::chrono::milliseconds delay{0};
    };
    struct OpenStream;

    void setScriptHandler(std::string_view method, decltype(Script::handler) handler);
    void setScriptStatus(std::string_view method, grpc::Status status);
    void setScriptRawAnswer(std::string_view method, std::string bytes);
    void setScriptDelay(std::string_view method, std::chrono::milliseconds delay);

    // Server side, on the server's threads.
    Script begin(std::string_view method, grpc::ServerContext* context,
                 const google::protobuf::Message& request);
    bool waitOut(std::chrono::milliseconds delay, grpc::ServerContext* context);
    // The answer's bytes go to `answerBytes`; `response` is the scratch
    // message a handler fills.
    grpc::Status answer(std::string_view method, grpc::ServerContext* context,
                        const google::protobuf::Message& request,
                        google::protobuf::Message* response, std::string* answerBytes);
    grpc::Status stream(grpc::ServerContext* context, const google::protobuf::Message& request,
                        grpc::ServerWriter<grpc::ByteBuffer>* writer);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Script, std::less<>> scripts_;
    std::vector<RecordedCall> calls_;
    std::vector<std::shared_ptr<OpenStream>> streams_;
    int cancelledStreams_ = 0;
    bool stopping_ = false;

    std::unique_ptr<Service> service_;
    std::unique_ptr<grpc::Server> server_;
    int port_ = 0;
};

}  // namespace quovex::test
