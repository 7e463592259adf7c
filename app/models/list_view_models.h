#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "app/core/utils/date_time.h"
#include "sdk/src/models/metadata_map.h"

namespace quovex::app {

// One item row of the list mode. Implicitly shared and immutable, like the
// grid's records: the list at the project's root holds one per listed item.
class ItemListEntry {
  public:
    struct Fields {
        QString qref;
        QString itemName;
        QString kind;
        QString author;
        QString username;
        std::optional<DateTime> createdAt;
        std::optional<DateTime> modifiedAt;
        // -1: unknown.
        int revisionCount = 0;
        QStringList tags;
        bool deprecated = false;
        sdk::MetadataMap metadata;
    };

    explicit ItemListEntry(Fields fields)
        : d_(std::make_shared<const Fields>(std::move(fields))), stamp_(stampOf(*d_)) {}

    const QString& qref() const { return d_->qref; }
    const QString& itemName() const { return d_->itemName; }
    const QString& kind() const { return d_->kind; }
    const QString& author() const { return d_->author; }
    const QString& username() const { return d_->username; }
    const std::optional<DateTime>& createdAt() const { return d_->createdAt; }
    const std::optional<DateTime>& modifiedAt() const { return d_->modifiedAt; }
    int revisionCount() const { return d_->revisionCount; }
    const QStringList& tags() const { return d_->tags; }
    bool deprecated() const { return d_->deprecated; }
    const sdk::MetadataMap& metadata() const { return d_->metadata; }

    // By the kind in lower case; grey and a generic file for unknown kinds.
    QColor kindColor() const;
    // A Material Icons name.
    QString kindIcon() const;

    bool isSharedWith(const ItemListEntry& other) const { return d_ == other.d_; }
    // A hash of every field, taken where the entry is built (off the UI
    // thread for a listing): rows are told apart by it, not field by field.
    std::size_t stamp() const { return stamp_; }

  private:
    static std::size_t stampOf(const Fields& fields);

    std::shared_ptr<const Fields> d_;
    std::size_t stamp_;
};

// One child space row of the list mode.
class SpaceListEntry {
  public:
    struct Fields {
        // The space's service path.
        QString path;
        // The last non-empty segment of the path.
        QString name;
        QString author;
        QString username;
        std::optional<DateTime> createdAt;
        std::optional<DateTime> updatedAt;
    };

    explicit SpaceListEntry(Fields fields)
        : d_(std::make_shared<const Fields>(std::move(fields))), stamp_(stampOf(*d_)) {}

    const QString& path() const { return d_->path; }
    const QString& name() const { return d_->name; }
    const QString& author() const { return d_->author; }
    const QString& username() const { return d_->username; }
    const std::optional<DateTime>& createdAt() const { return d_->createdAt; }
    const std::optional<DateTime>& updatedAt() const { return d_->updatedAt; }

    bool isSharedWith(const SpaceListEntry& other) const { return d_ == other.d_; }
    // A hash of every field, as for items.
    std::size_t stamp() const { return stamp_; }

  private:
    static std::size_t stampOf(const Fields& fields);

    std::shared_ptr<const Fields> d_;
    std::size_t stamp_;
};

// One revision of the selected item, as the detail pane lists it.
class RevisionListEntry {
  public:
    struct Fields {
        QString qref;
        int number = 0;
        QStringList tags;
        QString author;
        QString username;
        std::optional<DateTime> createdAt;
        sdk::MetadataMap metadata;
    };

    explicit RevisionListEntry(Fields fields)
        : d_(std::make_shared<const Fields>(std::move(fields))) {}

    const QString& qref() const { return d_->qref; }
    int number() const { return d_->number; }
    const QStringList& tags() const { return d_->tags; }
    const QString& author() const { return d_->author; }
    const QString& username() const { return d_->username; }
    const std::optional<DateTime>& createdAt() const { return d_->createdAt; }
    const sdk::MetadataMap& metadata() const { return d_->metadata; }

    // By the tag in lower case; grey for tags without a colour of their own.
    static QColor getTagColor(const QString& tag);

    bool isSharedWith(const RevisionListEntry& other) const { return d_ == other.d_; }

  private:
    std::shared_ptr<const Fields> d_;
};

// One artifact (file) of a revision, as the detail pane lists it.
class ArtifactListEntry {
  public:
    struct Fields {
        QString qref;
        QString name;
        QString location;
        QString author;
        QString username;
        std::optional<DateTime> createdAt;
        std::optional<DateTime> modifiedAt;
        sdk::MetadataMap metadata;
    };

    explicit ArtifactListEntry(Fields fields)
        : d_(std::make_shared<const Fields>(std::move(fields))) {}

    const QString& qref() const { return d_->qref; }
    const QString& name() const { return d_->name; }
    const QString& location() const { return d_->location; }
    const QString& author() const { return d_->author; }
    const QString& username() const { return d_->username; }
    const std::optional<DateTime>& createdAt() const { return d_->createdAt; }
    const std::optional<DateTime>& modifiedAt() const { return d_->modifiedAt; }
    const sdk::MetadataMap& metadata() const { return d_->metadata; }

    // The location's path (a URL's without its query and fragment) after its
    // last "/" (all of it without one).
    QString filename() const;
    // That path after its last "." in lower case; "" without a ".".
    QString fileExtension() const;
    // A Material Icons name, by the extension.
    QString icon() const;

    bool isSharedWith(const ArtifactListEntry& other) const { return d_ == other.d_; }

  private:
    QStringView filePath() const;

    std::shared_ptr<const Fields> d_;
};

// The rows of the list: a child space or an item.
struct SpaceEntry {
    SpaceListEntry entry;
};
struct ItemEntry {
    ItemListEntry entry;
};
using ListViewEntry = std::variant<SpaceEntry, ItemEntry>;

// What the list mode has selected: an item, one of its revisions and one of
// that revision's artifacts, each optional.
class ListViewSelection {
  public:
    struct Fields {
        std::optional<ItemListEntry> selectedItem;
        std::optional<RevisionListEntry> selectedRevision;
        std::optional<ArtifactListEntry> selectedArtifact;
    };

    // The item is always kept. An absent revision keeps the current one; the
    // artifact is the given one, so leaving it out drops the current one, as
    // does clearArtifact.
    struct Changes {
        std::optional<RevisionListEntry> selectedRevision;
        std::optional<ArtifactListEntry> selectedArtifact;
        bool clearArtifact = false;
    };

    // Nothing selected.
    ListViewSelection() = default;
    explicit ListViewSelection(Fields fields) : f_(std::move(fields)) {}

    const std::optional<ItemListEntry>& selectedItem() const { return f_.selectedItem; }
    const std::optional<RevisionListEntry>& selectedRevision() const { return f_.selectedRevision; }
    const std::optional<ArtifactListEntry>& selectedArtifact() const { return f_.selectedArtifact; }

    ListViewSelection copyWith(Changes changes) const;

  private:
    Fields f_;
};

}  // namespace quovex::app

Q_DECLARE_TYPEINFO(quovex::app::ItemListEntry, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(quovex::app::SpaceListEntry, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(quovex::app::RevisionListEntry, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(quovex::app::ArtifactListEntry, Q_RELOCATABLE_TYPE);
