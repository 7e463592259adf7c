/*
 * Checks how Playlist turns into JSON and back, and what copyWith keeps or changes. Each test
 * builds playlists with the helpers below, encodes them with toJson and decodes them with
 * fromJson. Most tests also dump the JSON to text and parse it again, so values must survive a
 * real text form. Tests for bad input take an encoded sample, change one member with withMember,
 * and expect JsonFormatError. The copy tests check which fields copyWith keeps, and that it stamps
 * updatedAt with the local current time when no time is given.
 */
#include <QtTest>

#include "app/models/playlist.h"
#include "tests/app/models/json_member_edit.h"

using namespace quovex::app;
using quovex::app::json::Json;

namespace {

// Builds a small image item whose id, name and artifact name all equal the given id, so item lists
// can be compared by id alone. The date is fixed and the thumb colour comes from tileColorForId on
// that id, so two calls with the same id give equal items.
MediaItem entry(const QString& id) {
    return MediaItem(MediaItem::Fields{
        .id = id,
        .name = id,
        .artifactName = id,
        .type = "png",
        .kind = "image",
        .date = DateTime::utc(2024, 1, 1),
        .thumbColor = tileColorForId(id, false),
    });
}

// Sets every playlist field so each key has a value. The two timestamps cover both forms the
// encoder writes: createdAt is local with milliseconds, and updatedAt is UTC with one microsecond.
// itemCount matches the two items.
Playlist sample() {
    return Playlist(Playlist::Fields{
        .id = "playlist_1714571107250",
        .name = "Favourites",
        .itemCount = 2,
        .color = QColor::fromRgba(0xFF6B4EFF),
        .description = "kept from the file",
        .createdAt = DateTime::local(2024, 5, 1, 13, 45, 7, 250),
        .updatedAt = DateTime::utc(2024, 5, 2, 8, 0, 0, 0, 1),
        .items = {entry("a"), entry("b")},
    });
}

// Reduces items to their ids in list order, so comparisons check order and content without
// comparing whole MediaItem objects.
QStringList idsOf(const QList<MediaItem>& items) {
    QStringList ids;
    for (const MediaItem& item : items) {
        ids.append(item.id());
    }
    return ids;
}

}  // namespace

class PlaylistTest : public QObject {
    Q_OBJECT
  private slots:
    void jsonWritesEveryKeyInOrder() {
        const Json object = sample().toJson();
        QStringList keys;
        // This check relies on items() walking the object in the order the keys were written, so a
        // reordered or missing key changes the list.
        for (const auto& [key, value] : object.items()) {
            keys.append(QString::fromStdString(key));
        }
        QCOMPARE(keys, QStringList({"id", "name", "itemCount", "color", "description", "createdAt",
                                    "updatedAt", "items"}));
        // A local time is written with no zone suffix and three fraction digits (.250). A UTC time
        // keeps its sub-millisecond part as six digits (.000001) and ends in Z.
        QCOMPARE(object.at("createdAt").get<std::string>(), "2024-05-01T13:45:07.250");
        QCOMPARE(object.at("updatedAt").get<std::string>(), "2024-05-02T08:00:00.000001Z");

        // Only id, name and colour are given. The optional fields must still appear as JSON null
        // rather than be left out, and the empty item list must appear as an empty array.
        const Json bare =
            Playlist(Playlist::Fields{.id = "p", .name = "n", .color = Qt::red}).toJson();
        QVERIFY(bare.at("description").is_null());
        QVERIFY(bare.at("createdAt").is_null());
        QVERIFY(bare.at("updatedAt").is_null());
        QCOMPARE(bare.at("items"), Json::array());
    }

    void colourIsWrittenAsArgbIntegerAndReadBack() {
        const Json object = sample().toJson();
        // The colour is written as one integer that packs alpha, red, green and blue in that
        // order. The text search confirms the dump holds the decimal 4285222655, which is
        // 0xFF6B4EFF, and not a quoted string or a float.
        QVERIFY(object.at("color").is_number_integer());
        QCOMPARE(object.at("color").get<std::uint64_t>(), 0xFF6B4EFFull);
        QVERIFY(object.dump().find("\"color\":4285222655") != std::string::npos);

        // After a dump and parse, the decoded colour must give back the same four channels and
        // report an RGB spec.
        const QColor color = Playlist::fromJson(Json::parse(object.dump())).color();
        QCOMPARE(color.alpha(), 0xFF);
        QCOMPARE(color.red(), 0x6B);
        QCOMPARE(color.green(), 0x4E);
        QCOMPARE(color.blue(), 0xFF);
        QCOMPARE(color.spec(), QColor::Rgb);
    }

    void jsonRoundTrip() {
        const Playlist original = sample();
        // Only what survives the text form is compared. The DateTime checks require the local and
        // the UTC timestamps to come back equal, precision included.
        const Playlist back = Playlist::fromJson(Json::parse(original.toJson().dump()));
        QCOMPARE(back.id(), original.id());
        QCOMPARE(back.name(), original.name());
        QCOMPARE(back.itemCount(), 2);
        QCOMPARE(back.description(), original.description());
        QCOMPARE(back.createdAt(), original.createdAt());
        QCOMPARE(back.updatedAt(), original.updatedAt());
        QCOMPARE(idsOf(back.items()), QStringList({"a", "b"}));
    }

    // Each row re-encodes a three-item playlist with its count member replaced. When the count is
    // missing or null, decoding falls back to the number of items read (3). A stored number wins
    // even when it disagrees with the items (7).
    void itemCountDefaultsToTheItemsRead_data() {
        QTest::addColumn<QString>("itemCount");  // JSON text; empty removes the key
        QTest::addColumn<int>("expected");
        QTest::newRow("absent") << "" << 3;
        QTest::newRow("null") << "null" << 3;
        QTest::newRow("stored value is kept") << "7" << 7;
    }
    void itemCountDefaultsToTheItemsRead() {
        QFETCH(QString, itemCount);
        QFETCH(int, expected);
        Json object = Playlist(Playlist::Fields{.id = "p",
                                                .name = "n",
                                                .color = Qt::blue,
                                                .items = {entry("1"), entry("2"), entry("3")}})
                          .toJson();
        QCOMPARE(Playlist::fromJson(quovex::test::withMember(object, "itemCount", itemCount))
                     .itemCount(),
                 expected);
    }

    void absentItemsAndTimesReadAsNone() {
        const Playlist playlist = Playlist::fromJson(Json::parse(
            R"({"id": "p", "name": "n", "color": 4278190080, "items": null, "createdAt": null})"));
        QVERIFY(playlist.items().isEmpty());
        QCOMPARE(playlist.itemCount(), 0);
        QVERIFY(!playlist.createdAt() && !playlist.updatedAt() && !playlist.description());
    }

    // Each row corrupts one member of the full sample. The itemCount rows test the 32-bit int
    // bounds: 1099511627776 is 2^40, far above the top, and -2147483649 is one below the lowest
    // int, so the decoder must reject them. A single bad item, whether it lacks fields or is not
    // an object, fails the whole playlist.
    void fromJsonFailsOnBadKeys_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");  // JSON text; empty removes the key
        QTest::newRow("id missing") << "id"
                                    << "";
        QTest::newRow("name a number") << "name"
                                       << "5";
        QTest::newRow("color missing") << "color"
                                       << "";
        QTest::newRow("color a text") << "color"
                                      << "\"#6B4EFF\"";
        QTest::newRow("itemCount a text") << "itemCount"
                                          << "\"3\"";
        QTest::newRow("itemCount past 32 bits") << "itemCount"
                                                << "1099511627776";
        QTest::newRow("itemCount below 32 bits") << "itemCount"
                                                 << "-2147483649";
        QTest::newRow("createdAt not a time") << "createdAt"
                                              << "\"soon\"";
        QTest::newRow("updatedAt a number") << "updatedAt"
                                            << "0";
        QTest::newRow("items an object") << "items"
                                         << "{}";
        QTest::newRow("an item that does not decode") << "items"
                                                      << "[{\"id\": \"x\"}]";
        QTest::newRow("an item that is not an object") << "items"
                                                       << "[1]";
    }
    void fromJsonFailsOnBadKeys() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QVERIFY_THROWS_EXCEPTION(json::JsonFormatError, Playlist::fromJson(quovex::test::withMember(
                                                            sample().toJson(), key, value)));
    }

    void copyWithChangesOnlyWhatIsGiven() {
        const Playlist original = sample();
        const DateTime later = DateTime::local(2025, 1, 1);
        // Only name and updatedAt are given, so every other field, including the item list, must
        // equal the original's.
        const Playlist renamed = original.copyWith({.name = "Best", .updatedAt = later});
        QCOMPARE(renamed.name(), "Best");
        QCOMPARE(renamed.itemCount(), original.itemCount());
        QCOMPARE(renamed.color(), original.color());
        QCOMPARE(idsOf(renamed.items()), idsOf(original.items()));
        QCOMPARE(renamed.updatedAt(), later);

        // Count, colour and items are given together with the time. The untouched fields (id,
        // description, createdAt, name) must still match the original.
        const Playlist edited = original.copyWith({.itemCount = 1,
                                                   .color = QColor(Qt::green),
                                                   .items = QList<MediaItem>{entry("z")},
                                                   .updatedAt = later});
        QCOMPARE(edited.id(), original.id());
        QCOMPARE(edited.description(), original.description());
        QCOMPARE(edited.createdAt(), original.createdAt());
        QCOMPARE(edited.name(), original.name());
        QCOMPARE(edited.itemCount(), 1);
        QCOMPARE(edited.color(), QColor(Qt::green));
        QCOMPARE(idsOf(edited.items()), QStringList({"z"}));
    }

    void copyWithoutTimeStampsNow() {
        const DateTime before = DateTime::now();
        // With no updatedAt given, the copy must still get one. It may not be earlier than the
        // clock reading taken just before; an equal time passes, since !isBefore accepts it. It
        // must also be local time, not UTC.
        const Playlist copy = sample().copyWith({});
        QVERIFY(copy.updatedAt().has_value());
        QVERIFY(!copy.updatedAt()->isBefore(before));
        QVERIFY(!copy.updatedAt()->isUtc());
    }
};

QTEST_GUILESS_MAIN(PlaylistTest)
#include "test_playlist.moc"
