/*
 * Fetches an item's revisions or a single revision, either as wire records or as Revision objects
 * tied to the owning client, and deletes a revision. The object forms give the stub a converter
 * that builds the objects from the decoded answer. The converter captures a shared_ptr to the
 * client, so every object keeps the client alive. Both single-revision forms print a block of
 * debug lines to standard output.
 */
#include "sdk/src/api/revision_api.h"

#include <cstdio>
#include <optional>
#include <string>

#include "quovex/quovex_client.h"
#include "sdk/src/api/wire_records.h"

namespace quovex::sdk {

namespace {

// Builds the whole block as one string and writes it with a single fwrite, then flushes so the
// lines appear at once. hasDefaultArtifact reports whether the field is set, which can differ from
// its text being empty.
void writeRevisionDebugLines(const quovex::RevisionResponse& revision) {
    const std::string lines =
        "DEBUG getRevision response:\n"
        "  name: \"" +
        revision.name() +
        "\"\n"
        "  username: \"" +
        revision.username() +
        "\"\n"
        "  defaultArtifact: \"" +
        revision.default_artifact() +
        "\"\n"
        "  hasDefaultArtifact(): " +
        (revision.has_default_artifact() ? "true" : "false") + "\n";
    std::fwrite(lines.data(), 1, lines.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

template <typename Client>
QCoro::Task<std::vector<quovex::RevisionResponse>> RevisionApi<Client>::getRevisions(
    QString itemQref, std::stop_token stop) {
    QuovexClientBase& client = base();
    quovex::GetRevisionsRequest request;
    detail::setQref(request.mutable_item_qref(), itemQref);
    CallOptions options = client.callOptions();
    options.stop = std::move(stop);
    quovex::GetRevisionsResponse response = co_await client.stub().getRevisions(request, options);
    co_return detail::takeRecords(response.mutable_revisions());
}

template <typename Client>
QCoro::Task<std::vector<Revision>> RevisionApi<Client>::getRevisionObjects(QString itemQref) {
    QuovexClientBase& client = base();
    // shared_from_this throws std::bad_weak_ptr before any call is sent when the client is not
    // owned by a std::shared_ptr.
    const std::shared_ptr<Client> owner = static_cast<Client&>(*this).shared_from_this();
    quovex::GetRevisionsRequest request;
    detail::setQref(request.mutable_item_qref(), itemQref);
    co_return co_await client.stub().getRevisions<std::vector<Revision>>(
        request, client.callOptions(), [owner](quovex::GetRevisionsResponse& answer) {
            return detail::toObjects<Revision>(answer.revisions(), owner);
        });
}

template <typename Client>
QCoro::Task<quovex::RevisionResponse> RevisionApi<Client>::getRevision(QString qref) {
    QuovexClientBase& client = base();
    quovex::QrefRequest request;
    detail::setQref(request.mutable_qref(), qref);
    quovex::RevisionResponse response =
        co_await client.stub().getRevision(request, client.callOptions());
    writeRevisionDebugLines(response);
    co_return response;
}

template <typename Client>
QCoro::Task<Revision> RevisionApi<Client>::getRevisionObject(QString qref) {
    QuovexClientBase& client = base();
    const std::shared_ptr<Client> owner = static_cast<Client&>(*this).shared_from_this();
    quovex::QrefRequest request;
    detail::setQref(request.mutable_qref(), qref);
    // The converter always returns a filled optional, and a failed call throws instead, so the
    // dereference below always finds a value.
    std::optional<Revision> revision = co_await client.stub().getRevision<std::optional<Revision>>(
        request, client.callOptions(), [owner](quovex::RevisionResponse& answer) {
            writeRevisionDebugLines(answer);
            return std::optional<Revision>(std::in_place, answer, owner);
        });
    co_return std::move(*revision);
}

template <typename Client>
QCoro::Task<quovex::StatusResponse> RevisionApi<Client>::deleteRevision(QString qref, bool force) {
    QuovexClientBase& client = base();
    quovex::DeleteRevisionRequest request;
    detail::setQref(request.mutable_qref(), qref);
    request.set_force(force);
    co_return co_await client.stub().deleteRevision(request, client.callOptions());
}

template class RevisionApi<QuovexClient>;

}  // namespace quovex::sdk
