#pragma once

#include <grpcpp/server.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/demo_service/demo_tenant.h"

namespace quovex::demo {

// quovex.QuovexService on 127.0.0.1, answering from one tenant that the
// mutating methods change for as long as the service runs. Calls run on
// gRPC's threads and are serialised on the tenant; every change is sent to
// the open event streams whose qref filter covers it.
class DemoAssetService {
  public:
    // Port 0 picks a free one. Throws std::runtime_error when it cannot listen.
    explicit DemoAssetService(DemoTenant tenant, int port = 0);
    ~DemoAssetService();
    DemoAssetService(const DemoAssetService&) = delete;
    DemoAssetService& operator=(const DemoAssetService&) = delete;

    int port() const { return port_; }
    std::string tenantId() const;
    std::string tenantName() const;

    // One step of the live feed: a new revision of the next item in turn,
    // announced on the event streams. Any thread.
    void addLiveRevision(const std::string& createdAt);

    // Event streams open now.
    int openStreamCount() const;

    // From now on each call is written to stderr with how it names its
    // caller ("token", "tenant <id>"), never the token itself.
    void logCalls() { logCalls_ = true; }

  private:
    class Service;
    struct Subscriber;

    template <typename Call>
    grpc::Status read(Call call) const;
    template <typename Call>
    grpc::Status change(Call call);
    void publish(const std::vector<quovex::Event>& events);
    void note(const grpc::ServerContext* context, const char* method) const;
    grpc::Status stream(grpc::ServerContext* context, const quovex::EventStreamRequest& request,
                        grpc::ServerWriter<quovex::Event>* writer);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    DemoTenant tenant_;
    std::vector<std::shared_ptr<Subscriber>> subscribers_;
    std::size_t liveTurn_ = 0;
    bool stopping_ = false;
    std::atomic<bool> logCalls_ = false;

    std::unique_ptr<Service> service_;
    std::unique_ptr<grpc::Server> server_;
    int port_ = 0;
};

}  // namespace quovex::demo
