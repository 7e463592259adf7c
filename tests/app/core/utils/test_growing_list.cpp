#include <QtTest>

#include <atomic>
#include <memory>
#include <numeric>
#include <thread>

#include "app/core/utils/growing_list.h"

using quovex::app::GrowingList;

namespace {

QList<QString> texts(int from, int count) {
    QList<QString> out;
    for (int i = from; i < from + count; ++i) {
        out.append(QString::number(i));
    }
    return out;
}

// Counts live copies, to see that every row built is destroyed once.
struct Counted {
    explicit Counted(std::shared_ptr<std::atomic<int>> live, int value)
        : live(std::move(live)), value(value) {
        ++*this->live;
    }
    Counted(const Counted& other) : live(other.live), value(other.value) { ++*live; }
    ~Counted() { --*live; }
    std::shared_ptr<std::atomic<int>> live;
    int value;
};

}  // namespace

class GrowingListTest : public QObject {
    Q_OBJECT
  private slots:
    // A list grown from another shares its rows; each value keeps its own
    // length, across the blocks the rows are kept in.
    void growsWithoutCopyingWhatItHolds() {
        const GrowingList<QString> empty;
        const GrowingList<QString> first = empty.appended(texts(0, 200));
        const GrowingList<QString> second = first.appended(texts(200, 300));
        QCOMPARE(empty.size(), 0);
        QCOMPARE(first.size(), 200);
        QCOMPARE(second.size(), 500);
        QVERIFY(second.extends(first));
        QVERIFY(!first.extends(second));
        QVERIFY(!second.isSharedWith(first));
        QVERIFY(second.isSharedWith(GrowingList<QString>(second)));
        QCOMPARE(&second.at(100), &first.at(100));
        QCOMPARE(second.toList(), texts(0, 500));
        QCOMPARE(first.toList(), texts(0, 200));
        QCOMPARE(std::find(second.begin(), second.end(), QStringLiteral("321")) - second.begin(),
                 321);
        QCOMPARE(second.last(), QStringLiteral("499"));
    }

    // A value that is not the longest of its rows copies them before it
    // grows: what the longer value shows stays as it was.
    void anOlderValueGrowsApart() {
        const GrowingList<QString> base = GrowingList<QString>().appended(texts(0, 10));
        const GrowingList<QString> longer = base.appended(texts(10, 5));
        const GrowingList<QString> other = base.appended(QList<QString>{"x"});
        QCOMPARE(longer.toList(), texts(0, 15));
        QCOMPARE(other.size(), 11);
        QCOMPARE(other.last(), QStringLiteral("x"));
        QVERIFY(!other.extends(base));
        QVERIFY(other == GrowingList<QString>(texts(0, 10) + QList<QString>{"x"}));
        QVERIFY(!(other == longer));
    }

    // Rows are destroyed once, when the last value holding them goes.
    void rowsGoWithTheLastValue() {
        auto live = std::make_shared<std::atomic<int>>(0);
        QList<Counted> chunk;
        for (int i = 0; i < 300; ++i) {
            chunk.append(Counted(live, i));
        }
        {
            GrowingList<Counted> kept = GrowingList<Counted>().appended(chunk);
            {
                const GrowingList<Counted> grown = kept.appended(chunk);
                QCOMPARE(grown.at(599).value, 299);
            }
            chunk.clear();
            QCOMPARE(live->load(), 600);
            kept = {};
            QCOMPARE(live->load(), 0);
        }
    }

    // A value read on another thread while the list grows here sees its own
    // rows, unchanged.
    void readsOnAnotherThreadWhileItGrows() {
        GrowingList<QString> growing = GrowingList<QString>().appended(texts(0, 1000));
        const GrowingList<QString> shared = growing;
        std::atomic<bool> same = true;
        std::thread reader([shared, &same] {
            for (int pass = 0; pass < 50; ++pass) {
                for (qsizetype i = 0; i < shared.size(); ++i) {
                    if (shared.at(i) != QString::number(i)) {
                        same = false;
                    }
                }
            }
        });
        for (int k = 0; k < 200; ++k) {
            growing = growing.appended(texts(int(growing.size()), 200));
        }
        reader.join();
        QVERIFY(same);
        QCOMPARE(shared.size(), 1000);
        QCOMPARE(growing.size(), 1000 + 200 * 200);
        QCOMPARE(growing.at(40999), QStringLiteral("40999"));
    }
};

QTEST_GUILESS_MAIN(GrowingListTest)
#include "test_growing_list.moc"
