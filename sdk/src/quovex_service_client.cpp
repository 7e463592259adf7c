#include "sdk/src/quovex_service_client.h"

#include <QMetaObject>

#include "sdk/src/event_stream_call.h"
#include "sdk/src/unary_call.h"

namespace quovex::sdk {

namespace {

template <typename Request, typename Response>
QCoro::Task<Response> awaitUnary(detail::StartUnary<Request, Response> start, Request request,
                                 CallOptions options) {
    co_return co_await detail::UnaryAwaiter<Request, Response>(std::move(start), std::move(request),
                                                               std::move(options));
}

template <typename Response>
QCoro::Task<Response> failedCall(GrpcError error) {
    throw error;
    co_return Response{};
}

}  // namespace

GrpcError channelShutdownError() {
    return GrpcError(grpc::StatusCode::UNAVAILABLE, "Channel shutdown");
}

QuovexServiceClient::QuovexServiceClient(std::shared_ptr<grpc::Channel> channel)
    : stub_(quovex::QuovexService::NewStub(std::move(channel))) {}

template <typename Request, typename Response>
QCoro::Task<Response> QuovexServiceClient::unary(AsyncMethod<Request, Response> method,
                                                 const Request& request,
                                                 const CallOptions& options) {
    if (!stub_) {
        return failedCall<Response>(channelShutdownError());
    }
    // The call starts before this returns, while the stub is known to be alive.
    Async* async = stub_->async();
    return awaitUnary<Request, Response>(
        [async, method](grpc::ClientContext* context, const Request* req, Response* resp,
                        grpc::ClientUnaryReactor* reactor) {
            (async->*method)(context, req, resp, reactor);
        },
        request, options);
}

QCoro::Task<quovex::GetProjectsResponse> QuovexServiceClient::getProjects(
    const quovex::GetProjectsRequest& request, const CallOptions& options) {
    return unary(&Async::GetProjects, request, options);
}

QCoro::Task<quovex::SpaceResponse> QuovexServiceClient::getSpace(
    const quovex::GetSpaceRequest& request, const CallOptions& options) {
    return unary(&Async::GetSpace, request, options);
}

QCoro::Task<quovex::GetChildSpacesResponse> QuovexServiceClient::getChildSpaces(
    const quovex::GetChildSpacesRequest& request, const CallOptions& options) {
    return unary(&Async::GetChildSpaces, request, options);
}

QCoro::Task<quovex::GetItemsResponse> QuovexServiceClient::itemSearch(
    const quovex::ItemSearchRequest& request, const CallOptions& options) {
    return unary(&Async::ItemSearch, request, options);
}

QCoro::Task<quovex::GetRevisionsResponse> QuovexServiceClient::getRevisions(
    const quovex::GetRevisionsRequest& request, const CallOptions& options) {
    return unary(&Async::GetRevisions, request, options);
}

QCoro::Task<quovex::RevisionResponse> QuovexServiceClient::getRevision(
    const quovex::QrefRequest& request, const CallOptions& options) {
    return unary(&Async::GetRevision, request, options);
}

QCoro::Task<quovex::GetArtifactsResponse> QuovexServiceClient::getArtifacts(
    const quovex::GetArtifactsRequest& request, const CallOptions& options) {
    return unary(&Async::GetArtifacts, request, options);
}

QCoro::Task<quovex::GetEdgesResponse> QuovexServiceClient::getEdges(
    const quovex::GetEdgesRequest& request, const CallOptions& options) {
    return unary(&Async::GetEdges, request, options);
}

QCoro::Task<quovex::StatusResponse> QuovexServiceClient::setDeprecated(
    const quovex::SetDeprecatedRequest& request, const CallOptions& options) {
    return unary(&Async::SetDeprecated, request, options);
}

QCoro::Task<quovex::StatusResponse> QuovexServiceClient::deleteItem(
    const quovex::DeleteItemRequest& request, const CallOptions& options) {
    return unary(&Async::DeleteItem, request, options);
}

QCoro::Task<quovex::StatusResponse> QuovexServiceClient::deleteRevision(
    const quovex::DeleteRevisionRequest& request, const CallOptions& options) {
    return unary(&Async::DeleteRevision, request, options);
}

std::unique_ptr<EventStream> QuovexServiceClient::eventStream(
    const quovex::EventStreamRequest& request, const CallOptions& options) {
    std::unique_ptr<EventStream> stream(new EventStream);
    if (!stub_) {
        // Fail the same way a call does: later, on the stream's thread.
        QMetaObject::invokeMethod(
            stream.get(),
            [s = stream.get()] {
                if (!s->isActive()) {
                    return;
                }
                const GrpcError error = channelShutdownError();
                s->deliverDone(grpc::Status(error.code(), error.message()));
            },
            Qt::QueuedConnection);
        return stream;
    }
    auto call = std::make_shared<detail::EventStreamCall>(request, options);
    stream->call_ = call;
    Async* async = stub_->async();
    call->start(
        [async](grpc::ClientContext* context, const quovex::EventStreamRequest* req,
                grpc::ClientReadReactor<quovex::Event>* reactor) {
            async->EventStream(context, req, reactor);
        },
        stream.get());
    return stream;
}

void QuovexServiceClient::shutdown() {
    stub_.reset();
}

}  // namespace quovex::sdk
