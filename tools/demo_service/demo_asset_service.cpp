/*
 * Serves the gRPC asset API on loopback from a single DemoTenant, with one mutex serialising every
 * access to it. Each RPC override logs the call through note, then runs a tenant member either
 * through read, which holds the lock for the whole call, or through change, which holds it while
 * the tenant mutates and then hands the collected events to publish. publish copies each event
 * into the pending queue of every subscriber whose filter covers it and wakes the waiting streams.
 * stream runs one loop per client: it drains its queue, writes each event outside the lock, and
 * otherwise sleeps on the condition variable. The destructor raises stopping_ before shutting the
 * server down, so open streams end and Wait can return.
 */
#include "tools/demo_service/demo_asset_service.h"

#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server_builder.h>
#include <grpcpp/server_context.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <stdexcept>

#include "quovex.grpc.pb.h"
#include "tools/demo_service/event_filter.h"

namespace quovex::demo {

namespace {
// How often an idle stream looks for its client having gone.
constexpr auto kStreamPoll = std::chrono::milliseconds(50);
}  // namespace

// Per-stream state: the filter is parsed once when the stream opens, and pending is filled by
// publish and drained front-first by stream, both under mutex_, so events arrive in publish order.
struct DemoAssetService::Subscriber {
    EventFilter filter;
    std::deque<quovex::Event> pending;
};

class DemoAssetService::Service final : public quovex::QuovexService::Service {
  public:
    explicit Service(DemoAssetService& owner) : owner_(owner) {}

// A read-only RPC: the tenant member fills the response in place while mutex_ is held, and its
// status becomes the RPC status.
#define QUOVEX_DEMO_READ(Method, Request, Response, Member)                                    \
    grpc::Status Method(grpc::ServerContext* context, const quovex::Request* request,          \
                        quovex::Response* response) override {                                 \
        owner_.note(context, #Method);                                                         \
        return owner_.read([&](const DemoTenant& t) { return t.Member(*request, response); }); \
    }
// A mutating RPC: the tenant member also receives an event list, which change publishes once the
// lock is released.
#define QUOVEX_DEMO_CHANGE(Method, Request, Member)                                   \
    grpc::Status Method(grpc::ServerContext* context, const quovex::Request* request, \
                        quovex::StatusResponse* response) override {                  \
        owner_.note(context, #Method);                                                \
        return owner_.change([&](DemoTenant& t, std::vector<quovex::Event>* events) { \
            return t.Member(*request, response, events);                              \
        });                                                                           \
    }
    QUOVEX_DEMO_READ(GetProjects, GetProjectsRequest, GetProjectsResponse, getProjects)
    QUOVEX_DEMO_READ(GetSpace, GetSpaceRequest, SpaceResponse, getSpace)
    QUOVEX_DEMO_READ(GetChildSpaces, GetChildSpacesRequest, GetChildSpacesResponse, getChildSpaces)
    QUOVEX_DEMO_READ(ItemSearch, ItemSearchRequest, GetItemsResponse, itemSearch)
    QUOVEX_DEMO_READ(GetRevisions, GetRevisionsRequest, GetRevisionsResponse, getRevisions)
    QUOVEX_DEMO_READ(GetRevision, QrefRequest, RevisionResponse, getRevision)
    QUOVEX_DEMO_READ(GetArtifacts, GetArtifactsRequest, GetArtifactsResponse, getArtifacts)
    QUOVEX_DEMO_READ(GetEdges, GetEdgesRequest, GetEdgesResponse, getEdges)
    QUOVEX_DEMO_CHANGE(SetDeprecated, SetDeprecatedRequest, setDeprecated)
    QUOVEX_DEMO_CHANGE(DeleteItem, DeleteItemRequest, deleteItem)
    QUOVEX_DEMO_CHANGE(DeleteRevision, DeleteRevisionRequest, deleteRevision)
#undef QUOVEX_DEMO_READ
#undef QUOVEX_DEMO_CHANGE

    grpc::Status EventStream(grpc::ServerContext* context,
                             const quovex::EventStreamRequest* request,
                             grpc::ServerWriter<quovex::Event>* writer) override {
        owner_.note(context, "EventStream");
        return owner_.stream(context, *request, writer);
    }

  private:
    DemoAssetService& owner_;
};

DemoAssetService::DemoAssetService(DemoTenant tenant, int port)
    : tenant_(std::move(tenant)), service_(std::make_unique<Service>(*this)) {
    grpc::ServerBuilder builder;
    // gRPC writes the bound port into port_. With port 0 that is the port it picked, and if
    // binding fails port_ stays 0, which the check below turns into an exception.
    builder.AddListeningPort("127.0.0.1:" + std::to_string(port), grpc::InsecureServerCredentials(),
                             &port_);
    builder.RegisterService(service_.get());
    // -1 removes the limit on outgoing message size, so large listings are not rejected on send.
    builder.SetMaxSendMessageSize(-1);
    server_ = builder.BuildAndStart();
    if (!server_ || port_ == 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
    }
}

DemoAssetService::~DemoAssetService() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that a stream cannot test stopping_, miss this change and then
        // sleep through the notify.
        stopping_ = true;
    }
    changed_.notify_all();
    // Streams leave on their own once they see stopping_; the deadline bounds how long any other
    // call may still run.
    server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
    server_->Wait();
}

std::string DemoAssetService::tenantId() const {
    std::lock_guard lock(mutex_);
    return tenant_.tenantId;
}

std::string DemoAssetService::tenantName() const {
    std::lock_guard lock(mutex_);
    // Falls back to the id when no display name was given.
    return tenant_.tenantName.empty() ? tenant_.tenantId : tenant_.tenantName;
}

void DemoAssetService::note(const grpc::ServerContext* context, const char* method) const {
    if (!logCalls_) {
        return;
    }
    std::string caller;
    // The authorization header is only checked for presence, so the token text never reaches the
    // log. The tenant id is cut to 64 bytes. With both headers the line reads, for example, "call
    // GetSpace: token + tenant acme".
    const auto& metadata = context->client_metadata();
    if (metadata.find("authorization") != metadata.end()) {
        caller = "token";
    }
    if (const auto tenant = metadata.find("x-tenant-id"); tenant != metadata.end()) {
        caller +=
            (caller.empty() ? "tenant " : " + tenant ") +
            std::string(tenant->second.data(), std::min<std::size_t>(tenant->second.size(), 64));
    }
    std::fprintf(stderr, "quovex-demo-service: call %s: %s\n", method,
                 caller.empty() ? "nobody" : caller.c_str());
}

int DemoAssetService::openStreamCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(subscribers_.size());
}

template <typename Call>
grpc::Status DemoAssetService::read(Call call) const {
    std::lock_guard lock(mutex_);
    // The lock is held for the whole tenant call, so a reader never sees a change half done.
    return call(tenant_);
}

template <typename Call>
grpc::Status DemoAssetService::change(Call call) {
    std::vector<quovex::Event> events;
    grpc::Status status;
    {
        std::lock_guard lock(mutex_);
        // A tenant member adds events only on success, so a failed change leaves events empty and
        // publish returns at once.
        status = call(tenant_, &events);
    }
    // Called after the lock is released because publish takes mutex_ itself, and std::mutex is not
    // recursive.
    publish(events);
    return status;
}

void DemoAssetService::addLiveRevision(const std::string& createdAt) {
    change([&](DemoTenant& tenant, std::vector<quovex::Event>* events) {
        // liveTurn_ is read and advanced inside the lambda, so under mutex_. Successive calls
        // therefore step through the tenant's candidate items in turn.
        tenant.addLiveRevision(liveTurn_++, createdAt, events);
        return grpc::Status::OK;
    });
}

void DemoAssetService::publish(const std::vector<quovex::Event>& events) {
    if (events.empty()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // Each event is copied into every subscriber whose filter covers its qref; a subscriber
        // with no match gets nothing.
        for (const auto& subscriber : subscribers_) {
            for (const quovex::Event& event : events) {
                if (subscriber->filter.covers(event.qref().uri())) {
                    subscriber->pending.push_back(event);
                }
            }
        }
    }
    // Wakes every stream, not only those that received events; the others find an empty queue and
    // wait again.
    changed_.notify_all();
}

grpc::Status DemoAssetService::stream(grpc::ServerContext* context,
                                      const quovex::EventStreamRequest& request,
                                      grpc::ServerWriter<quovex::Event>* writer) {
    // Held by shared_ptr so that leave can remove exactly this entry from subscribers_ by pointer
    // equality.
    auto subscriber = std::make_shared<Subscriber>();
    // A bad filter is rejected before the subscriber is registered, so nothing has to be removed.
    if (const auto error = EventFilter::parse(request.qref_filter(), &subscriber->filter)) {
        return {grpc::StatusCode::INVALID_ARGUMENT, *error};
    }
    std::unique_lock lock(mutex_);
    subscribers_.push_back(subscriber);
    // Every exit below calls this while still holding the lock.
    const auto leave = [this, &subscriber] { std::erase(subscribers_, subscriber); };
    while (true) {
        if (context->IsCancelled()) {
            leave();
            return grpc::Status::CANCELLED;
        }
        if (stopping_) {
            leave();
            return {grpc::StatusCode::UNAVAILABLE, "the demo service is stopping"};
        }
        if (!subscriber->pending.empty()) {
            // The event is moved out and popped under the lock, because publish may push onto this
            // deque as soon as the lock is released.
            const quovex::Event event = std::move(subscriber->pending.front());
            subscriber->pending.pop_front();
            // Writing without the lock keeps a slow client from holding up other RPCs and publish.
            lock.unlock();
            // A failed write means the client left; the next turn sees the cancellation.
            writer->Write(event);
            lock.lock();
            continue;
        }
        // Cancellation does not signal changed_, so the wait times out every 50 ms and the loop
        // checks IsCancelled again.
        changed_.wait_for(lock, kStreamPoll);
    }
}

}  // namespace quovex::demo
