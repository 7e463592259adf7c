/*
 * Tests TileIdIndex, which maps item ids to positions in a tile listing, against a plain linear
 * scan of the ids. Each step builds a listing from a list of ids, reusing the previous listing's
 * items where an id is still present, syncs the index to it, and compares `positionOf` and `find`
 * for many ids with the first position where each id appears. Steps cover rows expanded in place,
 * rows removed from either end, a repeated id, growth, emptying, and growth by appended chunks.
 */
#include <QtTest>

#include <algorithm>

#include "app/views/grid/tile_id_index.h"

using namespace quovex::app;

namespace {

MediaItem tile(const QString& id) {
    return MediaItem({.id = id, .name = id, .type = QStringLiteral("png"), .kind = "image"});
}

// A listing as the index is given it: the tiles of `ids`,
// made anew (copies of an old listing's tiles where `reuse` has them).
GrowingList<MediaItem> listing(const QStringList& ids, const GrowingList<MediaItem>& reuse = {}) {
    QList<MediaItem> tiles;
    for (const QString& id : ids) {
        const auto old = std::find_if(reuse.begin(), reuse.end(),
                                      [&](const MediaItem& t) { return t.id() == id; });
        // Reusing the old item for an id that is kept gives unchanged rows the same records across
        // syncs; only new ids get fresh items.
        tiles.append(old != reuse.end() ? *old : tile(id));
    }
    return GrowingList<MediaItem>(tiles);
}

QStringList names(const QString& prefix, int count) {
    QStringList ids;
    for (int i = 0; i < count; ++i) {
        ids.append(prefix + QString::number(i));
    }
    return ids;
}

}  // namespace

// The index answers as a scan of the listing would, the first tile of an id
// winning, through any sequence of listings it is synced to.
class TestTileIdIndex : public QObject {
    Q_OBJECT

    static void verifyAgainstScan(TileIdIndex& index, const QStringList& ids,
                                  const QStringList& asked) {
        // `indexOf` gives the first position of an id or -1, so the index must report the first
        // tile of a repeated id and nothing for an absent one.
        for (const QString& id : asked) {
            const qsizetype scanned = ids.indexOf(id);
            const std::optional<qsizetype> found = index.positionOf(id);
            QCOMPARE(found.value_or(-1), scanned);
            QCOMPARE(index.find(id).has_value(), scanned >= 0);
        }
    }

  private slots:
    void findsTheFirstTileOfAnIdAfterEachChange_data() {
        QTest::addColumn<QList<QStringList>>("steps");
        const QStringList base = names("t", 40);
        QStringList expanded = base;
        // Row 10 is expanded into two rows, c10a and c10b. This shifts the old row 29 to position
        // 30, where it is expanded into three rows.
        expanded.replace(10, "c10a");
        expanded.insert(11, "c10b");
        QStringList twice = expanded;
        twice.replace(30, "c29a");
        twice.insert(31, "c29b");
        twice.insert(32, "c29c");
        QStringList front = twice;
        front.removeFirst();
        QStringList back = front;
        back.removeLast();
        back.append({"z0", "z1"});
        QTest::newRow("rows expanded one after another")
            << QList<QStringList>{base, expanded, twice, front, back};
        QStringList repeated = base;
        // t5 now appears at 5 and at 20. After position 5 is removed, its first tile is the later
        // one, now at 19.
        repeated.insert(20, "t5");
        QStringList repeatedGone = repeated;
        repeatedGone.remove(5);
        QTest::newRow("an id listed twice, its first tile replaced")
            << QList<QStringList>{repeated, repeatedGone};
        QStringList grown = base + names("g", 10);
        QTest::newRow("grown, then shrunk to nothing")
            << QList<QStringList>{base, grown, QStringList{}, base};
        QStringList emptied = base;
        emptied.remove(12);
        QTest::newRow("a row expanded into nothing") << QList<QStringList>{base, emptied};
    }
    void findsTheFirstTileOfAnIdAfterEachChange() {
        QFETCH(QList<QStringList>, steps);
        TileIdIndex index;
        GrowingList<MediaItem> previous;
        QStringList everyId;
        for (const QStringList& ids : steps) {
            everyId += ids;
        }
        // Every id from every step is looked up at each step, plus one never listed, so ids that
        // have left or not yet joined the listing must be absent.
        everyId.append("never listed");
        for (const QStringList& ids : steps) {
            const GrowingList<MediaItem> tiles = listing(ids, previous);
            index.sync(tiles);
            verifyAgainstScan(index, ids, everyId);
            previous = tiles;
        }
    }

    void aListingGrownInChunksIsFoundWhole() {
        TileIdIndex index;
        GrowingList<MediaItem> tiles;
        QStringList ids;
        for (int chunk = 0; chunk < 3; ++chunk) {
            QList<MediaItem> rows;
            for (int i = 0; i < 5; ++i) {
                ids.append(QStringLiteral("r%1-%2").arg(chunk).arg(i));
                rows.append(tile(ids.last()));
            }
            // `appended` returns a longer listing, which is synced after each chunk of five, so
            // the index must cover 5, 10 and then 15 tiles.
            tiles = tiles.appended(rows);
            index.sync(tiles);
            verifyAgainstScan(index, ids, ids);
        }
    }
};

QTEST_MAIN(TestTileIdIndex)
#include "test_tile_id_index.moc"
