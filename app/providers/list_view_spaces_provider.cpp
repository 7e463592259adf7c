/*
 * Builds the list mode's child-space entries for the selected project and space path.
 * evaluateChildSpacesList watches the refresh trigger, path, chips and selected project, and
 * spacesAt fetches through the client: the project's root spaces when the path is empty, otherwise
 * the children of the space the path names. The spaces are then converted, narrowed by the chips
 * and sorted by lower-cased name.
 */
#include "app/providers/list_view_spaces_provider.h"

#include <algorithm>
#include <vector>

#include "app/providers/client_provider.h"
#include "app/providers/list_view_conversion.h"
#include "app/providers/list_view_filters.h"
#include "app/providers/navigation_providers.h"
#include "app/providers/refresh_trigger_provider.h"
#include "app/providers/search_providers.h"
#include "platform/async/error_text.h"
#include "platform/log/debug_log.h"

namespace quovex::app::detail {

namespace {

using platform::state::Ref;
using sdk::Space;

QCoro::Task<std::vector<Space>> spacesAt(Ref& ref, sdk::Project project, QStringList segments) {
    const std::shared_ptr<sdk::QuovexClient> client =
        co_await ref.watch(quovexClientProvider.future());
    // Without a client the result is an empty list, not an error.
    if (!client) {
        co_return std::vector<Space>();
    }
    if (segments.isEmpty()) {
        std::vector<Space> spaces = co_await project.getSpaces();
        // Keeps only the spaces that isProjectRootSpace accepts.
        std::erase_if(spaces, [](const Space& space) { return !isProjectRootSpace(space); });
        co_return spaces;
    }
    // The space is named by a leading slash, the project and the segments; e.g. project "p" with
    // segments ["a", "b"] gives "/p/a/b".
    const Space parent = co_await client->space(QLatin1Char('/') + project.name() +
                                                QLatin1Char('/') + segments.join(u'/'));
    co_return co_await parent.getChildSpaces();
}

}  // namespace

QCoro::Task<QList<SpaceListEntry>> evaluateChildSpacesList(Ref& ref) {
    ref.watch(quovexRefreshTriggerProvider);
    const QStringList segments = ref.watch(selectedSpacePathProvider);
    const QStringList chips = ref.watch(searchChipsProvider);
    const std::optional<sdk::Project> project =
        co_await ref.watch(selectedProjectProvider.future());
    if (!project) {
        co_return QList<SpaceListEntry>();
    }
    std::vector<Space> spaces;
    try {
        spaces = co_await spacesAt(ref, *project, segments);
    } catch (...) {
        // Logged, and passed on: the list says what could not be read.
        platform::debugLog(QStringLiteral("Failed to fetch spaces: ") +
                           platform::errorText(std::current_exception()));
        throw;
    }
    QList<SpaceListEntry> entries;
    for (const Space& space : spaces) {
        SpaceListEntry entry = spaceEntryFrom(space);
        // No chips keep every space; otherwise name, author and username together must match every
        // chip.
        if (chips.isEmpty() ||
            matchesEveryChip({entry.name(), entry.author(), entry.username()}, chips)) {
            entries.append(std::move(entry));
        }
    }
    // Stable, so spaces whose names differ only in case keep the order the service returned.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SpaceListEntry& a, const SpaceListEntry& b) {
                         return a.name().toLower() < b.name().toLower();
                     });
    co_return entries;
}

}  // namespace quovex::app::detail
