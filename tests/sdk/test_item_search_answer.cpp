/*
 * Tests readItemSearchAnswer, which reads a GetItemsResponse in wire form out of a gRPC
 * ByteBuffer. It calls the handler's expect with the record count, passes each record to take, and
 * returns paging through an optional. The helpers build wire bytes from text form or raw hex and
 * cut them into slices. read collects what the handler receives into a Reading, which the
 * data-driven test compares with protobuf's own parse of the same bytes. Further tests cover where
 * reading stops on a fault, a missing buffer, and the buffer being consumed.
 */
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/slice.h>
#include <QtTest>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "quovex.pb.h"
#include "sdk/src/item_search_answer.h"
#include "tests/support/wire_text.h"

using quovex::sdk::detail::ItemRecordHandler;
using quovex::sdk::detail::readItemSearchAnswer;
using quovex::test::fromText;

namespace {

// Text form is parsed into a response and serialized. Concatenating the output of several calls
// gives one valid answer in which repeated items append and a repeated pagination merges, as
// protobuf does when parsing concatenated messages.
QByteArray bytesOf(const QString& text) {
    return QByteArray::fromStdString(fromText<quovex::GetItemsResponse>(text).SerializeAsString());
}

// Raw bytes are for cases text form cannot express, such as malformed or unknown fields.
QByteArray hex(const char* digits) {
    return QByteArray::fromHex(digits);
}

// `count` start-group tags of unknown field 5, then as many end-group tags.
QByteArray nestedGroups(int count) {
    // All opening tags come before all closing tags, so the nesting depth equals count; for
    // example, 3 gives three opens followed by three closes.
    return hex("2b").repeated(count) + hex("2c").repeated(count);
}

// The answer as gRPC could hand it over: cut into slices of `sliceSize`
// bytes (0: one slice), so records and varints straddle slice ends.
grpc::ByteBuffer bufferOf(const QByteArray& bytes, int sliceSize) {
    std::vector<grpc::Slice> slices;
    // A sliceSize of 0 or less gives one slice holding everything. For example, 10 bytes with
    // sliceSize 3 give slices of 3, 3, 3 and 1 bytes.
    const qsizetype step = sliceSize > 0 ? sliceSize : std::max<qsizetype>(bytes.size(), 1);
    for (qsizetype at = 0; at < bytes.size(); at += step) {
        const QByteArray part = bytes.mid(at, step);
        // This Slice constructor copies the bytes, so each slice outlives the temporary part.
        slices.emplace_back(part.constData(), std::size_t(part.size()));
    }
    // An empty answer still gets one empty slice. The reader therefore sees a present buffer of
    // zero bytes, not the default-constructed buffer that missingAnswerFails expects to be
    // refused.
    if (slices.empty()) {
        slices.emplace_back();
    }
    return grpc::ByteBuffer(slices.data(), slices.size());
}

// Has the same shape as the reader's output, so seen can be compared with a whole decode through
// DebugString.
struct Reading {
    bool decoded = false;
    quovex::GetItemsResponse seen;  // the records and paging as handed over
    // Holds every count passed to expect, in call order; a valid answer must produce exactly one.
    std::vector<std::size_t> expected;
    // Counts records taken while expect had not yet been called; the reader must keep this at 0.
    int takenBeforeExpect = 0;
};

Reading read(const QByteArray& bytes, int sliceSize) {
    Reading reading;
    // The lambdas capture reading by reference, which is sound because the handler is used only
    // within this call.
    const ItemRecordHandler handler{
        .expect = [&reading](std::size_t count) { reading.expected.push_back(count); },
        .take =
            [&reading](const quovex::ItemResponse& record) {
                reading.takenBeforeExpect += reading.expected.empty() ? 1 : 0;
                *reading.seen.add_items() = record;
            },
    };
    grpc::ByteBuffer answer = bufferOf(bytes, sliceSize);
    std::optional<quovex::PaginationResponse> pagination;
    // pagination is set only when the answer carries paging. Copying it into seen lets
    // has_pagination be compared with the whole parse.
    reading.decoded = readItemSearchAnswer(answer, handler, pagination);
    if (pagination) {
        *reading.seen.mutable_pagination() = *pagination;
    }
    return reading;
}

}  // namespace

class ItemSearchAnswerTest : public QObject {
    Q_OBJECT

  private slots:
    // The reader must accept and refuse exactly what protobuf's decoding of
    // the whole answer does, and hand over the same records, however the
    // bytes are cut into slices.
    void readerAgreesWithWholeDecode_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("sliceSize");
        // The first record sets every field and repeats a metadata key, so both entries must
        // survive; the second record sets only a name.
        const QByteArray twoItems = bytesOf(
            "items { qref { uri: 'qref://p/s/a.image' } name: 'a.image' item_name: 'a' "
            "kind: 'image' created_at: '2024-05-01T10:00:00Z' modified_at: 'm' author: 'x@y' "
            "metadata { key: 'k' value: 'v' } metadata { key: 'k' value: 'w' } "
            "deprecated: true username: 'x' } "
            "items { name: 'b' } pagination { next_cursor: 'c' total_count: 2 }");
        QByteArray many;
        // Padding grows by 7 characters per record, so records differ in length; for example,
        // record 39 carries 273 x's, more than one 64-byte slice. The é makes each name multi-byte
        // UTF-8, which can be split across slices.
        for (int i = 0; i < 40; ++i) {
            many += bytesOf(QString("items { qref { uri: 'qref://p/i%1.image' } name: 'é%1' "
                                    "metadata { key: 'prompt' value: '%2' } }")
                                .arg(i)
                                .arg(QString(i * 7, u'x')));
        }
        const struct {
            const char* name;
            QByteArray bytes;
        } answers[] = {
            {"every field, two items, paging", twoItems},
            {"forty items, records straddling slices", many},
            {"empty answer", QByteArray()},
            {"empty paging", bytesOf("pagination { }")},
            {"paging twice, merged",
             bytesOf("pagination { next_cursor: 'c' }") + bytesOf("pagination { total_count: 7 }")},
            {"paging between items", bytesOf("items { name: 'a' }") +
                                         bytesOf("pagination { has_more: true }") +
                                         bytesOf("items { name: 'b' }")},
            {"unknown fields of every wire type", hex("1805") + twoItems +
                                                      hex("21"
                                                          "0102030405060708") +
                                                      hex("2d"
                                                          "01020304") +
                                                      hex("32"
                                                          "03"
                                                          "616263") +
                                                      hex("3b"
                                                          "0801"
                                                          "3c")},
            {"unknown field inside a record", hex("0a05"
                                                  "5a03616263")},
            {"items field as a number, skipped", hex("0805") + twoItems},
            {"paging field as a number, skipped", twoItems + hex("1007")},
            {"unknown groups nested 50 deep", nestedGroups(50) + twoItems},
            {"unknown groups nested 5000 deep", nestedGroups(5000) + twoItems},
            {"garbage", hex("ff7f")},
            {"items, then garbage", twoItems + hex("ff7f")},
            {"field number 0", twoItems + hex("0200")},
            {"stray end of group", twoItems + hex("0c")},
            {"end of group inside a record", hex("0a02"
                                                 "0c00")},
            {"group left open", hex("2b") + twoItems},
            {"cut short", twoItems.left(twoItems.size() - 3)},
            {"cut inside a length", hex("0a")},
            {"record longer than the answer", hex("0aff7f") + twoItems},
            {"record of 2 GiB announced", hex("0affffffff07") + twoItems},
            {"length varint too long", hex("0affffffffffffffffffff01")},
            {"bad UTF-8 in a name", hex("0a04"
                                        "1202c328")},
            {"bad UTF-8 in a metadata value", hex("0a08"
                                                  "4206"
                                                  "0a016b"
                                                  "1201ff")},
            {"bad UTF-8 in a qref", hex("0a05"
                                        "0a03"
                                        "0a01c0")},
            {"bad UTF-8 in the cursor", twoItems + hex("1203"
                                                       "0a01ff")},
            {"unknown field with bad UTF-8, kept as bytes", hex("5a02c328") + twoItems},
        };
        for (const auto& answer : answers) {
            // Slice size 0 reads everything at once, and 1 puts every byte in its own slice. Each
            // answer is run at all four sizes.
            for (const int sliceSize : {0, 1, 3, 64}) {
                QTest::addRow("%s, slices of %d", answer.name, sliceSize)
                    << answer.bytes << sliceSize;
            }
        }
    }

    void readerAgreesWithWholeDecode() {
        QFETCH(QByteArray, answer);
        QFETCH(int, sliceSize);
        quovex::GetItemsResponse whole;
        // The whole parse is the reference: whatever it refuses, the reader must refuse too,
        // whatever the slice size.
        const bool valid = whole.ParseFromString(answer.toStdString());

        Reading reading = read(answer, sliceSize);
        QCOMPARE(reading.decoded, valid);
        if (!valid) {
            return;
        }
        // expect must be called once, before any record, with the same count the whole parse
        // finds.
        QCOMPARE(reading.takenBeforeExpect, 0);
        QCOMPARE(reading.expected, std::vector<std::size_t>{std::size_t(whole.items_size())});
        // What a record does not know is of no use to anyone.
        whole.DiscardUnknownFields();
        reading.seen.DiscardUnknownFields();
        // Presence is checked on its own because the empty paging case has pagination present with
        // no fields set.
        QCOMPARE(reading.seen.has_pagination(), whole.has_pagination());
        QCOMPARE(reading.seen.DebugString(), whole.DebugString());
    }

    // A fault found early, in the answer's outline, fails before any record
    // is handed over; one inside a record only after the records before it.
    void faultsStopTheReading_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("taken");
        const QByteArray item = bytesOf("items { name: 'a' }");
        // The garbage is found before any take, so no records are handed over even though two
        // valid ones precede it.
        QTest::newRow("garbage after two records") << item + item + hex("ff7f") << 0;
        // This fault lies inside the third record, so the two records before it have already been
        // handed over when reading fails.
        QTest::newRow("bad UTF-8 in the third record") << item + item +
                                                              hex("0a04"
                                                                  "1202c328")
                                                       << 2;
    }

    void faultsStopTheReading() {
        QFETCH(QByteArray, answer);
        QFETCH(int, taken);
        // A slice size of 1 is used so that every fault also straddles slice ends.
        const Reading reading = read(answer, 1);
        QVERIFY(!reading.decoded);
        QCOMPARE(reading.seen.items_size(), taken);
    }

    void missingAnswerFails() {
        // A default-constructed buffer holds no answer at all, and the reader must return false.
        grpc::ByteBuffer answer;
        std::optional<quovex::PaginationResponse> pagination;
        const ItemRecordHandler handler{.expect = [](std::size_t) {},
                                        .take = [](const quovex::ItemResponse&) {}};
        QVERIFY(!readItemSearchAnswer(answer, handler, pagination));
    }

    // The reader takes the bytes: the buffer is empty afterwards.
    void answerIsEmptiedAfterReading() {
        grpc::ByteBuffer answer = bufferOf(bytesOf("items { name: 'a' }"), 1);
        std::optional<quovex::PaginationResponse> pagination;
        const ItemRecordHandler handler{.expect = [](std::size_t) {},
                                        .take = [](const quovex::ItemResponse&) {}};
        QVERIFY(readItemSearchAnswer(answer, handler, pagination));
        // An invalid buffer shows the reader took its slices. pagination stays empty because this
        // answer carries none.
        QVERIFY(!answer.Valid());
        QVERIFY(!pagination);
    }
};

QTEST_GUILESS_MAIN(ItemSearchAnswerTest)
#include "test_item_search_answer.moc"
