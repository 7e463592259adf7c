#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "app/models/media_item.h"
#include "sdk/src/models/artifact.h"
#include "sdk/src/models/item.h"
#include "sdk/src/models/metadata_map.h"
#include "sdk/src/models/revision.h"

namespace quovex::app {

// One row of the listing: an item not yet expanded (no revision, no
// artifact), one clip (revision and artifact), a revision without usable
// artifacts (revision only), or the row standing for the item's further
// revisions (isLoadMore, with the index of the next revision). Implicitly
// shared and immutable: the listing's long lists copy rows by one reference
// count, and isSharedWith tells copies of one row apart from equal rows.
class QuovexArtifactData {
  public:
    explicit QuovexArtifactData(sdk::Item item, std::optional<sdk::Revision> revision = {},
                                std::optional<sdk::Artifact> artifact = {}, bool isLoadMore = false,
                                std::optional<int> nextRevisionIndex = {});

    // Copies share the row. There is no move: a moved-from row stays valid.
    QuovexArtifactData(const QuovexArtifactData&) = default;
    QuovexArtifactData& operator=(const QuovexArtifactData&) = default;

    const sdk::Item& item() const { return d_->item; }
    const std::optional<sdk::Revision>& revision() const;
    const std::optional<sdk::Artifact>& artifact() const;
    bool isLoadMore() const { return d_->isLoadMore; }
    const std::optional<int>& nextRevisionIndex() const { return d_->nextRevisionIndex; }

    bool isSharedWith(const QuovexArtifactData& other) const { return d_ == other.d_; }

    // The row id carried by the media item: the artifact's qref, the item's
    // qref with "?r=" and the number for a revision row, with "?more=" and
    // the next index for a load-more row, or the item's qref alone.
    QString id() const;
    QString itemName() const;
    QString displayName() const;
    // The artifact's location, else "".
    QString location() const;
    QString fileType() const;
    // The revision's map whenever there is a revision, even an empty one;
    // artifact metadata is never used.
    const sdk::MetadataMap& metadata() const;
    QStringList tags() const;
    int revisionNumber() const;

  private:
    struct Expansion {
        std::optional<sdk::Revision> revision;
        std::optional<sdk::Artifact> artifact;
    };
    struct Data {
        sdk::Item item;
        // Absent for a row not yet expanded, most rows of a large listing.
        std::unique_ptr<const Expansion> expansion;
        bool isLoadMore;
        std::optional<int> nextRevisionIndex;
    };
    std::shared_ptr<const Data> d_;
};

// The media item the listing publishes for a row. Never fails: every parse
// falls back leniently.
MediaItem _mediaItemFromArtifactData(const QuovexArtifactData& row);

}  // namespace quovex::app

Q_DECLARE_TYPEINFO(quovex::app::QuovexArtifactData, Q_RELOCATABLE_TYPE);
