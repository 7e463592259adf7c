#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

#include "app/core/utils/growing_list.h"
#include "app/providers/quovex_artifact_data.h"

namespace quovex::app {

// Finds the listing's rows by id. Rows are indexed as far as a lookup needs;
// a row replaced by others costs those others, the rows behind it being
// moved by a shift noted once instead of by indexing them again.
class RowPositions {
  public:
    // One row replaced by `inserted` rows (none or more), at `at` of the
    // listing as it was before this replacement.
    struct Replacement {
        qsizetype at = 0;
        QString removedId;
        std::vector<QString> insertedIds;
    };

    // Where the first row of that id is in `rows`.
    std::optional<qsizetype> find(const GrowingList<QuovexArtifactData>& rows, const QString& id);
    // `rows` is the listing last found in with `replacements` made, in the
    // order given (each one's position counts the ones before it).
    void replaced(const GrowingList<QuovexArtifactData>& rows,
                  const std::vector<Replacement>& replacements);

  private:
    struct Entry {
        qsizetype position = 0;
        // Shifts noted before the entry was made are already in its position.
        std::size_t shiftsSeen = 0;
    };
    struct Shift {
        qsizetype at = 0;
        qsizetype by = 0;
    };

    void sync(const GrowingList<QuovexArtifactData>& rows);
    void rebuild();
    void note(const QString& id, qsizetype position);
    qsizetype positionOf(const Entry& entry) const;

    GrowingList<QuovexArtifactData> rows_;
    // Rows before this one are indexed.
    qsizetype indexed_ = 0;
    QHash<QString, Entry> entries_;
    std::vector<Shift> shifts_;
    // Ids listed more than once; of those, the ones whose first row was
    // replaced, where a later row may be the one to find.
    QSet<QString> repeated_;
    QSet<QString> lost_;
};

}  // namespace quovex::app
