#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/core/utils/date_time.h"
#include "app/core/utils/json_fields.h"

namespace quovex::app {

// The prompt that marks the tile standing for the further clips of an item.
inline constexpr QStringView kLoadMorePrompt = u"__quovex_load_more__";
inline constexpr QStringView kLoadMoreName = u"Loading more\u2026";

// Generation parameters of a media item. Every field is optional.
class ItemMetadata {
  public:
    struct Fields {
        std::optional<QString> prompt;
        std::optional<QString> negativePrompt;
        std::optional<QString> model;
        std::optional<QStringList> loras;
        std::optional<qint64> seed;
        std::optional<qint64> steps;
        std::optional<double> cfg;
        std::optional<QString> sampler;
        std::optional<QString> resolution;
    };
    // Search texts by name, in field order.
    using SearchMap = QList<std::pair<QString, QString>>;
    // The value of a key of a row's metadata map; nullopt when the key is missing.
    using MetadataLookup = std::function<std::optional<QString>(QStringView key)>;

    ItemMetadata() = default;
    explicit ItemMetadata(Fields fields);

    const std::optional<QString>& prompt() const { return fields().prompt; }
    const std::optional<QString>& negativePrompt() const { return fields().negativePrompt; }
    const std::optional<QString>& model() const { return fields().model; }
    const std::optional<QStringList>& loras() const { return fields().loras; }
    const std::optional<qint64>& seed() const { return fields().seed; }
    const std::optional<qint64>& steps() const { return fields().steps; }
    const std::optional<double>& cfg() const { return fields().cfg; }
    const std::optional<QString>& sampler() const { return fields().sampler; }
    const std::optional<QString>& resolution() const { return fields().resolution; }

    // All nine keys, in field order, absent values as null.
    json::Json toJson() const;
    // Every key optional; throws json::JsonFormatError for a key of the wrong type.
    static ItemMetadata fromJson(const json::Json& object);
    SearchMap toSearchMap() const;
    // Whether every field is absent.
    bool isEmpty() const { return !f_; }

    // Reads the parameters from a listing row's metadata map: the service's
    // alternative key names are used only when the main key is missing, and
    // numbers that do not parse are left out.
    static ItemMetadata fromRowMetadata(const MetadataLookup& md);

  private:
    const Fields& fields() const;

    // Shared by copies, and absent when every field is: a listing holds one
    // per tile, most of them empty.
    std::shared_ptr<const Fields> f_;
};

// The display record of one tile of the grid and of one playlist entry.
// Deliberately without equality: two records with equal fields are distinct.
// Implicitly shared and immutable: a copy costs one reference count and is
// the same record (isSharedWith), which is how the state layer compares it.
class MediaItem {
  public:
    struct Fields {
        QString id;
        QString name;
        QString artifactName;
        QString type;
        QString kind;
        QString revision;
        QStringList tags;
        QString author;
        DateTime date;
        QColor thumbColor;
        std::optional<QString> thumbnailPath;
        std::optional<QString> qref;
        std::optional<QString> location;
        std::optional<QString> revisionQref;
        bool deprecated = false;
        std::optional<ItemMetadata> metadata;
    };

    explicit MediaItem(Fields fields);
    // Copies share the record. There is no move: a moved-from item stays valid.
    MediaItem(const MediaItem&) = default;
    MediaItem& operator=(const MediaItem&) = default;

    // The tile standing for the further clips of the item with that qref and kind.
    static MediaItem loadMoreSentinel(QString rowId, QString kind, QString itemQref);

    const QString& id() const { return d_->rest->id ? *d_->rest->id : *d_->qref; }
    const QString& name() const { return d_->name; }
    const QString& artifactName() const {
        return d_->rest->artifactName ? *d_->rest->artifactName : d_->name;
    }
    const QString& type() const { return d_->common->type; }
    const QString& kind() const { return d_->common->kind; }
    const QString& revision() const { return d_->rest->revision; }
    const QStringList& tags() const { return d_->rest->tags; }
    const QString& author() const { return d_->common->author; }
    const DateTime& date() const { return d_->date; }
    const QColor& thumbColor() const { return d_->thumbColor; }
    const std::optional<QString>& thumbnailPath() const { return d_->rest->thumbnailPath; }
    const std::optional<QString>& qref() const { return d_->qref; }
    const std::optional<QString>& location() const { return d_->rest->location; }
    const std::optional<QString>& revisionQref() const { return d_->rest->revisionQref; }
    bool deprecated() const { return d_->deprecated; }
    const std::optional<ItemMetadata>& metadata() const { return d_->rest->metadata; }

    bool isVideo() const;
    bool isImage() const { return !isVideo(); }
    bool hasHttpThumbnail() const;
    bool hasLocalThumbnail() const;
    bool isLoadMoreSentinel() const;

    // Whether both are copies of one record.
    bool isSharedWith(const MediaItem& other) const { return d_ == other.d_; }

    // All sixteen keys, in field order, absent values as null.
    json::Json toJson() const;
    // Throws json::JsonFormatError when a required key is missing or of the
    // wrong type or the date does not parse; never fills in defaults for them.
    static MediaItem fromJson(const json::Json& object);

  private:
    // The fields a tile of an item not yet expanded leaves at one same value;
    // those tiles, most of a large listing, share one copy of them. There the
    // id is the qref and the artifact name the name, so both are absent.
    struct Rest {
        std::optional<QString> id;
        std::optional<QString> artifactName;
        QString revision;
        QStringList tags;
        std::optional<QString> thumbnailPath;
        std::optional<QString> location;
        std::optional<QString> revisionQref;
        std::optional<ItemMetadata> metadata;
    };
    // Few tiles differ in these: a listing's tiles share a copy per value.
    struct Common {
        QString type;
        QString kind;
        QString author;
    };
    struct Data {
        std::optional<QString> qref;
        QString name;
        std::shared_ptr<const Common> common;
        std::shared_ptr<const Rest> rest;
        DateTime date;
        QColor thumbColor;
        bool deprecated;
    };
    static std::shared_ptr<const Common> sharedCommon(QString type, QString kind, QString author);

    std::shared_ptr<const Data> d_;
};

// The type of a row with that location: the text after the last "." of its
// file path (a URL's query and fragment left out) in lower case, all of it
// without a ".", or "item" for an empty location.
QString mediaFileType(const QString& location);

// Whether a file type of mediaFileType() is one of the video types.
bool isVideoFileType(QStringView type);

// Placeholder colour of the tile with that row id, from its text hash.
QColor tileColorForId(QStringView rowId, bool loadMore);

// Row ids of the rows that are not an artifact's own qref or an item's.
QString revisionRowId(const QString& itemQref, qint64 revisionNumber);
QString loadMoreRowId(const QString& itemQref, std::optional<qint64> nextRevisionIndex);

}  // namespace quovex::app

Q_DECLARE_TYPEINFO(quovex::app::MediaItem, Q_RELOCATABLE_TYPE);
