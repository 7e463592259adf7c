/*
 * Holds one tenant's projects, spaces, items with their revisions and artifacts, and edges in
 * memory, and answers the asset API's requests from them. Most handlers first take the request's
 * qref apart with parseReference, find the item through itemIndex_, which maps an item's qref text
 * to its position in items_, and copy the stored protos into the response. The mutating handlers
 * change the data, advance eventSequence_, and append one event whose cursor is the new sequence
 * value; the caller publishes those events. deleteItem rebuilds the index after erasing, because
 * positions shift. Revisions are kept sorted by number, and live revisions are appended with the
 * next higher number.
 */
#include "tools/demo_service/demo_tenant.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "sdk/src/qref.h"
#include "tools/demo_service/text_match.h"

namespace quovex::demo {

namespace {

constexpr std::string_view kScheme = "qref://";
// Everything after the first occurrence of this marker in a qref is taken as an artifact name.
constexpr std::string_view kArtifactMarker = "&a=";
// A page_size of 0 means 100, and anything above 1000 is cut to 1000.
constexpr int kDefaultPageSize = 100;
constexpr int kMaxPageSize = 1000;

grpc::Status invalid(const std::string& message) {
    return {grpc::StatusCode::INVALID_ARGUMENT, message};
}

grpc::Status notFound(const std::string& what, const std::string& name) {
    return {grpc::StatusCode::NOT_FOUND, what + " not found: " + name};
}

// A qref of a request, taken apart.
struct Reference {
    std::string uri;
    std::string item;  // the item's qref, query dropped
    std::string project;
    // Set when sdk::Qref finds a revision in the qref; every handler that needs one checks it.
    std::optional<std::int64_t> revision;
    std::optional<std::string> artifact;
};

// An error text when `uri` is not a qref.
std::optional<std::string> parseReference(const std::string& uri, Reference* out) {
    // sdk::Qref throws QrefValidationError for a malformed qref. Its message becomes the returned
    // error, and out is written only after parsing succeeds.
    try {
        const sdk::Qref qref(uri);
        out->uri = uri;
        out->item = qref.itemQref().uri().toStdString();
        out->project = qref.project().toStdString();
        out->revision = qref.revision();
        const std::size_t marker = uri.find(kArtifactMarker);
        if (marker != std::string::npos) {
            out->artifact = uri.substr(marker + kArtifactMarker.size());
        }
        return std::nullopt;
    } catch (const sdk::QrefValidationError& error) {
        return error.message().toStdString();
    }
}

std::string revisionQref(const std::string& itemQref, std::int64_t number) {
    return itemQref + "?r=" + std::to_string(number);
}

// Path of a qref or of a space path, without scheme, leading "/" or query.
std::string plainPath(std::string_view text) {
    if (text.starts_with(kScheme)) {
        text.remove_prefix(kScheme.size());
    }
    while (text.starts_with('/')) {
        text.remove_prefix(1);
    }
    text = text.substr(0, text.find('?'));
    while (text.ends_with('/')) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// "/project/space" of a parent or space path; empty when blank.
std::string spacePath(std::string_view text) {
    const std::string path = plainPath(text);
    // For example "/p/a/" gives "/p/a", while "" or "/" gives "".
    return path.empty() ? path : "/" + path;
}

// The context filter "p", "p/a/" or "qref://p/a/" against an item's qref:
// whole segments only, and everything below them.
bool inContext(const std::string& filter, const std::string& itemQref) {
    // A filter that reduces to nothing matches every item.
    const std::string scope = plainPath(filter);
    if (scope.empty()) {
        return true;
    }
    const std::string path = plainPath(itemQref);
    return path.size() > scope.size() && path.starts_with(scope) && path[scope.size()] == '/';
}

// The revision of that number, const like the item.
template <typename Item>
auto findRevision(Item& item, std::int64_t number) -> decltype(&item.revisions.front()) {
    for (auto& revision : item.revisions) {
        if (revision.record.number() == number) {
            return &revision;
        }
    }
    return nullptr;
}

std::int64_t newestNumber(const TenantItem& item) {
    // Starts at 0, so an item without revisions gives 0.
    std::int64_t newest = 0;
    for (const TenantRevision& revision : item.revisions) {
        newest = std::max<std::int64_t>(newest, revision.record.number());
    }
    return newest;
}

void answerRevision(const TenantItem& item, const TenantRevision& revision,
                    quovex::RevisionResponse* out) {
    *out = revision.record;
    // latest is computed at answer time rather than stored, so it follows live additions and
    // deletions.
    out->set_latest(revision.record.number() == newestNumber(item));
}

// An edge end named by the asked reference: the revision itself, or any
// revision of the item when the reference names an item.
bool endMatches(const std::string& end, const Reference& reference) {
    if (reference.revision) {
        return end == reference.uri;
    }
    return plainPath(end) == plainPath(reference.item);
}

bool belongsTo(const quovex::Edge& edge, const std::string& itemQref,
               std::optional<std::int64_t> revision) {
    // An end belongs when it has the item's path and, if a revision is given, parses to that same
    // revision. An end that fails to parse, or that names no revision, does not belong once a
    // revision is asked for.
    const auto owned = [&](const std::string& end) {
        if (plainPath(end) != plainPath(itemQref)) {
            return false;
        }
        if (!revision) {
            return true;
        }
        try {
            return sdk::Qref(end).revision() == revision;
        } catch (const sdk::QrefValidationError&) {
            return false;
        }
    };
    return owned(edge.source_qref().uri()) || owned(edge.target_qref().uri());
}

std::string nowText() {
    // UTC in ISO 8601 with milliseconds.
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
}

}  // namespace

void DemoTenant::addItem(TenantItem item) {
    // The qref text is the key as it stands, so a lookup must use identical text to find the item.
    const std::string key = item.record.qref().uri();
    if (itemIndex_.contains(key)) {
        // Throws std::invalid_argument when an item qref is added a second time.
        throw std::invalid_argument("item listed twice: " + key);
    }
    // Sorting here keeps revisions.back() the highest number, which addLiveRevision relies on.
    std::sort(item.revisions.begin(), item.revisions.end(),
              [](const auto& a, const auto& b) { return a.record.number() < b.record.number(); });
    // The new item's position is the size before the push.
    itemIndex_.emplace(key, items_.size());
    items_.push_back(std::move(item));
}

TenantItem* DemoTenant::findItem(const std::string& itemQref) {
    const auto it = itemIndex_.find(itemQref);
    // The pointer stays valid only until items_ changes, because addItem may reallocate and
    // deleteItem shifts elements.
    return it == itemIndex_.end() ? nullptr : &items_[it->second];
}

const TenantItem* DemoTenant::findItem(const std::string& itemQref) const {
    const auto it = itemIndex_.find(itemQref);
    return it == itemIndex_.end() ? nullptr : &items_[it->second];
}

// Erasing an item moves every later item down by one, so all stored positions past it would be off
// by one; rebuilding restores them.
void DemoTenant::reindex() {
    itemIndex_.clear();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        itemIndex_.emplace(items_[i].record.qref().uri(), i);
    }
}

// The cursor is eventSequence_ at the time of the call; each mutating handler advances the
// sequence first, so every event carries a new value.
quovex::Event DemoTenant::event(const std::string& routingKey, const std::string& qref) const {
    quovex::Event event;
    event.set_routing_key(routingKey);
    event.mutable_qref()->set_uri(qref);
    event.set_timestamp(nowText());
    event.set_author("quovex-demo-service");
    event.set_tenant_id(tenantId);
    event.set_username("demo");
    event.set_cursor(std::to_string(eventSequence_));
    auto* detail = event.add_details();
    detail->set_key("qref");
    detail->set_value(qref);
    return event;
}

grpc::Status DemoTenant::getProjects(const quovex::GetProjectsRequest&,
                                     quovex::GetProjectsResponse* response) const {
    for (const auto& project : projects) {
        *response->add_projects() = project;
    }
    return grpc::Status::OK;
}

grpc::Status DemoTenant::getSpace(const quovex::GetSpaceRequest& request,
                                  quovex::SpaceResponse* response) const {
    const std::string& asked = request.path_or_qref();
    // A qref form is only validated here; both forms then go through spacePath, and text that is
    // neither a qref nor begins with '/' is rejected.
    if (asked.starts_with(kScheme)) {
        Reference reference;
        if (const auto error = parseReference(asked, &reference)) {
            return invalid(*error);
        }
    } else if (!asked.starts_with('/')) {
        return invalid("a space path begins with \"/\": '" + asked + "'");
    }
    const std::string path = spacePath(asked);
    for (const auto& space : spaces) {
        if (space.path() == path) {
            *response = space;
            return grpc::Status::OK;
        }
    }
    return notFound("Space", asked);
}

grpc::Status DemoTenant::getChildSpaces(const quovex::GetChildSpacesRequest& request,
                                        quovex::GetChildSpacesResponse* response) const {
    const std::string parent = spacePath(request.parent_path());
    // A parent_path of "" or "/" normalises to empty and is rejected.
    if (parent.empty()) {
        return invalid("parent_path is empty");
    }
    // The parent may be a project root such as "/p" or any listed space.
    const bool isProject =
        std::any_of(projects.begin(), projects.end(),
                    [&parent](const auto& project) { return "/" + project.name() == parent; });
    const bool isSpace = std::any_of(spaces.begin(), spaces.end(), [&parent](const auto& space) {
        return space.path() == parent;
    });
    if (!isProject && !isSpace) {
        return notFound("Space", request.parent_path());
    }
    const std::string prefix = parent + "/";
    for (const auto& space : spaces) {
        const std::string& path = space.path();
        // Skips spaces outside the parent and one whose path is the prefix itself.
        if (!path.starts_with(prefix) || path.size() == prefix.size()) {
            continue;
        }
        // A direct child has no further '/' after the prefix. For parent "/p", "/p/a" is always
        // listed, but "/p/a/b" only when recursive is set.
        if (request.recursive() || path.find('/', prefix.size()) == std::string::npos) {
            *response->add_spaces() = space;
        }
    }
    return grpc::Status::OK;
}

grpc::Status DemoTenant::itemSearch(const quovex::ItemSearchRequest& request,
                                    quovex::GetItemsResponse* response) const {
    std::vector<const TenantItem*> matches;
    for (const TenantItem& item : items_) {
        const auto& record = item.record;
        // An item must pass every filter. Deprecated items are left out unless asked for, and an
        // empty kind filter skips the kind check.
        if (!inContext(request.context_filter(), record.qref().uri()) ||
            (!request.include_deprecated() && record.deprecated()) ||
            !containsIgnoringCase(record.item_name(), request.item_name_filter()) ||
            (!request.kind_filter().empty() &&
             !equalsIgnoringCase(record.kind(), request.kind_filter()))) {
            continue;
        }
        matches.push_back(&item);
    }
    // Without pagination every match is returned and the response carries no pagination block.
    std::size_t first = 0;
    std::size_t count = matches.size();
    if (request.has_pagination()) {
        const auto& paging = request.pagination();
        if (paging.page_size() < 0) {
            return invalid("page_size is negative");
        }
        const int pageSize =
            paging.page_size() == 0 ? kDefaultPageSize : std::min(paging.page_size(), kMaxPageSize);
        if (!paging.cursor().empty()) {
            // The cursor is a decimal offset into the match list. A value equal to the match count
            // is accepted and gives an empty page.
            const auto offset = decimalValue(paging.cursor());
            if (!offset || *offset > matches.size()) {
                return invalid("invalid cursor: '" + paging.cursor() + "'");
            }
            first = *offset;
        }
        // For example, with 250 matches and page_size 0: cursor "100" gives 100 items and
        // next_cursor "200", while cursor "200" gives 50 items, has_more false and an empty
        // next_cursor.
        count = std::min<std::size_t>(pageSize, matches.size() - first);
        auto* answer = response->mutable_pagination();
        const bool more = first + count < matches.size();
        answer->set_next_cursor(more ? std::to_string(first + count) : "");
        answer->set_has_more(more);
        // total_count counts every match, not only this page.
        answer->set_total_count(static_cast<int>(matches.size()));
    }
    response->mutable_items()->Reserve(static_cast<int>(count));
    for (std::size_t i = first; i < first + count; ++i) {
        *response->add_items() = matches[i]->record;
    }
    return grpc::Status::OK;
}

grpc::Status DemoTenant::getRevisions(const quovex::GetRevisionsRequest& request,
                                      quovex::GetRevisionsResponse* response) const {
    Reference reference;
    if (const auto error = parseReference(request.item_qref().uri(), &reference)) {
        return invalid(*error);
    }
    // reference.item has no query, so a revision qref lists every revision of its item.
    const TenantItem* item = findItem(reference.item);
    if (!item) {
        return notFound("Item", reference.item);
    }
    for (const TenantRevision& revision : item->revisions) {
        answerRevision(*item, revision, response->add_revisions());
    }
    return grpc::Status::OK;
}

grpc::Status DemoTenant::getRevision(const quovex::QrefRequest& request,
                                     quovex::RevisionResponse* response) const {
    Reference reference;
    if (const auto error = parseReference(request.qref().uri(), &reference)) {
        return invalid(*error);
    }
    if (!reference.revision) {
        return invalid("qref names no revision: '" + reference.uri + "'");
    }
    const TenantItem* item = findItem(reference.item);
    // A missing item and a missing revision give the same NOT_FOUND, naming the revision qref.
    const TenantRevision* revision = item ? findRevision(*item, *reference.revision) : nullptr;
    if (!revision) {
        return notFound("Revision", revisionQref(reference.item, *reference.revision));
    }
    answerRevision(*item, *revision, response);
    return grpc::Status::OK;
}

grpc::Status DemoTenant::getArtifacts(const quovex::GetArtifactsRequest& request,
                                      quovex::GetArtifactsResponse* response) const {
    Reference reference;
    if (const auto error = parseReference(request.revision_qref().uri(), &reference)) {
        return invalid(*error);
    }
    if (!reference.revision) {
        return invalid("qref names no revision: '" + reference.uri + "'");
    }
    const TenantItem* item = findItem(reference.item);
    const TenantRevision* revision = item ? findRevision(*item, *reference.revision) : nullptr;
    if (!revision) {
        return notFound("Revision", revisionQref(reference.item, *reference.revision));
    }
    for (const auto& artifact : revision->artifacts) {
        *response->add_artifacts() = artifact;
    }
    return grpc::Status::OK;
}

grpc::Status DemoTenant::getEdges(const quovex::GetEdgesRequest& request,
                                  quovex::GetEdgesResponse* response) const {
    Reference reference;
    if (const auto error = parseReference(request.qref().uri(), &reference)) {
        return invalid(*error);
    }
    // The direction is checked against the enum before it steers the matching below.
    if (!quovex::EdgeDirection_IsValid(request.direction())) {
        return invalid("unknown direction " + std::to_string(request.direction()));
    }
    // The item must exist, but edge ends are matched by text and are not checked against its
    // revisions.
    if (!findItem(reference.item)) {
        return notFound("Item", reference.item);
    }
    for (const quovex::Edge& edge : edges) {
        if (!request.edge_type_filter().empty() &&
            !equalsIgnoringCase(edge.edge_type(), request.edge_type_filter())) {
            continue;
        }
        const bool outgoing = endMatches(edge.source_qref().uri(), reference);
        const bool incoming = endMatches(edge.target_qref().uri(), reference);
        const bool wanted = (request.direction() == quovex::OUTGOING && outgoing) ||
                            (request.direction() == quovex::INCOMING && incoming) ||
                            (request.direction() == quovex::BOTH && (outgoing || incoming));
        if (!wanted) {
            continue;
        }
        *response->add_edges() = edge;
        *response->add_revision_qrefs() = outgoing ? edge.target_qref() : edge.source_qref();
    }
    return grpc::Status::OK;
}

grpc::Status DemoTenant::setDeprecated(const quovex::SetDeprecatedRequest& request,
                                       quovex::StatusResponse* response,
                                       std::vector<quovex::Event>* events) {
    Reference reference;
    if (const auto error = parseReference(request.qref().uri(), &reference)) {
        return invalid(*error);
    }
    TenantItem* item = findItem(reference.item);
    if (!item) {
        return notFound("Item", reference.item);
    }
    const bool deprecated = request.deprecated();
    std::string subject = "item";
    // The qref's depth picks the subject: no revision means the item, a revision alone means that
    // revision, and a revision with an artifact means that artifact.
    if (!reference.revision) {
        item->record.set_deprecated(deprecated);
    } else {
        TenantRevision* revision = findRevision(*item, *reference.revision);
        if (!revision) {
            return notFound("Revision", revisionQref(reference.item, *reference.revision));
        }
        if (!reference.artifact) {
            revision->record.set_deprecated(deprecated);
            subject = "revision";
        } else {
            auto artifact = std::find_if(
                revision->artifacts.begin(), revision->artifacts.end(),
                [&reference](const auto& a) { return a.name() == *reference.artifact; });
            if (artifact == revision->artifacts.end()) {
                return notFound("Artifact", reference.uri);
            }
            artifact->set_deprecated(deprecated);
            subject = "artifact";
        }
    }
    ++eventSequence_;
    // For example "artifact.deprecated" or "revision.restored". The event carries the request's
    // full qref.
    events->push_back(event(subject + (deprecated ? ".deprecated" : ".restored"), reference.uri));
    response->set_success(true);
    response->set_message(deprecated ? "deprecated" : "restored");
    return grpc::Status::OK;
}

grpc::Status DemoTenant::deleteItem(const quovex::DeleteItemRequest& request,
                                    quovex::StatusResponse* response,
                                    std::vector<quovex::Event>* events) {
    Reference reference;
    if (const auto error = parseReference(request.qref().uri(), &reference)) {
        return invalid(*error);
    }
    // Only a bare item qref may delete an item.
    if (reference.revision) {
        return invalid("qref names a revision, not an item: '" + reference.uri + "'");
    }
    const auto it = itemIndex_.find(reference.item);
    if (it == itemIndex_.end()) {
        return notFound("Item", reference.item);
    }
    // The item is erased by its stored position, which is valid until the reindex that follows.
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(it->second));
    reindex();
    // Drops every edge that touches any revision of the item.
    std::erase_if(edges, [&reference](const quovex::Edge& edge) {
        return belongsTo(edge, reference.item, std::nullopt);
    });
    ++eventSequence_;
    events->push_back(event("item.deleted", reference.item));
    response->set_success(true);
    response->set_message("deleted");
    return grpc::Status::OK;
}

grpc::Status DemoTenant::deleteRevision(const quovex::DeleteRevisionRequest& request,
                                        quovex::StatusResponse* response,
                                        std::vector<quovex::Event>* events) {
    Reference reference;
    if (const auto error = parseReference(request.qref().uri(), &reference)) {
        return invalid(*error);
    }
    if (!reference.revision) {
        return invalid("qref names no revision: '" + reference.uri + "'");
    }
    TenantItem* item = findItem(reference.item);
    const std::int64_t number = *reference.revision;
    // erase_if returns how many revisions went, so a missing item and a missing number both yield
    // 0 and end in NOT_FOUND.
    const std::size_t erased =
        item ? std::erase_if(item->revisions,
                             [number](const auto& r) { return r.record.number() == number; })
             : 0;
    if (erased == 0) {
        return notFound("Revision", revisionQref(reference.item, number));
    }
    // Removes only the edges whose end parses to this revision. Ends naming the bare item, with no
    // revision, stay.
    std::erase_if(edges, [&reference, number](const quovex::Edge& edge) {
        return belongsTo(edge, reference.item, number);
    });
    ++eventSequence_;
    // The event qref is rebuilt from the item and the number, so it never carries an artifact
    // part.
    events->push_back(event("revision.deleted", revisionQref(reference.item, number)));
    response->set_success(true);
    response->set_message("deleted");
    return grpc::Status::OK;
}

bool DemoTenant::addLiveRevision(std::size_t index, const std::string& createdAt,
                                 std::vector<quovex::Event>* events) {
    std::vector<TenantItem*> candidates;
    for (TenantItem& item : items_) {
        // A candidate is a live item whose newest revision, the back one after sorting, has at
        // least one artifact.
        if (!item.record.deprecated() && !item.revisions.empty() &&
            !item.revisions.back().artifacts.empty()) {
            candidates.push_back(&item);
        }
    }
    if (candidates.empty()) {
        // With no candidate, nothing changes and no event is produced.
        return false;
    }
    // For example, with three candidates the turn 7 picks candidates[1].
    TenantItem& item = *candidates[index % candidates.size()];
    const std::string& itemQref = item.record.qref().uri();
    // The number follows the highest existing one, so revisions 1, 2 and 5 lead to 6.
    const std::int64_t number = newestNumber(item) + 1;
    // The newest revision is copied as a template, keeping its artifacts and metadata.
    TenantRevision revision = item.revisions.back();
    const std::string qref = revisionQref(itemQref, number);
    revision.record.mutable_qref()->set_uri(qref);
    // The proto field takes an int, so the number is narrowed here.
    revision.record.set_number(static_cast<int>(number));
    revision.record.set_created_at(createdAt);
    revision.record.set_modified_at(createdAt);
    revision.record.set_deprecated(false);
    revision.record.clear_tags();
    revision.record.add_tags("live");
    revision.record.set_name("v" + std::to_string(number));
    for (auto& entry : *revision.record.mutable_metadata()) {
        if (entry.key() == "seed") {
            // Only a "seed" entry is rewritten, for example to "1006" for revision 6.
            entry.set_value(std::to_string(1000 + number));
        }
    }
    for (auto& artifact : revision.artifacts) {
        artifact.mutable_qref()->set_uri(qref + std::string(kArtifactMarker) + artifact.name());
        artifact.mutable_revision_qref()->set_uri(qref);
        artifact.set_created_at(createdAt);
        artifact.set_deprecated(false);
    }
    // Appending keeps the revisions sorted, since the new number is the highest.
    item.revisions.push_back(std::move(revision));
    // The item's own modified time moves to the new revision's time.
    item.record.set_modified_at(createdAt);
    ++eventSequence_;
    events->push_back(event("revision.created", qref));
    return true;
}

}  // namespace quovex::demo
