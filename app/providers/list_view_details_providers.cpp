/*
 * Fetches what the detail pane shows: an item's revisions, one revision, and a revision's
 * artifacts. Each public evaluator wraps a private fetch in orLogged, which logs a failure with a
 * prefix naming the fetch and then rethrows it. Every fetch first watches the refresh trigger and
 * the client provider, so a refresh or a client change reruns it. A null client gives an empty
 * result rather than an error. Artifact conversion and sorting run on a background worker.
 */
#include "app/providers/list_view_details_providers.h"

#include <algorithm>
#include <vector>

#include "app/providers/client_provider.h"
#include "app/providers/list_view_conversion.h"
#include "app/providers/refresh_trigger_provider.h"
#include "platform/async/background_worker.h"
#include "platform/async/error_text.h"
#include "platform/log/debug_log.h"

namespace quovex::app::detail {

namespace {

using platform::state::Ref;

// The task's result; when it fails, one log line (the prefix and the error's
// text) and the same failure, so that the pane can say what could not be read.
template <class T>
QCoro::Task<T> orLogged(QCoro::Task<T> task, QString prefix) {
    // The exception is kept so that it can be logged and rethrown after the handler ends. A
    // successful task returns from inside the try block and never reaches the log.
    std::exception_ptr failure;
    try {
        co_return co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    platform::debugLog(prefix + platform::errorText(failure));
    std::rethrow_exception(failure);
}

QCoro::Task<QList<RevisionListEntry>> revisionsOf(Ref& ref, QString itemQref) {
    // Watched even though its value is unused, so that every refresh reruns this fetch.
    ref.watch(quovexRefreshTriggerProvider);
    const std::shared_ptr<sdk::QuovexClient> client =
        co_await ref.watch(quovexClientProvider.future());
    // No client gives an empty list, not a failure.
    if (!client) {
        co_return QList<RevisionListEntry>();
    }
    const std::vector<sdk::Revision> revisions = co_await client->getRevisionObjects(itemQref);
    QList<RevisionListEntry> entries;
    for (const sdk::Revision& revision : revisions) {
        entries.append(revisionEntryFrom(revision));
    }
    // Sorted by descending revision number, so numbers 1, 3, 2 become 3, 2, 1. Equal numbers keep
    // the order the service returned them in.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const RevisionListEntry& a, const RevisionListEntry& b) {
                         return a.number() > b.number();
                     });
    co_return entries;
}

QCoro::Task<std::optional<RevisionListEntry>> revisionAt(Ref& ref, QString revisionQref) {
    ref.watch(quovexRefreshTriggerProvider);
    const std::shared_ptr<sdk::QuovexClient> client =
        co_await ref.watch(quovexClientProvider.future());
    if (!client) {
        // No client gives no revision, not a failure.
        co_return std::nullopt;
    }
    // Made where the answer is decoded: a prompt of megabytes is not
    // converted here.
    const sdk::Revision revision = co_await client->getRevisionObject(revisionQref);
    co_return revisionEntryFrom(revision);
}

// On a worker: a revision can have thousands of artifacts, and the records
// are freed there too.
QList<ArtifactListEntry> artifactEntriesOf(std::vector<quovex::ArtifactResponse> records) {
    QList<ArtifactListEntry> entries;
    // Sized up front to one entry per record.
    entries.reserve(qsizetype(records.size()));
    for (const quovex::ArtifactResponse& record : records) {
        entries.append(artifactEntryFrom(record));
    }
    // Sorted by QString's operator<, which compares UTF-16 code units, so "B" sorts before "a".
    // Equal names keep the service's order.
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const ArtifactListEntry& a, const ArtifactListEntry& b) { return a.name() < b.name(); });
    return entries;
}

QCoro::Task<QList<ArtifactListEntry>> artifactsOf(Ref& ref, QString revisionQref) {
    ref.watch(quovexRefreshTriggerProvider);
    const std::shared_ptr<sdk::QuovexClient> client =
        co_await ref.watch(quovexClientProvider.future());
    if (!client) {
        co_return QList<ArtifactListEntry>();
    }
    std::vector<quovex::ArtifactResponse> records = co_await client->getArtifacts(revisionQref);
    // The records are moved into the worker, so both converting and freeing them happen off this
    // thread.
    co_return co_await platform::runInBackground(artifactEntriesOf, std::move(records));
}

}  // namespace

QCoro::Task<QList<RevisionListEntry>> evaluateItemRevisions(Ref& ref, QString itemQref) {
    // Each prefix names which fetch failed, so the log line tells the three providers apart.
    return orLogged(revisionsOf(ref, std::move(itemQref)),
                    QStringLiteral("Failed to fetch revisions: "));
}

QCoro::Task<std::optional<RevisionListEntry>> evaluateRevisionDetail(Ref& ref,
                                                                     QString revisionQref) {
    return orLogged(revisionAt(ref, std::move(revisionQref)),
                    QStringLiteral("Failed to fetch revision: "));
}

QCoro::Task<QList<ArtifactListEntry>> evaluateRevisionArtifacts(Ref& ref, QString revisionQref) {
    return orLogged(artifactsOf(ref, std::move(revisionQref)),
                    QStringLiteral("Failed to fetch artifacts: "));
}

}  // namespace quovex::app::detail
