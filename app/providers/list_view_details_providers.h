#pragma once

#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/models/list_view_models.h"
#include "platform/state/state.h"

namespace quovex::app {

namespace detail {
QCoro::Task<QList<RevisionListEntry>> evaluateItemRevisions(platform::state::Ref& ref,
                                                            QString itemQref);
QCoro::Task<std::optional<RevisionListEntry>> evaluateRevisionDetail(platform::state::Ref& ref,
                                                                     QString revisionQref);
QCoro::Task<QList<ArtifactListEntry>> evaluateRevisionArtifacts(platform::state::Ref& ref,
                                                                QString revisionQref);
}  // namespace detail

// What the detail pane shows, one value per qref: fetched again when the
// client changes and on every refresh, so that the pane never lists what the
// service no longer has. A failure is logged and is the provider's failure;
// selecting the item or revision again fetches it anew (the list-mode pane).
// Deprecated revisions and artifacts are listed.

// The revisions of an item, highest number first.
inline const auto itemRevisionsProvider =
    platform::state::FutureProvider<QList<RevisionListEntry>>::family<QString>(
        [](platform::state::Ref& ref, const QString& itemQref) {
            return detail::evaluateItemRevisions(ref, itemQref);
        },
        "itemRevisionsProvider");

// One revision, asked for by its qref.
inline const auto revisionDetailProvider =
    platform::state::FutureProvider<std::optional<RevisionListEntry>>::family<QString>(
        [](platform::state::Ref& ref, const QString& revisionQref) {
            return detail::evaluateRevisionDetail(ref, revisionQref);
        },
        "revisionDetailProvider");

// The artifacts of a revision, by name in code-unit order.
inline const auto revisionArtifactsProvider =
    platform::state::FutureProvider<QList<ArtifactListEntry>>::family<QString>(
        [](platform::state::Ref& ref, const QString& revisionQref) {
            return detail::evaluateRevisionArtifacts(ref, revisionQref);
        },
        "revisionArtifactsProvider");

}  // namespace quovex::app
