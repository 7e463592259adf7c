/*
 * Implements the listing row: a shared immutable record of an item, narrowed to one revision, one
 * artifact, or made a load-more marker. Its accessors fall back from artifact to revision to item,
 * and _mediaItemFromArtifactData builds the grid tile from them.
 */
#include "app/providers/quovex_artifact_data.h"

#include <utility>

namespace quovex::app {

// Revision and artifact share one separate allocation made only when either is present, so a plain
// item row holds just a null pointer.
QuovexArtifactData::QuovexArtifactData(sdk::Item item, std::optional<sdk::Revision> revision,
                                       std::optional<sdk::Artifact> artifact, bool isLoadMore,
                                       std::optional<int> nextRevisionIndex)
    : d_(std::make_shared<const Data>(Data{std::move(item),
                                           revision || artifact
                                               ? std::make_unique<const Expansion>(Expansion{
                                                     std::move(revision), std::move(artifact)})
                                               : nullptr,
                                           isLoadMore, nextRevisionIndex})) {}

const std::optional<sdk::Revision>& QuovexArtifactData::revision() const {
    // A reference is returned, so the absent case needs a static empty optional that outlives the
    // call.
    static const std::optional<sdk::Revision> none;
    return d_->expansion ? d_->expansion->revision : none;
}

const std::optional<sdk::Artifact>& QuovexArtifactData::artifact() const {
    static const std::optional<sdk::Artifact> none;
    return d_->expansion ? d_->expansion->artifact : none;
}

// The id follows the row's kind: a load-more row by item and next revision index, an artifact row
// by the artifact's qref, a revision row by item and revision number, and a plain item row by the
// item's qref.
QString QuovexArtifactData::id() const {
    const QString& itemQref = d_->item.qref().uri();
    if (d_->isLoadMore) {
        std::optional<qint64> next;
        if (d_->nextRevisionIndex) {
            next = *d_->nextRevisionIndex;
        }
        return loadMoreRowId(itemQref, next);
    }
    if (artifact()) {
        return artifact()->qref().uri();
    }
    if (revision()) {
        return revisionRowId(itemQref, revision()->number());
    }
    return itemQref;
}

QString QuovexArtifactData::itemName() const {
    return d_->isLoadMore ? kLoadMoreName.toString() : d_->item.itemName();
}

QString QuovexArtifactData::displayName() const {
    if (d_->isLoadMore) {
        return kLoadMoreName.toString();
    }
    return artifact() ? artifact()->name() : d_->item.itemName();
}

QString QuovexArtifactData::location() const {
    return artifact() ? artifact()->location() : QString();
}

QString QuovexArtifactData::fileType() const {
    return mediaFileType(location());
}

// A load-more row has no metadata; any row with a revision shows that revision's metadata instead
// of the item's, even when it also has an artifact.
const sdk::MetadataMap& QuovexArtifactData::metadata() const {
    static const sdk::MetadataMap empty;
    if (d_->isLoadMore) {
        return empty;
    }
    return revision() ? revision()->metadata() : d_->item.metadata();
}

QStringList QuovexArtifactData::tags() const {
    return revision() ? revision()->tags() : QStringList();
}

int QuovexArtifactData::revisionNumber() const {
    return revision() ? revision()->number() : 0;
}

namespace {

// The revision's time when it has one, else the item's; a missing or bad
// text dates the row at the moment of conversion.
DateTime rowDate(const QuovexArtifactData& row) {
    // The revision's time is used only when it has one; a revision without a time falls back to
    // the item's.
    const std::optional<QString>& text = row.revision() && row.revision()->createdAt()
                                             ? row.revision()->createdAt()
                                             : row.item().createdAt();
    if (text) {
        if (const auto parsed = DateTime::tryParse(*text)) {
            return *parsed;
        }
    }
    return DateTime::now();
}

}  // namespace

MediaItem _mediaItemFromArtifactData(const QuovexArtifactData& row) {
    const sdk::Item& item = row.item();
    // A load-more row becomes a sentinel tile that carries only its id, the item's kind and the
    // item's qref.
    if (row.isLoadMore()) {
        return MediaItem::loadMoreSentinel(row.id(), item.kind(), item.qref().uri());
    }
    const std::optional<sdk::Revision>& revision = row.revision();
    const std::optional<sdk::Artifact>& artifact = row.artifact();
    const sdk::MetadataMap& md = row.metadata();
    QString id = row.id();
    QString location = row.location();
    QColor color = tileColorForId(id, false);

    std::optional<QString> thumbnailPath;
    // An empty location leaves the thumbnail path absent rather than empty.
    if (!location.isEmpty()) {
        thumbnailPath = location;
    }
    std::optional<QString> revisionQref;
    if (revision) {
        revisionQref = revision->qref().uri();
    }
    // The revision label is "v" plus the number, such as v3 for revision 3; the qref is the
    // artifact's when there is one, else the item's; the tile is deprecated when any of artifact,
    // revision or item is.
    return MediaItem(MediaItem::Fields{
        .id = std::move(id),
        .name = row.itemName(),
        .artifactName = row.displayName(),
        .type = row.fileType(),
        .kind = item.kind(),
        .revision =
            revision ? QStringLiteral("v") + QString::number(row.revisionNumber()) : QString(),
        .tags = row.tags(),
        .author = item.username(),
        .date = rowDate(row),
        .thumbColor = color,
        .thumbnailPath = std::move(thumbnailPath),
        .qref = artifact ? artifact->qref().uri() : item.qref().uri(),
        .location = std::move(location),
        .revisionQref = std::move(revisionQref),
        .deprecated = (artifact && artifact->deprecated()) ||
                      (revision && revision->deprecated()) || item.deprecated(),
        .metadata = ItemMetadata::fromRowMetadata([&md](QStringView key) { return md.value(key); }),
    });
}

}  // namespace quovex::app
