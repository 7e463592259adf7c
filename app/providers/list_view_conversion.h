#pragma once

#include <QString>

#include <optional>

#include "app/core/utils/date_time.h"
#include "app/models/list_view_models.h"
#include "app/providers/quovex_artifact_data.h"
#include "quovex.pb.h"
#include "quovex/quovex_client.h"

namespace quovex::app {

// An ISO 8601 time; absent for a missing or empty text or one that does not parse.
std::optional<DateTime> parseListTime(const std::optional<QString>& text);

// The entry of a grid row at the project's root: a row with a revision (a
// clip of an expanded item) gives that revision's tags and time and the count 1.
ItemListEntry itemEntryFromRow(const QuovexArtifactData& row);
// The entry of a row without a revision whose item last showed `known`'s
// revision data (time, count and tags): that data with the row's item.
ItemListEntry itemEntryFromRow(const QuovexArtifactData& row, const ItemListEntry& known);
// The entry of an item found below the root: its revisions are unknown (-1),
// its modification time is the record's.
ItemListEntry itemEntryFromSearch(const sdk::Item& item, const quovex::ItemResponse& record);

SpaceListEntry spaceEntryFrom(const sdk::Space& space);
RevisionListEntry revisionEntryFrom(const sdk::Revision& revision);
// Straight from the wire: the qref is taken as it came, not validated.
ArtifactListEntry artifactEntryFrom(const quovex::ArtifactResponse& record);

}  // namespace quovex::app
