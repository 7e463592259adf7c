/*
 * Implements the quovex.QuovexService stub over a gRPC generic stub and does the message coding
 * itself. Each public method names one of the ServiceMethod constants below and goes through one
 * of three private layers. The unary with a decoder is the base: it encodes the request and starts
 * the call through awaitUnary. The plain unary decodes the answer into the response type. built
 * decodes the answer and then runs an AnswerBuilder to make the caller's result. The stub pointer
 * is the only state, and once shutdown() clears it, unary calls and event streams fail with
 * UNAVAILABLE instead of starting.
 */
#include "sdk/src/quovex_service_client.h"

#include <QMetaObject>

#include "sdk/src/event_stream_call.h"
#include "sdk/src/models/artifact.h"
#include "sdk/src/models/revision.h"
#include "sdk/src/unary_call.h"

namespace quovex::sdk {

namespace {

template <typename Request, typename Response>
using Method = detail::ServiceMethod<Request, Response>;

// Namespace-scope constants that live for the whole program, each holding a method name and its
// full path. Decoders capture references to them, and those references stay valid for every call.
const Method<quovex::GetProjectsRequest, quovex::GetProjectsResponse> kGetProjects("GetProjects");
const Method<quovex::GetSpaceRequest, quovex::SpaceResponse> kGetSpace("GetSpace");
const Method<quovex::GetChildSpacesRequest, quovex::GetChildSpacesResponse> kGetChildSpaces(
    "GetChildSpaces");
const Method<quovex::ItemSearchRequest, quovex::GetItemsResponse> kItemSearch("ItemSearch");
const Method<quovex::GetRevisionsRequest, quovex::GetRevisionsResponse> kGetRevisions(
    "GetRevisions");
const Method<quovex::QrefRequest, quovex::RevisionResponse> kGetRevision("GetRevision");
const Method<quovex::GetArtifactsRequest, quovex::GetArtifactsResponse> kGetArtifacts(
    "GetArtifacts");
const Method<quovex::GetEdgesRequest, quovex::GetEdgesResponse> kGetEdges("GetEdges");
const Method<quovex::SetDeprecatedRequest, quovex::StatusResponse> kSetDeprecated("SetDeprecated");
const Method<quovex::DeleteItemRequest, quovex::StatusResponse> kDeleteItem("DeleteItem");
const Method<quovex::DeleteRevisionRequest, quovex::StatusResponse> kDeleteRevision(
    "DeleteRevision");
const Method<quovex::EventStreamRequest, quovex::Event> kEventStream("EventStream");

// The stub is used only before the first suspension: the call has started by
// the time the task is handed back.
template <typename Result>
QCoro::Task<Result> awaitUnary(grpc::GenericStub& stub, const std::string& path,
                               grpc::ByteBuffer request, CallOptions options,
                               detail::AnswerDecoder<Result> decode) {
    // Request, options and decoder were passed by value into this coroutine, so its frame owns
    // them for as long as the call runs.
    co_return co_await detail::UnaryAwaiter<Result>(stub, path, std::move(request),
                                                    std::move(options), std::move(decode));
}

// Turns an error known before any call into a task that fails when awaited. The throw happens
// inside the coroutine body, so it is stored and comes out at co_await instead of escaping from
// unary(). The co_return is what makes this function a coroutine returning Response.
template <typename Response>
QCoro::Task<Response> failedCall(GrpcError error) {
    throw error;
    co_return Response{};
}

}  // namespace

// The same code and text for every unary call or stream refused after shutdown().
GrpcError channelShutdownError() {
    return GrpcError(grpc::StatusCode::UNAVAILABLE, "Channel shutdown");
}

// The stub keeps the channel, so shutdown() releases both by destroying the stub.
QuovexServiceClient::QuovexServiceClient(std::shared_ptr<grpc::Channel> channel)
    : stub_(std::make_unique<grpc::GenericStub>(std::move(channel))) {}

template <typename Result, typename Request, typename Response>
QCoro::Task<Result> QuovexServiceClient::unary(const Method<Request, Response>& method,
                                               const Request& request, const CallOptions& options,
                                               detail::AnswerDecoder<Result> decode) {
    // Checked when the task is created, not when it is awaited; a task created before shutdown()
    // has already started its call.
    if (!stub_) {
        return failedCall<Result>(channelShutdownError());
    }
    // The request is encoded here at once, so the caller's request object does not need to outlive
    // this call.
    return awaitUnary<Result>(*stub_, method.path, detail::encodeMessage(request), options,
                              std::move(decode));
}

template <typename Request, typename Response>
QCoro::Task<Response> QuovexServiceClient::unary(const Method<Request, Response>& method,
                                                 const Request& request,
                                                 const CallOptions& options) {
    // The default decoder parses the whole answer into a Response and fails with INTERNAL naming
    // the method. Capturing `method` by reference relies on it being one of the long-lived
    // constants above.
    return unary<Response>(method, request, options,
                           [&method](grpc::ByteBuffer& answer, Response& response) {
                               return detail::decodeAnswer(answer, &response, method.name);
                           });
}

template <typename Result, typename Request, typename Response>
QCoro::Task<Result> QuovexServiceClient::built(const Method<Request, Response>& method,
                                               const Request& request, const CallOptions& options,
                                               AnswerBuilder<Response, Result> build) {
    // Decodes into a local Response and calls build only when that succeeded. On failure `result`
    // is left untouched, and the non-OK status fails the task.
    return unary<Result>(
        method, request, options,
        [&method, build = std::move(build)](grpc::ByteBuffer& answer, Result& result) {
            Response response;
            const grpc::Status status = detail::decodeAnswer(answer, &response, method.name);
            if (status.ok()) {
                result = build(response);
            }
            return status;
        });
}

QCoro::Task<quovex::GetProjectsResponse> QuovexServiceClient::getProjects(
    const quovex::GetProjectsRequest& request, const CallOptions& options) {
    return unary(kGetProjects, request, options);
}

QCoro::Task<quovex::SpaceResponse> QuovexServiceClient::getSpace(
    const quovex::GetSpaceRequest& request, const CallOptions& options) {
    return unary(kGetSpace, request, options);
}

QCoro::Task<quovex::GetChildSpacesResponse> QuovexServiceClient::getChildSpaces(
    const quovex::GetChildSpacesRequest& request, const CallOptions& options) {
    return unary(kGetChildSpaces, request, options);
}

QCoro::Task<quovex::GetItemsResponse> QuovexServiceClient::itemSearch(
    const quovex::ItemSearchRequest& request, const CallOptions& options) {
    return unary(kItemSearch, request, options);
}

QCoro::Task<std::optional<quovex::PaginationResponse>> QuovexServiceClient::itemSearch(
    const quovex::ItemSearchRequest& request, const CallOptions& options,
    detail::ItemRecordHandler handler) {
    using Pagination = std::optional<quovex::PaginationResponse>;
    // readItemSearchAnswer passes each record to the handler and fills the pagination; a false
    // return becomes INTERNAL naming ItemSearch. kItemSearch is a namespace constant, so the
    // lambda does not need to capture it.
    return unary<Pagination>(
        kItemSearch, request, options,
        [handler = std::move(handler)](grpc::ByteBuffer& answer, Pagination& pagination) {
            return detail::readItemSearchAnswer(answer, handler, pagination)
                       ? grpc::Status::OK
                       : detail::undecodableAnswer(kItemSearch.name);
        });
}

QCoro::Task<quovex::GetRevisionsResponse> QuovexServiceClient::getRevisions(
    const quovex::GetRevisionsRequest& request, const CallOptions& options) {
    return unary(kGetRevisions, request, options);
}

// Defined in this file and explicitly instantiated right below for std::vector<Revision>. A caller
// asking for another Result needs its own instantiation.
template <typename Result>
QCoro::Task<Result> QuovexServiceClient::getRevisions(
    const quovex::GetRevisionsRequest& request, const CallOptions& options,
    AnswerBuilder<quovex::GetRevisionsResponse, Result> build) {
    return built<Result>(kGetRevisions, request, options, std::move(build));
}
// The instantiation that supplies the only Result type of this overload defined here.
template QCoro::Task<std::vector<Revision>> QuovexServiceClient::getRevisions(
    const quovex::GetRevisionsRequest&, const CallOptions&,
    AnswerBuilder<quovex::GetRevisionsResponse, std::vector<Revision>>);

QCoro::Task<quovex::RevisionResponse> QuovexServiceClient::getRevision(
    const quovex::QrefRequest& request, const CallOptions& options) {
    return unary(kGetRevision, request, options);
}

template <typename Result>
QCoro::Task<Result> QuovexServiceClient::getRevision(
    const quovex::QrefRequest& request, const CallOptions& options,
    AnswerBuilder<quovex::RevisionResponse, Result> build) {
    return built<Result>(kGetRevision, request, options, std::move(build));
}
// Supplies the std::optional<Revision> form that the header says this overload is built for.
template QCoro::Task<std::optional<Revision>> QuovexServiceClient::getRevision(
    const quovex::QrefRequest&, const CallOptions&,
    AnswerBuilder<quovex::RevisionResponse, std::optional<Revision>>);

QCoro::Task<quovex::GetArtifactsResponse> QuovexServiceClient::getArtifacts(
    const quovex::GetArtifactsRequest& request, const CallOptions& options) {
    return unary(kGetArtifacts, request, options);
}

template <typename Result>
QCoro::Task<Result> QuovexServiceClient::getArtifacts(
    const quovex::GetArtifactsRequest& request, const CallOptions& options,
    AnswerBuilder<quovex::GetArtifactsResponse, Result> build) {
    return built<Result>(kGetArtifacts, request, options, std::move(build));
}
// Supplies the std::vector<Artifact> form.
template QCoro::Task<std::vector<Artifact>> QuovexServiceClient::getArtifacts(
    const quovex::GetArtifactsRequest&, const CallOptions&,
    AnswerBuilder<quovex::GetArtifactsResponse, std::vector<Artifact>>);

QCoro::Task<quovex::GetEdgesResponse> QuovexServiceClient::getEdges(
    const quovex::GetEdgesRequest& request, const CallOptions& options) {
    return unary(kGetEdges, request, options);
}

QCoro::Task<quovex::StatusResponse> QuovexServiceClient::setDeprecated(
    const quovex::SetDeprecatedRequest& request, const CallOptions& options) {
    return unary(kSetDeprecated, request, options);
}

QCoro::Task<quovex::StatusResponse> QuovexServiceClient::deleteItem(
    const quovex::DeleteItemRequest& request, const CallOptions& options) {
    return unary(kDeleteItem, request, options);
}

QCoro::Task<quovex::StatusResponse> QuovexServiceClient::deleteRevision(
    const quovex::DeleteRevisionRequest& request, const CallOptions& options) {
    return unary(kDeleteRevision, request, options);
}

std::unique_ptr<EventStream> QuovexServiceClient::eventStream(
    const quovex::EventStreamRequest& request, const CallOptions& options) {
    // The stream exists before any call so results have somewhere to go. It is returned in both
    // branches, so a missing stub fails the stream later and never yields a null pointer.
    std::unique_ptr<EventStream> stream(new EventStream);
    if (!stub_) {
        // Fail the same way a call does: later, on the stream's thread.
        QMetaObject::invokeMethod(
            stream.get(),
            [s = stream.get()] {
                // The raw pointer is enough because the stream is the context object of the queued
                // call: if the stream is destroyed first, Qt drops the call and this never runs.
                if (!s->isActive()) {
                    return;
                }
                const GrpcError error = channelShutdownError();
                s->deliverDone(grpc::Status(error.code(), error.message()));
            },
            Qt::QueuedConnection);
        return stream;
    }
    // The request is encoded now, so it does not need to outlive this function; the stream holds
    // the shared call through call_.
    auto call = std::make_shared<detail::EventStreamCall>(detail::encodeMessage(request), options);
    stream->call_ = call;
    call->start(*stub_, kEventStream.path, kEventStream.name, stream.get());
    return stream;
}

void QuovexServiceClient::shutdown() {
    // Clearing the stub is what makes the checks in unary() and eventStream() refuse every later
    // call.
    stub_.reset();
}

}  // namespace quovex::sdk
