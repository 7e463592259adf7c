/*
 * Gives list-mode rows their looks and identity. Small lookup tables map kinds, tags and file
 * extensions to colours and Material Icons names, with the text lower-cased before the search and
 * grey or a generic file icon as the fallback. Artifact file names and extensions are cut from the
 * file path of the artifact's location. Item and space entries get a stamp, a hash of all their
 * fields taken once at construction, and ListViewSelection::copyWith builds the next selection
 * from the current one.
 */
#include "app/models/list_view_models.h"

#include <QHashFunctions>
#include <QRgb>
#include <QStringView>

#include <algorithm>
#include <array>

#include "app/core/utils/location_path.h"

namespace quovex::app {

namespace {

// An absent time folds in -1; a present one folds in its microseconds and whether it is UTC, so
// one instant held in UTC and in local time gives different stamps.
std::size_t hashOf(const std::optional<DateTime>& time, std::size_t seed) {
    return time ? qHashMulti(seed, time->microsecondsSinceEpoch(), time->isUtc())
                : qHashMulti(seed, -1);
}

// Shared fallback for kinds and tags that have no row, and for the generic icon's colour.
constexpr QRgb kOtherColor = 0xFF636E72;
constexpr QStringView kGenericFileIcon = u"insert_drive_file";

struct KindStyle {
    QStringView kind;
    QRgb color;
    QStringView icon;
};

// Keys are lower case because every lookup lowers the text first; "model" and "checkpoint" share
// one colour and icon.
constexpr std::array<KindStyle, 8> kKindStyles{{
    {u"model", 0xFFE17055, u"view_in_ar"},
    {u"checkpoint", 0xFFE17055, u"view_in_ar"},
    {u"lora", 0xFFFFB347, u"tune"},
    {u"texture", 0xFF4ECDC4, u"texture"},
    {u"image", 0xFF74B9FF, u"image"},
    {u"workflow", 0xFFA29BFE, u"account_tree"},
    {u"video", 0xFFFF7675, u"videocam"},
    {u"audio", 0xFF00B894, u"audiotrack"},
}};

struct TagColor {
    QStringView tag;
    QRgb color;
};

constexpr std::array<TagColor, 6> kTagColors{{
    {u"latest", 0xFF00B894},
    {u"published", 0xFF0984E3},
    {u"delivered", 0xFFE17055},
    {u"approved", 0xFF6C5CE7},
    {u"wip", 0xFFFDAB46},
    {u"review", 0xFFFF7675},
}};

struct ExtensionIcon {
    QStringView extension;
    QStringView icon;
};

// Keys have no dot and are lower case, matching what fileExtension returns; an unlisted extension
// gets kGenericFileIcon.
constexpr std::array<ExtensionIcon, 21> kExtensionIcons{{
    {u"png", u"image"},       {u"jpg", u"image"},          {u"jpeg", u"image"},
    {u"webp", u"image"},      {u"gif", u"image"},          {u"mp4", u"videocam"},
    {u"mov", u"videocam"},    {u"webm", u"videocam"},      {u"avi", u"videocam"},
    {u"fbx", u"view_in_ar"},  {u"obj", u"view_in_ar"},     {u"glb", u"view_in_ar"},
    {u"gltf", u"view_in_ar"}, {u"safetensors", u"memory"}, {u"ckpt", u"memory"},
    {u"pt", u"memory"},       {u"pth", u"memory"},         {u"json", u"data_object"},
    {u"zip", u"folder_zip"},  {u"tar", u"folder_zip"},     {u"gz", u"folder_zip"},
}};

// The row of `table` whose key (read by `key`) equals `text`; null when none does.
template <class Row, std::size_t N, class Key>
const Row* lookup(const std::array<Row, N>& table, Key key, const QString& text) {
    // Linear search, as the tables hold at most 21 rows; row.*key reads the member the
    // pointer-to-member names, e.g. &KindStyle::kind.
    const auto found =
        std::find_if(table.begin(), table.end(), [&](const Row& row) { return row.*key == text; });
    return found == table.end() ? nullptr : &*found;
}

}  // namespace

QColor ItemListEntry::kindColor() const {
    // A kind of "LoRA" is lowered to "lora" and gets that row's colour; "mesh" has no row and gets
    // kOtherColor.
    const KindStyle* style = lookup(kKindStyles, &KindStyle::kind, kind().toLower());
    return QColor::fromRgba(style ? style->color : kOtherColor);
}

QString ItemListEntry::kindIcon() const {
    const KindStyle* style = lookup(kKindStyles, &KindStyle::kind, kind().toLower());
    return (style ? style->icon : kGenericFileIcon).toString();
}

QColor RevisionListEntry::getTagColor(const QString& tag) {
    const TagColor* found = lookup(kTagColors, &TagColor::tag, tag.toLower());
    return QColor::fromRgba(found ? found->color : kOtherColor);
}

QString ArtifactListEntry::filename() const {
    const QStringView path = filePath();
    // Without a "/", lastIndexOf gives -1 and mid(0) keeps the whole path; "a/b/c.png" gives
    // "c.png".
    return path.mid(path.lastIndexOf(u'/') + 1).toString();
}

QString ArtifactListEntry::fileExtension() const {
    const QStringView path = filePath();
    const qsizetype dot = path.lastIndexOf(u'.');
    // Only the text after the last dot is taken, so "scene.tar.GZ" gives "gz"; a path with no dot
    // gives a null string, which matches no icon row.
    return dot < 0 ? QString() : path.mid(dot + 1).toString().toLower();
}

QStringView ArtifactListEntry::filePath() const {
    return locationFilePath(location());
}

QString ArtifactListEntry::icon() const {
    const ExtensionIcon* found =
        lookup(kExtensionIcons, &ExtensionIcon::extension, fileExtension());
    return (found ? found->icon : kGenericFileIcon).toString();
}

// The artifact is taken from changes unless clearArtifact is set, so passing only a revision, even
// the current one, still drops the selected artifact.
ListViewSelection ListViewSelection::copyWith(Changes changes) const {
    return ListViewSelection(Fields{
        .selectedItem = f_.selectedItem,
        .selectedRevision =
            changes.selectedRevision ? std::move(changes.selectedRevision) : f_.selectedRevision,
        .selectedArtifact =
            changes.clearArtifact ? std::nullopt : std::move(changes.selectedArtifact),
    });
}

// Scalar fields are hashed first, then both times in order, then each tag; any change to a field,
// including a revisionCount of -1 becoming known, gives a new stamp.
std::size_t ItemListEntry::stampOf(const Fields& f) {
    std::size_t seed = qHashMulti(0, f.qref, f.itemName, f.kind, f.author, f.username,
                                  f.revisionCount, f.deprecated);
    seed = hashOf(f.createdAt, seed);
    seed = hashOf(f.modifiedAt, seed);
    seed = qHashRange(f.tags.begin(), f.tags.end(), seed);
    // The count keeps apart a tag and a metadata text that read alike.
    seed = qHashMulti(seed, f.tags.size(), f.metadata.size());
    for (const auto& [key, value] : f.metadata) {
        seed = qHashMulti(seed, key, value);
    }
    return seed;
}

// createdAt is folded before updatedAt, so swapping the two times gives a different stamp.
std::size_t SpaceListEntry::stampOf(const Fields& f) {
    std::size_t seed = qHashMulti(0, f.path, f.name, f.author, f.username);
    return hashOf(f.updatedAt, hashOf(f.createdAt, seed));
}

}  // namespace quovex::app
