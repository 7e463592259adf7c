#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include "app/models/media_item.h"
#include "app/providers/quovex_artifact_data.h"

namespace quovex::app {

// What a grid restore (the header's and the tile menu's) undoes for the
// selected tiles: the item of a tile when
// the item is deprecated, its revision when that is, its artifact when that
// is; each once, in the order added. A tile faded for its item's deprecation
// has nothing to restore in its revision.
class RestoreTargets {
  public:
    // `row` is the tile's row in the listing; without one only the tile's
    // revision is known.
    void add(const MediaItem& tile, const QuovexArtifactData* row);

    const QStringList& items() const { return items_; }
    const QStringList& revisions() const { return revisions_; }
    const QStringList& artifacts() const { return artifacts_; }
    int count() const { return int(items_.size() + revisions_.size() + artifacts_.size()); }
    bool onlyRevisions() const { return items_.isEmpty() && artifacts_.isEmpty(); }
    // "1 item and 2 revisions"; `adjective` goes before each noun.
    QString describe(const QString& adjective = {}) const;

  private:
    void take(QStringList& list, const QString& qref);

    QStringList items_;
    QStringList revisions_;
    QStringList artifacts_;
    QSet<QString> seen_;
};

}  // namespace quovex::app
