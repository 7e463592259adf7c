/*
 * Checks that TextBlocks::text turns UTF-8 bytes into QStrings that read exactly as
 * QString::fromUtf8 would make them, including malformed input and lengths around kLongestInBlock
 * and kBlockSize. Texts are made one after another from one TextBlocks, so most of them share
 * storage with a neighbour. The tests then check that each text keeps its own value and stays
 * null-terminated. They also check that it outlives its TextBlocks, copies itself before a write,
 * and can be read and dropped on a thread other than the one that made it.
 */
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "sdk/src/models/text_blocks.h"

using quovex::sdk::detail::TextBlocks;

namespace {

// The explicit size keeps the bytes after an inner null, which the "inner null" row needs; the
// char-pointer overload would stop at the first zero.
QString fromUtf8(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Whether the text reads as QString::fromUtf8 makes it, its data ending in a
// null as QString::utf16() promises.
bool matchesFromUtf8(const QString& text, const std::string& utf8) {
    const QString expected = fromUtf8(utf8);
    // Reading utf16()[size()] checks the terminator that the size leaves out; equality alone would
    // pass without it.
    return text == expected && text.size() == expected.size() &&
           text.isNull() == expected.isNull() && text.utf16()[text.size()] == 0;
}

}  // namespace

class TextBlocksTest : public QObject {
    Q_OBJECT
  private slots:
    void readsAsFromUtf8_data() {
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("ascii") << QByteArray("qref://demo/shots/sh010.image");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("two-byte") << QByteArray("caf\xc3\xa9");
        QTest::newRow("three-byte") << QByteArray("\xe6\xbc\xa2\xe5\xad\x97");
        QTest::newRow("surrogate pair") << QByteArray("\xf0\x9f\x8e\xac clip");
        QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbfname");
        // The rows from here down are not valid UTF-8; whatever fromUtf8 makes of them, the text
        // built in a block must match it code unit for code unit.
        QTest::newRow("lone continuation") << QByteArray(
            "a\x80"
            "b");
        QTest::newRow("overlong") << QByteArray("\xc0\xaf");
        QTest::newRow("cut short") << QByteArray("ab\xe2\x82");
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80");
        QTest::newRow("never in UTF-8") << QByteArray("\xff\xfe");
        // The explicit length of 3 keeps the null byte in the data.
        QTest::newRow("inner null") << QByteArray("a\0b", 3);
        // These three rows probe the length limits: exactly kLongestInBlock, one byte past it, and
        // two full kBlockSize lengths in one text.
        QTest::newRow("longest in a block") << QByteArray(int(TextBlocks::kLongestInBlock), 'x');
        QTest::newRow("one longer") << QByteArray(int(TextBlocks::kLongestInBlock) + 1, 'y');
        QTest::newRow("longer than a block") << QByteArray(int(TextBlocks::kBlockSize) * 2, 'z');
    }
    void readsAsFromUtf8() {
        QFETCH(QByteArray, utf8);
        // toStdString keeps every byte, inner nulls too, since QByteArray carries its own size.
        const std::string bytes = utf8.toStdString();
        TextBlocks blocks;
        // After another text, so that this one starts inside a block.
        const QString before = blocks.text("before");
        const QString text = blocks.text(bytes);
        QVERIFY(matchesFromUtf8(text, bytes));
        // The earlier text is checked again after the later one was written beside it, so an
        // overrun into its data would show here.
        QVERIFY(matchesFromUtf8(before, "before"));
    }

    // Texts of every length, over many blocks: none runs into the next, and
    // all outlive the blocks' owner.
    void manyTextsKeepTheirOwnValues() {
        std::vector<std::string> sources;
        std::vector<QString> texts;
        {
            TextBlocks blocks;
            // Lengths vary with i % 97, so 3000 texts fill many blocks and end at many different
            // offsets.
            for (int i = 0; i < 3000; ++i) {
                std::string source = "item-" + std::to_string(i) + "-";
                source.append(std::size_t(i % 97), char('a' + i % 26));
                // Every fifth text ends in multi-byte sequences, so its UTF-16 length is shorter
                // than its byte count.
                if (i % 5 == 0) {
                    source += "\xc3\xa9\xf0\x9f\x8e\xac";
                }
                texts.push_back(blocks.text(source));
                sources.push_back(std::move(source));
            }
        }
        // The TextBlocks was destroyed at the end of the scope above, so every check here reads
        // texts whose owner is gone.
        for (std::size_t i = 0; i < texts.size(); ++i) {
            QVERIFY2(matchesFromUtf8(texts[i], sources[i]), sources[i].c_str());
        }
    }

    // Writing to a text copies it first: its neighbours in the block keep
    // their values, and a text left alone in its block can still be changed.
    void changingATextLeavesItsNeighbours() {
        auto blocks = std::make_unique<TextBlocks>();
        const QString first = blocks->text("first");
        QString middle = blocks->text("middle");
        const QString last = blocks->text("last");
        // Appending and then assigning to an index both write to middle; first and last sit beside
        // it and would show any write made in place.
        middle.append(QStringLiteral(" and more"));
        middle[0] = u'M';
        QCOMPARE(middle, QStringLiteral("Middle and more"));
        QString shortened = blocks->text("shortened");
        shortened.truncate(5);
        QCOMPARE(shortened, QStringLiteral("short"));
        QString alone = blocks->text("alone");
        QCOMPARE(first, QStringLiteral("first"));
        QCOMPARE(last, QStringLiteral("last"));
        // A write to a neighbour must not have moved or overwritten the terminator of first.
        QVERIFY(first.utf16()[first.size()] == 0);

        // The owner is destroyed before the writes: alone must still take an append and a prepend,
        // and first and last must still read their values.
        blocks.reset();
        alone.append(QStringLiteral(" at last"));
        alone.prepend(u'>');
        QCOMPARE(alone, QStringLiteral(">alone at last"));
        QCOMPARE(first, QStringLiteral("first"));
        QCOMPARE(last, QStringLiteral("last"));
    }

    // The objects of an answer are built on one thread and used and dropped
    // on another.
    void textsMadeOnOneThreadLiveOnAnother() {
        std::vector<QString> texts;
        // texts is captured by reference and filled only on the maker thread; wait() returning
        // true orders those writes before the reads below.
        QThread* maker = QThread::create([&texts] {
            TextBlocks blocks;
            for (int i = 0; i < 2000; ++i) {
                texts.push_back(blocks.text("text " + std::to_string(i)));
            }
        });
        maker->start();
        // The 30-second bound keeps a stuck thread from stalling the run; the thread object is
        // deleted only after it has finished.
        QVERIFY(maker->wait(30000));
        delete maker;
        for (int i = 0; i < 2000; ++i) {
            QCOMPARE(texts[std::size_t(i)], QStringLiteral("text ") + QString::number(i));
        }
        // Clearing here frees on the main thread every string made on the maker thread, after its
        // TextBlocks was destroyed there.
        texts.clear();
    }
};

QTEST_GUILESS_MAIN(TextBlocksTest)
#include "test_text_blocks.moc"
