/*
 * Answers the fake asset service's project, item-search, deprecation, revision and artifact calls
 * from one snapshot that serve builds. Each serve call makes a new Snapshot and hands a shared_ptr
 * to every handler lambda, so a handler still running from an earlier serve keeps its own items
 * alive. The byItem and byRevision maps index the snapshot's items by the qref strings that
 * requests carry. SetDeprecated writes its flags into those same items, so later searches and
 * revision listings report the change.
 */
#include "tests/support/clip_tenant.h"

#include <map>
#include <mutex>

namespace quovex::test {

namespace {

// Owned jointly by the handlers; the maps point into items, so items must not grow or be
// reassigned once serve has filled them.
struct Snapshot {
    // Guards the deprecation flags, which SetDeprecated changes.
    std::mutex mutex;
    std::vector<ClipTenant::ItemSpec> items;
    std::map<std::string, const ClipTenant::ItemSpec*> byItem;
    // Keyed by revision qref; the item is kept too, because the artifact answer needs the item's
    // name and kind to build its qrefs.
    std::map<std::string, std::pair<const ClipTenant::ItemSpec*, const ClipTenant::RevisionSpec*>>
        byRevision;
};

}  // namespace

std::string ClipTenant::itemQref(const std::string& name, const std::string& kind) {
    return std::string("qref://") + kProject + "/" + name + "." + kind;
}

std::string ClipTenant::revisionQref(const std::string& item, int number, const std::string& kind) {
    return itemQref(item, kind) + "?r=" + std::to_string(number);
}

// Appends "&a=" and the artifact name after the revision query.
std::string ClipTenant::artifactQref(const std::string& item, int number,
                                     const std::string& artifact, const std::string& kind) {
    return revisionQref(item, number, kind) + "&a=" + artifact;
}

// Artifact names are prefix + "r" + number + "-" + index + ".png", so revision(2, 2, "x") gives
// "xr2-0.png" and "xr2-1.png"; a count of 0 gives a revision with no artifacts.
ClipTenant::RevisionSpec ClipTenant::revision(int number, int count, const std::string& prefix) {
    RevisionSpec spec{.number = number};
    for (int i = 0; i < count; ++i) {
        spec.artifacts.push_back(
            {.name = prefix + "r" + std::to_string(number) + "-" + std::to_string(i) + ".png"});
    }
    return spec;
}

void ClipTenant::serve(std::vector<ItemSpec> items) {
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->items = std::move(items);
    for (const ItemSpec& item : snapshot->items) {
        // Two items with the same name and kind share a qref, and the later one overwrites the map
        // entry.
        snapshot->byItem[itemQref(item.name, item.kind)] = &item;
        for (const RevisionSpec& revision : item.revisions) {
            snapshot->byRevision[revisionQref(item.name, revision.number, item.kind)] = {&item,
                                                                                         &revision};
        }
    }

    // One project named kProject, given as the same answer to every request.
    quovex::GetProjectsResponse projects;
    auto* project = projects.add_projects();
    project->set_project_id("p-demo");
    project->set_name(kProject);
    fake_.setResponse<quovex::GetProjectsRequest>(projects);

    fake_.setHandler<quovex::ItemSearchRequest>(
        [snapshot](const quovex::ItemSearchRequest&, quovex::GetItemsResponse* listing) {
            std::lock_guard lock(snapshot->mutex);
            int minute = 0;
            for (const ItemSpec& item : snapshot->items) {
                auto* record = listing->add_items();
                record->mutable_qref()->set_uri(itemQref(item.name, item.kind));
                record->set_name(item.name);
                record->set_item_name(item.name);
                record->set_kind(item.kind);
                record->set_username("ada");
                record->set_deprecated(item.deprecated);
                // An empty prompt adds no metadata entry at all.
                if (!item.prompt.empty()) {
                    auto* prompt = record->add_metadata();
                    prompt->set_key("prompt");
                    prompt->set_value(item.prompt);
                }
                // Listed newest first, in the order given.
                const int m = 59 - (minute++ % 60);
                // m counts down from 59, one step per item, so the first item gets the latest
                // minute. m = 7 is padded to "07", and a 61st item wraps back to 59.
                record->set_created_at("2024-05-01T10:" + std::string(m < 10 ? "0" : "") +
                                       std::to_string(m) + ":00.000Z");
            }
            return grpc::Status::OK;
        });

    fake_.setHandler<quovex::SetDeprecatedRequest>(
        [snapshot](const quovex::SetDeprecatedRequest& request, quovex::StatusResponse* status) {
            // Success is reported even when no qref matches, and such a request changes nothing.
            status->set_success(true);
            std::lock_guard lock(snapshot->mutex);
            const std::string& qref = request.qref().uri();
            // Every level is compared, so one qref can match an item, a revision or an artifact;
            // the flags change in place, which leaves the map pointers valid.
            for (ItemSpec& item : snapshot->items) {
                if (itemQref(item.name, item.kind) == qref) {
                    item.deprecated = request.deprecated();
                }
                for (RevisionSpec& revision : item.revisions) {
                    if (revisionQref(item.name, revision.number, item.kind) == qref) {
                        revision.deprecated = request.deprecated();
                    }
                    for (ArtifactSpec& artifact : revision.artifacts) {
                        if (artifactQref(item.name, revision.number, artifact.name, item.kind) ==
                            qref) {
                            artifact.deprecated = request.deprecated();
                        }
                    }
                }
            }
            return grpc::Status::OK;
        });

    fake_.setHandler<quovex::GetRevisionsRequest>(
        [snapshot](const quovex::GetRevisionsRequest& request,
                   quovex::GetRevisionsResponse* response) {
            std::lock_guard lock(snapshot->mutex);
            // An unknown item qref gets an empty revision list with an OK status, not an error.
            const auto found = snapshot->byItem.find(request.item_qref().uri());
            if (found == snapshot->byItem.end()) {
                return grpc::Status::OK;
            }
            const ItemSpec& item = *found->second;
            for (const RevisionSpec& spec : item.revisions) {
                auto* revision = response->add_revisions();
                revision->mutable_qref()->set_uri(revisionQref(item.name, spec.number, item.kind));
                revision->mutable_item_qref()->set_uri(itemQref(item.name, item.kind));
                revision->set_number(spec.number);
                revision->set_deprecated(spec.deprecated);
                // Each revision gets exactly one tag: "t" followed by its number.
                revision->add_tags("t" + std::to_string(spec.number));
                revision->set_created_at(spec.createdAt);
            }
            return grpc::Status::OK;
        });

    // Kept in artifacts_ as well as installed, so that artifactsHandler can return it to tests
    // that wrap it.
    artifacts_ = [snapshot](const quovex::GetArtifactsRequest& request,
                            quovex::GetArtifactsResponse* response) {
        const auto found = snapshot->byRevision.find(request.revision_qref().uri());
        if (found == snapshot->byRevision.end()) {
            return grpc::Status::OK;
        }
        const auto& [item, spec] = found->second;
        // failArtifacts turns this revision's artifact call into an UNAVAILABLE error for tests of
        // the failure path.
        if (spec->failArtifacts) {
            return grpc::Status(grpc::StatusCode::UNAVAILABLE, "artifact store down");
        }
        for (const ArtifactSpec& a : spec->artifacts) {
            auto* artifact = response->add_artifacts();
            artifact->mutable_qref()->set_uri(
                artifactQref(item->name, spec->number, a.name, item->kind));
            artifact->mutable_revision_qref()->set_uri(
                revisionQref(item->name, spec->number, item->kind));
            artifact->set_name(a.name);
            // Without an explicit location, the artifact is at "renders/" followed by its name.
            artifact->set_location(a.location.value_or("renders/" + a.name));
            artifact->set_deprecated(a.deprecated);
        }
        return grpc::Status::OK;
    };
    fake_.setHandler<quovex::GetArtifactsRequest>(artifacts_);
}

}  // namespace quovex::test
