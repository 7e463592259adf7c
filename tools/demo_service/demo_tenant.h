#pragma once

#include <grpcpp/support/status.h>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "quovex.pb.h"

namespace quovex::demo {

struct TenantRevision {
    // `latest` is not stored: it is worked out when the revision is answered.
    quovex::RevisionResponse record;
    std::vector<quovex::ArtifactResponse> artifacts;
};

struct TenantItem {
    quovex::ItemResponse record;
    // Lowest number first.
    std::vector<TenantRevision> revisions;
};

// The sample tenant as the demo service holds it, and the answers of the
// service's methods over it. Requests are checked the way a real service
// checks them: a text that is not a qref is INVALID_ARGUMENT, a well-formed
// reference to nothing is NOT_FOUND. Mutations append the events they cause.
// Not thread-safe: the service serialises the calls.
class DemoTenant {
  public:
    std::string tenantId;
    std::string tenantName;
    std::vector<quovex::ProjectResponse> projects;
    std::vector<quovex::SpaceResponse> spaces;
    std::vector<quovex::Edge> edges;

    // Throws std::invalid_argument when an item with that qref is held already.
    void addItem(TenantItem item);
    const std::vector<TenantItem>& items() const { return items_; }

    grpc::Status getProjects(const quovex::GetProjectsRequest& request,
                             quovex::GetProjectsResponse* response) const;
    grpc::Status getSpace(const quovex::GetSpaceRequest& request,
                          quovex::SpaceResponse* response) const;
    grpc::Status getChildSpaces(const quovex::GetChildSpacesRequest& request,
                                quovex::GetChildSpacesResponse* response) const;
    grpc::Status itemSearch(const quovex::ItemSearchRequest& request,
                            quovex::GetItemsResponse* response) const;
    grpc::Status getRevisions(const quovex::GetRevisionsRequest& request,
                              quovex::GetRevisionsResponse* response) const;
    grpc::Status getRevision(const quovex::QrefRequest& request,
                             quovex::RevisionResponse* response) const;
    grpc::Status getArtifacts(const quovex::GetArtifactsRequest& request,
                              quovex::GetArtifactsResponse* response) const;
    grpc::Status getEdges(const quovex::GetEdgesRequest& request,
                          quovex::GetEdgesResponse* response) const;

    grpc::Status setDeprecated(const quovex::SetDeprecatedRequest& request,
                               quovex::StatusResponse* response,
                               std::vector<quovex::Event>* events);
    grpc::Status deleteItem(const quovex::DeleteItemRequest& request,
                            quovex::StatusResponse* response, std::vector<quovex::Event>* events);
    grpc::Status deleteRevision(const quovex::DeleteRevisionRequest& request,
                                quovex::StatusResponse* response,
                                std::vector<quovex::Event>* events);

    // The live feed: a new newest revision of the item at `index` (taken
    // modulo the items that have a revision to copy), with the artifacts of
    // its current newest one. False when no item qualifies.
    bool addLiveRevision(std::size_t index, const std::string& createdAt,
                         std::vector<quovex::Event>* events);

  private:
    TenantItem* findItem(const std::string& itemQref);
    const TenantItem* findItem(const std::string& itemQref) const;
    void reindex();
    quovex::Event event(const std::string& routingKey, const std::string& qref) const;

    std::vector<TenantItem> items_;
    std::unordered_map<std::string, std::size_t> itemIndex_;
    std::size_t eventSequence_ = 0;
};

}  // namespace quovex::demo
