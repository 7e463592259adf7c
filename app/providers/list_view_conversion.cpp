/*
 * Turns service objects and wire records into list-view entries for items, spaces, revisions and
 * artifacts. Every time text passes through parseListTime, so a missing time, or one
 * DateTime::tryParse rejects, becomes an absent value instead of a failure. All three item
 * conversions funnel into itemEntry, which copies the item's own fields and takes the
 * revision-derived fields (time, count, tags) from its caller, because only the caller knows where
 * that revision data comes from.
 */
#include "app/providers/list_view_conversion.h"

#include "sdk/src/models/base.h"

namespace quovex::app {

namespace {

// The last non-empty segment of a space path; the path itself when it has none.
QString spaceName(const QString& path) {
    // Example: "a/b/" splits into ["a", "b"] and gives "b", while "/" has no segments and is
    // returned unchanged.
    const QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    return segments.isEmpty() ? path : segments.last();
}

// The caller supplies modifiedAt, revisionCount and tags, and the tags are moved into the entry.
ItemListEntry itemEntry(const sdk::Item& item, std::optional<DateTime> modifiedAt,
                        int revisionCount, QStringList tags) {
    return ItemListEntry({
        .qref = item.qref().uri(),
        .itemName = item.itemName(),
        .kind = item.kind(),
        .author = item.author(),
        .username = item.username(),
        .createdAt = parseListTime(item.createdAt()),
        .modifiedAt = modifiedAt,
        .revisionCount = revisionCount,
        .tags = std::move(tags),
        .deprecated = item.deprecated(),
        .metadata = item.metadata(),
    });
}

}  // namespace

std::optional<DateTime> parseListTime(const std::optional<QString>& text) {
    // An absent text gives nullopt without parsing; otherwise the result is whatever
    // DateTime::tryParse returns.
    return text ? DateTime::tryParse(*text) : std::nullopt;
}

ItemListEntry itemEntryFromRow(const QuovexArtifactData& row) {
    const std::optional<sdk::Revision>& revision = row.revision();
    // A row with no revision gets no modification time, a count of 0 and no tags.
    if (!revision) {
        return itemEntry(row.item(), std::nullopt, 0, {});
    }
    // The revision's creation time stands in as the item's modification time, and the count is 1
    // because the row holds exactly one revision.
    return itemEntry(row.item(), parseListTime(revision->createdAt()), 1, revision->tags());
}

ItemListEntry itemEntryFromRow(const QuovexArtifactData& row, const ItemListEntry& known) {
    // Only the item comes from the row; time, count and tags are copied from `known`, so a row
    // that lost its revision keeps its last shown revision data.
    return itemEntry(row.item(), known.modifiedAt(), known.revisionCount(), known.tags());
}

ItemListEntry itemEntryFromSearch(const sdk::Item& item, const quovex::ItemResponse& record) {
    // A count of -1 marks the revisions as unknown, and no tags are known.
    return itemEntry(item, parseListTime(sdk::detail::nonEmptyText(record.modified_at())), -1, {});
}

SpaceListEntry spaceEntryFrom(const sdk::Space& space) {
    // A space carries no modification time of its own.
    const std::optional<DateTime> created = parseListTime(space.createdAt());
    // The creation time doubles as updatedAt, so sorting or showing by update time still has a
    // value.
    return SpaceListEntry({
        .path = space.path(),
        .name = spaceName(space.path()),
        .author = space.author(),
        .username = space.username(),
        .createdAt = created,
        .updatedAt = created,
    });
}

RevisionListEntry revisionEntryFrom(const sdk::Revision& revision) {
    return RevisionListEntry({
        .qref = revision.qref().uri(),
        .number = revision.number(),
        .tags = revision.tags(),
        .author = revision.author(),
        .username = revision.username(),
        .createdAt = parseListTime(revision.createdAt()),
        .metadata = revision.metadata(),
    });
}

ArtifactListEntry artifactEntryFrom(const quovex::ArtifactResponse& record) {
    // Each text goes through wireText, and the metadata is built from the wire map with
    // MetadataMap::fromWire.
    return ArtifactListEntry({
        .qref = sdk::detail::wireText(record.qref().uri()),
        .name = sdk::detail::wireText(record.name()),
        .location = sdk::detail::wireText(record.location()),
        .author = sdk::detail::wireText(record.author()),
        .username = sdk::detail::wireText(record.username()),
        .createdAt = parseListTime(sdk::detail::nonEmptyText(record.created_at())),
        .modifiedAt = parseListTime(sdk::detail::nonEmptyText(record.modified_at())),
        .metadata = sdk::MetadataMap::fromWire(record.metadata()),
    });
}

}  // namespace quovex::app
