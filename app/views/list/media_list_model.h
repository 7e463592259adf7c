#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "app/models/list_view_models.h"

namespace quovex::app {

// Where a listing belongs: the project and the space path inside it.
struct ListPlace {
    std::optional<QString> project;
    QStringList path;
    friend bool operator==(const ListPlace&, const ListPlace&) = default;
};

// The rows of the list view, one column. A new listing of the same place is
// merged into the rows by key (a space's path, an item's qref, repeated keys
// told apart by their order): rows that went are removed and new ones
// inserted as ranges, a row that moved is moved, and only kept rows whose
// content changed report it. Another place, or a listing of mostly new
// keys, resets the model.
class MediaListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    // More rows than this out of order: the listing was re-sorted, and a reset
    // costs less than moving them one by one.
    static constexpr int MOST_MOVES = 64;

    explicit MediaListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    // The display role is the row's name.
    QVariant data(const QModelIndex& index, int role) const override;

    const ListViewEntry& entryAt(int row) const { return rows_.at(row); }
    const QList<ListViewEntry>& entries() const { return rows_; }
    // The place of the rows; none before the first listing and after clear().
    const std::optional<ListPlace>& place() const { return place_; }

    void update(const QList<ListViewEntry>& entries, const ListPlace& place);
    // The rows of a place still arriving in chunks, whose rows land all over
    // the list: one reset costs less than hundreds of scattered inserts.
    void replace(const QList<ListViewEntry>& entries, const ListPlace& place);
    void clear();

    // The row whose key is the key of `entry`, looked for from `near`
    // outwards; -1 when none has it.
    int rowWithKeyOf(const ListViewEntry& entry, int near) const;

  private:
    void reset(const QList<ListViewEntry>& entries, const std::optional<ListPlace>& place);
    bool moveOne(const QList<ListViewEntry>& entries, int prefix, int oldEnd, int newEnd);
    void reportChanged(const QList<ListViewEntry>& entries);

    QList<ListViewEntry> rows_;
    std::optional<ListPlace> place_;
};

// Whether two rows have the same key, and the same content.
bool sameKey(const ListViewEntry& a, const ListViewEntry& b);
bool sameContent(const ListViewEntry& a, const ListViewEntry& b);

}  // namespace quovex::app
