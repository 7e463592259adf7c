/*
 * Builds and converts media tiles and their generation metadata. ItemMetadata keeps prompt, model,
 * LoRAs and sampling settings behind a shared pointer that stays null when every field is absent,
 * and converts to and from JSON, to a flat key/text list for search, and from a row's metadata
 * lookup that accepts alias keys. MediaItem splits a tile into its own data, a type/kind/author
 * block that a per-thread cache lets tiles share, and a Rest block that every unexpanded item tile
 * shares as one static instance. Free helpers derive a file type from a location, a tile colour
 * from the row id's hash, and row ids for revisions and load-more rows.
 */
#include "app/models/media_item.h"

#include <QHash>

#include <cmath>

#include "app/core/utils/location_path.h"
#include "app/core/utils/number_text.h"
#include "app/core/utils/text_hash.h"

namespace quovex::app {

using json::Json;

namespace {

// The value of the first key that is present; an empty value counts as present.
std::optional<QString> firstPresent(const ItemMetadata::MetadataLookup& md, QStringView key,
                                    QStringView alias = {}) {
    // A present but empty value is returned as it is and the alias is not read: prompt "" with
    // positive_prompt "cat" gives "".
    if (auto value = md(key)) {
        return value;
    }
    // An empty alias means there is no fallback key.
    return alias.isEmpty() ? std::nullopt : md(alias);
}

template <typename T, typename Parse>
std::optional<T> parsedWith(const std::optional<QString>& text, Parse parse) {
    // The parser runs only on present text, and its own optional result is passed on as it is.
    return text ? parse(*text) : std::nullopt;
}

Json integerOrNull(const std::optional<qint64>& value) {
    return value ? Json(std::int64_t(*value)) : Json(nullptr);
}

int colorChannel(double value) {
    // std::round keeps halves away from zero.
    return int(std::round(value * 255.0));
}

}  // namespace

ItemMetadata::ItemMetadata(Fields fields) {
    const bool empty = !fields.prompt && !fields.negativePrompt && !fields.model && !fields.loras &&
                       !fields.seed && !fields.steps && !fields.cfg && !fields.sampler &&
                       !fields.resolution;
    if (!empty) {
        f_ = std::make_shared<const Fields>(std::move(fields));
    }
}

const ItemMetadata::Fields& ItemMetadata::fields() const {
    // Lets callers read fields() without first checking f_; the static is built once and only read
    // afterwards.
    static const Fields none;
    return f_ ? *f_ : none;
}

Json ItemMetadata::toJson() const {
    // Every key is written, absent ones as null, so the object always has the same nine members.
    Json object = Json::object();
    object["prompt"] = json::orNull(fields().prompt);
    object["negativePrompt"] = json::orNull(fields().negativePrompt);
    object["model"] = json::orNull(fields().model);
    object["loras"] = fields().loras ? json::stringArray(*fields().loras) : Json(nullptr);
    object["seed"] = integerOrNull(fields().seed);
    object["steps"] = integerOrNull(fields().steps);
    object["cfg"] = fields().cfg ? Json(*fields().cfg) : Json(nullptr);
    object["sampler"] = json::orNull(fields().sampler);
    object["resolution"] = json::orNull(fields().resolution);
    return object;
}

ItemMetadata ItemMetadata::fromJson(const Json& object) {
    json::requireObject(object, "metadata");
    return ItemMetadata(Fields{
        .prompt = json::optionalString(object, "prompt"),
        .negativePrompt = json::optionalString(object, "negativePrompt"),
        .model = json::optionalString(object, "model"),
        .loras = json::optionalStringList(object, "loras"),
        .seed = json::optionalInteger(object, "seed"),
        .steps = json::optionalInteger(object, "steps"),
        .cfg = json::optionalNumber(object, "cfg"),
        .sampler = json::optionalString(object, "sampler"),
        .resolution = json::optionalString(object, "resolution"),
    });
}

ItemMetadata::SearchMap ItemMetadata::toSearchMap() const {
    // Only present fields are listed, in a fixed order, with values turned into text: loras ["a",
    // "b"] gives "a, b", seed 42 gives "42", and cfg is written through shortestRealText.
    SearchMap map;
    const auto add = [&map](const char* key, const std::optional<QString>& value) {
        if (value) {
            map.append({QString::fromLatin1(key), *value});
        }
    };
    add("prompt", fields().prompt);
    add("negativePrompt", fields().negativePrompt);
    add("model", fields().model);
    if (fields().loras) {
        add("loras", fields().loras->join(QStringLiteral(", ")));
    }
    if (fields().seed) {
        add("seed", QString::number(*fields().seed));
    }
    if (fields().steps) {
        add("steps", QString::number(*fields().steps));
    }
    if (fields().cfg) {
        add("cfg", shortestRealText(*fields().cfg));
    }
    add("sampler", fields().sampler);
    add("resolution", fields().resolution);
    return map;
}

ItemMetadata ItemMetadata::fromRowMetadata(const MetadataLookup& md) {
    std::optional<QStringList> loras;
    // Splits on commas and drops blank parts, so " a, ,b " gives ["a", "b"]; a blank loras value
    // still gives a present empty list, which by itself keeps the metadata non-empty.
    if (const auto text = firstPresent(md, u"loras", u"lora")) {
        loras.emplace();
        for (const QStringView part : QStringView(*text).split(u',')) {
            const QStringView name = part.trimmed();
            if (!name.isEmpty()) {
                loras->append(name.toString());
            }
        }
    }
    std::optional<QString> resolution;
    const auto width = md(u"width");
    const auto height = md(u"height");
    // A resolution is built only when both are present, and the texts are joined unchanged: width
    // "512" and height "768" give "512x768".
    if (width && height) {
        resolution = *width + u'x' + *height;
    }
    // Each field prefers its main key over its alias, e.g. cfg_scale "7.5" is parsed only when cfg
    // is absent; seed and steps go through lenient integer parsing.
    return ItemMetadata(Fields{
        .prompt = firstPresent(md, u"prompt", u"positive_prompt"),
        .negativePrompt = md(u"negative_prompt"),
        .model = firstPresent(md, u"model", u"checkpoint"),
        .loras = std::move(loras),
        .seed = parsedWith<qint64>(md(u"seed"), parseLenientInteger),
        .steps = parsedWith<qint64>(md(u"steps"), parseLenientInteger),
        .cfg = parsedWith<double>(firstPresent(md, u"cfg", u"cfg_scale"), parseLenientReal),
        .sampler = firstPresent(md, u"sampler", u"sampler_name"),
        .resolution = std::move(resolution),
    });
}

namespace {

// What the tile of an item not yet expanded holds in these fields.
bool isBareItemRest(const QString& revision, const QStringList& tags,
                    const std::optional<QString>& thumbnailPath,
                    const std::optional<QString>& location,
                    const std::optional<QString>& revisionQref,
                    const std::optional<ItemMetadata>& metadata) {
    // Location must be present and null, not merely empty, and metadata must be present and empty;
    // these are the values the shared bare Rest holds.
    return revision.isNull() && tags.isEmpty() && !thumbnailPath && location &&
           location->isNull() && !revisionQref && metadata && metadata->isEmpty();
}

}  // namespace

MediaItem::MediaItem(Fields fields) {
    // Built once; each bare tile points at this one Rest instead of allocating its own.
    static const auto bareItemRest = std::make_shared<const Rest>(Rest{
        .id = std::nullopt,
        .artifactName = std::nullopt,
        .revision = QString(),
        .tags = {},
        .thumbnailPath = std::nullopt,
        .location = QString(),
        .revisionQref = std::nullopt,
        .metadata = ItemMetadata(),
    });
    // A tile counts as bare only when its qref equals its id, its artifactName equals its name,
    // and the rest matches isBareItemRest, which is why the shared Rest can hold no id or
    // artifactName.
    const bool bare = fields.qref && *fields.qref == fields.id &&
                      fields.artifactName == fields.name &&
                      isBareItemRest(fields.revision, fields.tags, fields.thumbnailPath,
                                     fields.location, fields.revisionQref, fields.metadata);
    std::shared_ptr<const Rest> rest = bare ? bareItemRest
                                            : std::make_shared<const Rest>(Rest{
                                                  .id = std::move(fields.id),
                                                  .artifactName = std::move(fields.artifactName),
                                                  .revision = std::move(fields.revision),
                                                  .tags = std::move(fields.tags),
                                                  .thumbnailPath = std::move(fields.thumbnailPath),
                                                  .location = std::move(fields.location),
                                                  .revisionQref = std::move(fields.revisionQref),
                                                  .metadata = std::move(fields.metadata),
                                              });
    // type, kind and author go through sharedCommon, so tiles with the same three strings share
    // one block.
    d_ = std::make_shared<const Data>(Data{
        .qref = std::move(fields.qref),
        .name = std::move(fields.name),
        .common =
            sharedCommon(std::move(fields.type), std::move(fields.kind), std::move(fields.author)),
        .rest = std::move(rest),
        .date = fields.date,
        .thumbColor = fields.thumbColor,
        .deprecated = fields.deprecated,
    });
}

namespace {

// Key of the per-thread cache; two keys are equal only when all three strings are equal.
struct CommonKey {
    QString type;
    QString kind;
    QString author;
    bool operator==(const CommonKey&) const = default;
};

size_t qHash(const CommonKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.type, key.kind, key.author);
}

}  // namespace

std::shared_ptr<const MediaItem::Common> MediaItem::sharedCommon(QString type, QString kind,
                                                                 QString author) {
    // Per thread, so tiles made anywhere need no lock; cleared when full, so
    // values of a listing long gone are not kept.
    constexpr qsizetype kMostKept = 256;
    thread_local QHash<CommonKey, std::shared_ptr<const Common>> known;
    CommonKey key{type, kind, author};
    // A hit hands back the existing block, so equal triples end up sharing one pointer.
    if (const auto found = known.constFind(key); found != known.cend()) {
        return *found;
    }
    auto common = std::make_shared<const Common>(
        Common{.type = std::move(type), .kind = std::move(kind), .author = std::move(author)});
    // At 256 entries the whole map is cleared before the new one is inserted, leaving a cache of
    // one; blocks handed out earlier stay alive through the tiles that hold them.
    if (known.size() >= kMostKept) {
        known.clear();
    }
    known.insert(std::move(key), common);
    return common;
}

MediaItem MediaItem::loadMoreSentinel(QString rowId, QString kind, QString itemQref) {
    // true selects the dimmer, less saturated shade that marks load-more tiles.
    QColor color = tileColorForId(rowId, true);
    // The fixed name, the 1970 local date and the marker prompt set this row apart; the prompt is
    // what isLoadMoreSentinel checks.
    return MediaItem(Fields{
        .id = std::move(rowId),
        .name = kLoadMoreName.toString(),
        .artifactName = kLoadMoreName.toString(),
        .type = QStringLiteral("item"),
        .kind = std::move(kind),
        .revision = QString(),
        .tags = {},
        .author = QString(),
        .date = DateTime::local(1970, 1, 1),
        .thumbColor = color,
        .thumbnailPath = std::nullopt,
        .qref = std::move(itemQref),
        .location = std::nullopt,
        .revisionQref = std::nullopt,
        .deprecated = false,
        .metadata = ItemMetadata(ItemMetadata::Fields{.prompt = kLoadMorePrompt.toString()}),
    });
}

bool MediaItem::isVideo() const {
    return isVideoFileType(type());
}

bool MediaItem::hasHttpThumbnail() const {
    // Any path starting with "http", "https" included, counts as remote; every other present path
    // counts as local.
    return thumbnailPath() && thumbnailPath()->startsWith(u"http");
}

bool MediaItem::hasLocalThumbnail() const {
    return thumbnailPath() && !thumbnailPath()->startsWith(u"http");
}

bool MediaItem::isLoadMoreSentinel() const {
    // The tile is recognised by its prompt alone, so any tile whose prompt equals kLoadMorePrompt
    // counts as a sentinel.
    return metadata() && metadata()->prompt() == kLoadMorePrompt;
}

Json MediaItem::toJson() const {
    Json object = Json::object();
    object["id"] = json::utf8(id());
    object["name"] = json::utf8(name());
    object["artifactName"] = json::utf8(artifactName());
    object["type"] = json::utf8(type());
    object["kind"] = json::utf8(kind());
    object["revision"] = json::utf8(revision());
    object["tags"] = json::stringArray(tags());
    object["author"] = json::utf8(author());
    object["date"] = json::dateTimeValue(date());
    object["thumbColor"] = json::argbValue(thumbColor());
    object["thumbnailPath"] = json::orNull(thumbnailPath());
    object["qref"] = json::orNull(qref());
    object["location"] = json::orNull(location());
    object["revisionQref"] = json::orNull(revisionQref());
    object["deprecated"] = deprecated();
    // Absent metadata is written as null and present metadata as its object.
    object["metadata"] = metadata() ? metadata()->toJson() : Json(nullptr);
    return object;
}

MediaItem MediaItem::fromJson(const Json& object) {
    // Missing kind becomes "unknown" and missing deprecated becomes false; the other required
    // fields have no default.
    json::requireObject(object, "media item");
    std::optional<ItemMetadata> metadata;
    // Metadata is read only when the key exists; otherwise the tile has no metadata.
    if (const Json* value = json::member(object, "metadata")) {
        metadata = ItemMetadata::fromJson(*value);
    }
    return MediaItem(Fields{
        .id = json::requiredString(object, "id"),
        .name = json::requiredString(object, "name"),
        .artifactName = json::requiredString(object, "artifactName"),
        .type = json::requiredString(object, "type"),
        .kind = json::optionalString(object, "kind").value_or(QStringLiteral("unknown")),
        .revision = json::requiredString(object, "revision"),
        .tags = json::requiredStringList(object, "tags"),
        .author = json::requiredString(object, "author"),
        .date = json::requiredDateTime(object, "date"),
        .thumbColor = json::requiredArgbColor(object, "thumbColor"),
        .thumbnailPath = json::optionalString(object, "thumbnailPath"),
        .qref = json::optionalString(object, "qref"),
        .location = json::optionalString(object, "location"),
        .revisionQref = json::optionalString(object, "revisionQref"),
        .deprecated = json::optionalBool(object, "deprecated").value_or(false),
        .metadata = std::move(metadata),
    });
}

QString mediaFileType(const QString& location) {
    // An empty location gives "item".
    if (location.isEmpty()) {
        return QStringLiteral("item");
    }
    const QStringView path = locationFilePath(location);
    // Takes the text after the last dot of the file path in lower case: "a/B.PNG" gives "png";
    // without a dot, lastIndexOf gives -1 and the whole path comes back.
    return path.mid(path.lastIndexOf(u'.') + 1).toString().toLower();
}

bool isVideoFileType(QStringView type) {
    // Exact, case-sensitive comparison; mediaFileType already returns lower case.
    return type == u"mp4" || type == u"mov" || type == u"webm";
}

QColor tileColorForId(QStringView rowId, bool loadMore) {
    // The hue comes from the row id's hash modulo 360, so one id always maps to the same colour.
    const double hue = double(textHash(rowId) % 360);
    const double saturation = loadMore ? 0.2 : 0.6;
    const double value = loadMore ? 0.35 : 0.7;

    // HSV to RGB: chroma = s·v, secondary = chroma·(1 − |(h/60 mod 2) − 1|), match = v − chroma.
    // For h = 0, s = 0.6, v = 0.7: chroma 0.42, secondary 0 and match 0.28, giving r = 0.7 and g =
    // b = 0.28 before scaling.
    const double chroma = saturation * value;
    const double secondary = chroma * (1.0 - std::fabs(std::fmod(hue / 60.0, 2.0) - 1.0));
    const double match = value - chroma;
    double r = 0, g = 0, b = 0;
    // Each 60° sector puts chroma and secondary into two of the three channels; the third channel
    // gets only match.
    if (hue < 60.0) {
        r = chroma, g = secondary;
    } else if (hue < 120.0) {
        r = secondary, g = chroma;
    } else if (hue < 180.0) {
        g = chroma, b = secondary;
    } else if (hue < 240.0) {
        g = secondary, b = chroma;
    } else if (hue < 300.0) {
        r = secondary, b = chroma;
    } else {
        r = chroma, b = secondary;
    }
    return QColor(colorChannel(r + match), colorChannel(g + match), colorChannel(b + match), 255);
}

QString revisionRowId(const QString& itemQref, qint64 revisionNumber) {
    // Item qref "Q" and revision 3 give "Q?r=3".
    return itemQref + QStringLiteral("?r=") + QString::number(revisionNumber);
}

QString loadMoreRowId(const QString& itemQref, std::optional<qint64> nextRevisionIndex) {
    // An absent index counts as 0, so "Q" gives "Q?more=0".
    return itemQref + QStringLiteral("?more=") + QString::number(nextRevisionIndex.value_or(0));
}

}  // namespace quovex::app
