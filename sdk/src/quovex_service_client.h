#pragma once

#include <grpcpp/channel.h>
#include <grpcpp/generic/generic_stub.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "quovex.pb.h"
#include "sdk/src/call_options.h"
#include "sdk/src/event_stream.h"
#include "sdk/src/grpc_error.h"
#include "sdk/src/item_search_answer.h"
#include "sdk/src/service_method.h"

namespace quovex::sdk {

class Artifact;
class Revision;

// Builds what the caller keeps from a decoded answer. For a large answer it
// runs on the decoder thread, after the decoding; what it throws fails the
// task.
template <typename Response, typename Result>
using AnswerBuilder = std::function<Result(Response& answer)>;

// The stub of quovex.QuovexService: one operation per method over one channel.
// Unary operations start at once and are awaited from a coroutine on the
// calling thread's event loop; the coroutine resumes on that thread with the
// response, or GrpcError is thrown at the co_await. The stub adds no
// deadline, retry or interceptor: the given options are all a call carries.
// Answers are decoded here rather than by gRPC's typed stubs, whose callback
// form takes an answer that does not decode for an empty success: such an
// answer fails the call (or ends the stream) with INTERNAL.
class QuovexServiceClient {
  public:
    explicit QuovexServiceClient(std::shared_ptr<grpc::Channel> channel);

    QCoro::Task<quovex::GetProjectsResponse> getProjects(const quovex::GetProjectsRequest& request,
                                                         const CallOptions& options);
    QCoro::Task<quovex::SpaceResponse> getSpace(const quovex::GetSpaceRequest& request,
                                                const CallOptions& options);
    QCoro::Task<quovex::GetChildSpacesResponse> getChildSpaces(
        const quovex::GetChildSpacesRequest& request, const CallOptions& options);
    QCoro::Task<quovex::GetItemsResponse> itemSearch(const quovex::ItemSearchRequest& request,
                                                     const CallOptions& options);
    // The same call with its answer read record by record (see
    // readItemSearchAnswer): no GetItemsResponse is built; the task gives the
    // answer's pagination. What the handler throws fails the task.
    QCoro::Task<std::optional<quovex::PaginationResponse>> itemSearch(
        const quovex::ItemSearchRequest& request, const CallOptions& options,
        detail::ItemRecordHandler handler);
    QCoro::Task<quovex::GetRevisionsResponse> getRevisions(
        const quovex::GetRevisionsRequest& request, const CallOptions& options);
    // Built for the results below only (Revision, Artifact).
    template <typename Result>
    QCoro::Task<Result> getRevisions(const quovex::GetRevisionsRequest& request,
                                     const CallOptions& options,
                                     AnswerBuilder<quovex::GetRevisionsResponse, Result> build);
    QCoro::Task<quovex::RevisionResponse> getRevision(const quovex::QrefRequest& request,
                                                      const CallOptions& options);
    // Built for a Revision only.
    template <typename Result>
    QCoro::Task<Result> getRevision(const quovex::QrefRequest& request, const CallOptions& options,
                                    AnswerBuilder<quovex::RevisionResponse, Result> build);
    QCoro::Task<quovex::GetArtifactsResponse> getArtifacts(
        const quovex::GetArtifactsRequest& request, const CallOptions& options);
    template <typename Result>
    QCoro::Task<Result> getArtifacts(const quovex::GetArtifactsRequest& request,
                                     const CallOptions& options,
                                     AnswerBuilder<quovex::GetArtifactsResponse, Result> build);
    QCoro::Task<quovex::GetEdgesResponse> getEdges(const quovex::GetEdgesRequest& request,
                                                   const CallOptions& options);
    QCoro::Task<quovex::StatusResponse> setDeprecated(const quovex::SetDeprecatedRequest& request,
                                                      const CallOptions& options);
    QCoro::Task<quovex::StatusResponse> deleteItem(const quovex::DeleteItemRequest& request,
                                                   const CallOptions& options);
    QCoro::Task<quovex::StatusResponse> deleteRevision(const quovex::DeleteRevisionRequest& request,
                                                       const CallOptions& options);

    // Sends the request, half-closes and delivers the response stream through
    // the returned object (see EventStream). Dropping it cancels the call.
    std::unique_ptr<EventStream> eventStream(const quovex::EventStreamRequest& request,
                                             const CallOptions& options);

    // Lets go of the channel: calls in flight finish, later calls fail with
    // UNAVAILABLE.
    void shutdown();

  private:
    template <typename Request, typename Response>
    QCoro::Task<Response> unary(const detail::ServiceMethod<Request, Response>& method,
                                const Request& request, const CallOptions& options);
    template <typename Result, typename Request, typename Response>
    QCoro::Task<Result> unary(const detail::ServiceMethod<Request, Response>& method,
                              const Request& request, const CallOptions& options,
                              detail::AnswerDecoder<Result> decode);
    template <typename Result, typename Request, typename Response>
    QCoro::Task<Result> built(const detail::ServiceMethod<Request, Response>& method,
                              const Request& request, const CallOptions& options,
                              AnswerBuilder<Response, Result> build);

    std::unique_ptr<grpc::GenericStub> stub_;
};

// The failure of a call made after shutdown().
GrpcError channelShutdownError();

}  // namespace quovex::sdk
