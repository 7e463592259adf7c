/*
 * Tests the media tile record and the free functions around it. These are the text hash and the
 * tile colours derived from an id, the file type read from a location, the row ids for revision
 * and load-more rows, and the load-more sentinel tile. The JSON form is tested for its key order,
 * its defaults and its failures. sampleItem fills each field, and bareTileFields mirrors an
 * unexpanded tile; the read-back tests change that tile one field at a time. The JSON tests edit a
 * written object, through withMember or erase, and read it back with fromJson, which is expected
 * to throw JsonFormatError on bad input.
 */
#include <QtTest>

#include <vector>

#include "app/core/utils/text_hash.h"
#include "app/models/media_item.h"
#include "tests/app/models/json_member_edit.h"

using namespace quovex::app;
using quovex::app::json::Json;

namespace {

// Each field is set, including a thumbColor alpha of 0x80 and a date whose microsecond part is 5,
// so a round trip that lost alpha or sub-second precision would show.
MediaItem sampleItem() {
    return MediaItem(MediaItem::Fields{
        .id = "q://p/item/a1",
        .name = "Sunset",
        .artifactName = "sunset_final.mp4",
        .type = "mp4",
        .kind = "image",
        .revision = "v3",
        .tags = {"final", "approved"},
        .author = "ada",
        .date = DateTime::utc(2024, 5, 1, 13, 45, 7, 250, 5),
        .thumbColor = QColor::fromRgba(0x80B3A247),
        .thumbnailPath = "https://cdn.example/sunset.jpg",
        .qref = "q://p/item/a1",
        .location = "renders/sunset_final.mp4",
        .revisionQref = "q://p/item@3",
        .deprecated = true,
        .metadata =
            ItemMetadata(ItemMetadata::Fields{.prompt = "a sunset", .seed = 42, .cfg = 7.5}),
    });
}

// The tile of an item not yet expanded, as the listing makes it.
MediaItem::Fields bareTileFields() {
    // Fields of the bare tile: revision and tags empty, type 'item', thumbnailPath and
    // revisionQref absent. Location is present but empty, and metadata is present but default. The
    // variants in everyFieldReadsBack each change one of these.
    return MediaItem::Fields{
        .id = "qref://p/s/a.image",
        .name = "a",
        .artifactName = "a",
        .type = "item",
        .kind = "image",
        .revision = QString(),
        .tags = {},
        .author = "ann",
        .date = DateTime::utc(2024, 5, 1, 13, 45, 7),
        .thumbColor = QColor::fromRgba(0xFFB3A247),
        .thumbnailPath = std::nullopt,
        .qref = "qref://p/s/a.image",
        .location = QString(),
        .revisionQref = std::nullopt,
        .deprecated = false,
        .metadata = ItemMetadata(),
    };
}

// Whether every getter gives back what the record was made with.
void compareWithFields(const MediaItem& item, const MediaItem::Fields& fields) {
    QCOMPARE(item.id(), fields.id);
    QCOMPARE(item.name(), fields.name);
    QCOMPARE(item.artifactName(), fields.artifactName);
    QCOMPARE(item.type(), fields.type);
    QCOMPARE(item.kind(), fields.kind);
    QCOMPARE(item.revision(), fields.revision);
    QCOMPARE(item.tags(), fields.tags);
    QCOMPARE(item.author(), fields.author);
    QCOMPARE(item.date(), fields.date);
    QCOMPARE(item.thumbColor(), fields.thumbColor);
    QCOMPARE(item.thumbnailPath(), fields.thumbnailPath);
    QCOMPARE(item.qref(), fields.qref);
    QCOMPARE(item.location(), fields.location);
    QCOMPARE(item.revisionQref(), fields.revisionQref);
    QCOMPARE(item.deprecated(), fields.deprecated);
    // Metadata is compared first by presence and then by its JSON form, which is how ItemMetadata
    // values are compared throughout these tests.
    QCOMPARE(item.metadata().has_value(), fields.metadata.has_value());
    if (fields.metadata) {
        QCOMPARE(item.metadata()->toJson(), fields.metadata->toJson());
    }
}

// Keys are collected in the order items() yields them, which lets jsonWritesEveryKeyInOrder check
// the order toJson writes them in.
QStringList keysOf(const Json& object) {
    QStringList keys;
    for (const auto& [key, value] : object.items()) {
        keys.append(QString::fromStdString(key));
    }
    return keys;
}

}  // namespace

class MediaItemTest : public QObject {
    Q_OBJECT
  private slots:
    // The hash and the colours are fixed expected values, so a change to textHash or to the hue
    // mapping shows up here. For the same id, the load-more colour differs from the normal tile
    // colour.
    void textHashAndTileColours_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<quint32>("hash");
        QTest::addColumn<quint32>("color");
        QTest::addColumn<quint32>("loadMoreColor");
        QTest::newRow("abc") << "abc" << quint32(756227931) << quint32(0xFFB3A247)
                             << quint32(0xFF595747);
        // The hash of the empty text is 0, which becomes 1: hue 1, just past red.
        QTest::newRow("empty") << "" << quint32(1) << quint32(0xFFB34947) << quint32(0xFF594847);
    }
    void textHashAndTileColours() {
        QFETCH(QString, id);
        QFETCH(quint32, hash);
        QFETCH(quint32, color);
        QFETCH(quint32, loadMoreColor);
        QCOMPARE(textHash(id), hash);
        // The same id gives one colour with isLoadMore false and another with it true, and both
        // are derived from the hash checked above.
        QCOMPARE(tileColorForId(id, false).rgba(), color);
        QCOMPARE(tileColorForId(id, true).rgba(), loadMoreColor);
    }

    void textHashIsOverUtf16CodeUnits() {
        // A character outside the BMP is two code units, hashed one by one; over
        // code points these texts would hash to 37779487 and 424771372.
        QCOMPARE(textHash(QString::fromUtf8("🐈")), quint32(441159755));
        QCOMPARE(textHash(QString::fromUtf8("a🐈b")), quint32(834402457));
    }

    // mediaFileType lower-cases the text after the last dot of the whole location. A URL's query
    // after '?' or fragment after '#' is dropped first. With no dot, the whole location is
    // lower-cased, so 'Renders/Clip' gives 'renders/clip'. An empty location gives 'item' and a
    // trailing dot gives an empty type. In a plain path '?' is not cut, so 'renders/why?.webm'
    // still gives 'webm'.
    void fileTypesFromLocations_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("type");
        QTest::newRow("upper-case extension") << "renders/final.MP4"
                                              << "mp4";
        QTest::newRow("two extensions") << "archive.tar.gz"
                                        << "gz";
        QTest::newRow("no dot") << "Renders/Clip"
                                << "renders/clip";
        QTest::newRow("dot only in a directory") << "v1.2/clip"
                                                 << "2/clip";
        QTest::newRow("trailing dot") << "clip."
                                      << "";
        QTest::newRow("no location") << ""
                                     << "item";
        QTest::newRow("URL with a query") << "https://cdn.example/clip.mp4?t=1"
                                          << "mp4";
        QTest::newRow("URL with a fragment") << "https://cdn.example/render.PNG#top"
                                             << "png";
        QTest::newRow("question mark in a file name") << "renders/why?.webm"
                                                      << "webm";
    }
    void fileTypesFromLocations() {
        QFETCH(QString, location);
        QFETCH(QString, type);
        QCOMPARE(mediaFileType(location), type);
    }

    void gettersOfTypeAndThumbnail_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariant>("thumbnailPath");
        QTest::addColumn<bool>("isVideo");
        QTest::addColumn<bool>("httpThumbnail");
        QTest::addColumn<bool>("localThumbnail");
        QTest::newRow("mp4, web thumbnail")
            << "mp4" << QVariant("https://x/a.jpg") << true << true << false;
        QTest::newRow("mov, local thumbnail")
            << "mov" << QVariant("/tmp/a.jpg") << true << false << true;
        QTest::newRow("webm, no thumbnail") << "webm" << QVariant() << true << false << false;
        QTest::newRow("upper-case MP4 is not a video")
            << "MP4" << QVariant() << false << false << false;
        QTest::newRow("item row is an image") << "item" << QVariant() << false << false << false;
        QTest::newRow("capital HTTP is local")
            << "png" << QVariant("HTTP://x/a.jpg") << false << false << true;
    }
    void gettersOfTypeAndThumbnail() {
        QFETCH(QString, type);
        QFETCH(QVariant, thumbnailPath);
        QFETCH(bool, isVideo);
        QFETCH(bool, httpThumbnail);
        QFETCH(bool, localThumbnail);
        // Only type and thumbnailPath are set. An invalid QVariant in the data row becomes
        // std::nullopt, so one column can express an absent thumbnail.
        const MediaItem item(MediaItem::Fields{
            .type = type,
            .thumbnailPath =
                thumbnailPath.isValid() ? std::optional(thumbnailPath.toString()) : std::nullopt,
        });
        QCOMPARE(item.isVideo(), isVideo);
        QCOMPARE(item.isImage(), !isVideo);
        QCOMPARE(item.hasHttpThumbnail(), httpThumbnail);
        QCOMPARE(item.hasLocalThumbnail(), localThumbnail);
    }

    // Both ids append a query to the qref: '?r=' plus the revision number, or '?more=' plus the
    // given number. An absent number is written as 0.
    void rowIds() {
        const QString q = QStringLiteral("q://proj/space/item");
        QCOMPARE(revisionRowId(q, 3), q + "?r=3");
        QCOMPARE(loadMoreRowId(q, 8), q + "?more=8");
        QCOMPARE(loadMoreRowId(q, std::nullopt), q + "?more=0");
    }

    // The sentinel takes its id, kind and qref from the arguments. Its name, type and metadata
    // prompt are fixed, and its colour is the load-more colour of its own id. Neither sampleItem
    // nor a default record counts as a sentinel.
    void loadMoreSentinel() {
        const QString id = loadMoreRowId("q://p/item", 8);
        const MediaItem item = MediaItem::loadMoreSentinel(id, "bundle", "q://p/item");
        QCOMPARE(item.id(), id);
        QCOMPARE(item.name(), QString::fromUtf8("Loading more…"));
        QCOMPARE(item.artifactName(), item.name());
        QCOMPARE(item.type(), "item");
        QCOMPARE(item.kind(), "bundle");
        QCOMPARE(item.revision(), "");
        QVERIFY(item.tags().isEmpty());
        QCOMPARE(item.author(), "");
        QCOMPARE(item.date(), DateTime::local(1970, 1, 1));
        QCOMPARE(item.thumbColor(), tileColorForId(id, true));
        QCOMPARE(item.qref(), "q://p/item");
        QVERIFY(!item.thumbnailPath() && !item.location() && !item.revisionQref());
        QVERIFY(!item.deprecated());
        QVERIFY(item.metadata().has_value());
        QCOMPARE(item.metadata()->toJson(),
                 (ItemMetadata(ItemMetadata::Fields{.prompt = "__quovex_load_more__"}).toJson()));
        QVERIFY(item.isLoadMoreSentinel());
        QVERIFY(!sampleItem().isLoadMoreSentinel());
        QVERIFY(!MediaItem(MediaItem::Fields{}).isLoadMoreSentinel());
    }

    // This is a default record with only a date set. Absent optional fields are written as JSON
    // null rather than left out, and tags are written as an array even when empty. A local date is
    // written in ISO form with three millisecond digits and no zone suffix.
    void jsonWritesEveryKeyInOrder() {
        const Json object =
            MediaItem(MediaItem::Fields{.date = DateTime::local(2024, 1, 2)}).toJson();
        QCOMPARE(keysOf(object),
                 QStringList({"id", "name", "artifactName", "type", "kind", "revision", "tags",
                              "author", "date", "thumbColor", "thumbnailPath", "qref", "location",
                              "revisionQref", "deprecated", "metadata"}));
        for (const char* key : {"thumbnailPath", "qref", "location", "revisionQref", "metadata"}) {
            QVERIFY2(object.at(key).is_null(), key);
        }
        QCOMPARE(object.at("date").get<std::string>(), "2024-01-02T00:00:00.000");
        QCOMPARE(object.at("deprecated").get<bool>(), false);
        QVERIFY(object.at("tags").is_array());
    }

    // Tiles of items not yet expanded share most of what they hold; any
    // field that differs from such a tile's must still read back as given.
    void everyFieldReadsBack_data() {
        // The variant number selects the one change that the switch below makes to the bare tile;
        // 0 leaves the tile as it is.
        QTest::addColumn<int>("variant");
        QTest::newRow("tile of an item not yet expanded") << 0;
        QTest::newRow("id other than the qref") << 1;
        QTest::newRow("no qref") << 2;
        QTest::newRow("artifact name of its own") << 3;
        QTest::newRow("revision row") << 4;
        QTest::newRow("location absent") << 5;
        QTest::newRow("every field set") << 6;
    }
    void everyFieldReadsBack() {
        QFETCH(int, variant);
        MediaItem::Fields fields = bareTileFields();
        switch (variant) {
            case 1:
                fields.id = "qref://p/s/a.image?r=2";
                break;
            case 2:
                fields.qref = std::nullopt;
                break;
            case 3:
                fields.artifactName = "a_final.png";
                break;
            case 4:
                fields.revision = "v2";
                fields.tags = {"latest"};
                fields.revisionQref = "qref://p/s/a.image?r=2";
                break;
            case 5:
                fields.location = std::nullopt;
                break;
            case 6: {
                // Every field is copied from sampleItem through its getters, so this row covers a
                // tile that differs from the bare one in all fields at once.
                const MediaItem sample = sampleItem();
                fields = MediaItem::Fields{
                    .id = sample.id(),
                    .name = sample.name(),
                    .artifactName = sample.artifactName(),
                    .type = sample.type(),
                    .kind = sample.kind(),
                    .revision = sample.revision(),
                    .tags = sample.tags(),
                    .author = sample.author(),
                    .date = sample.date(),
                    .thumbColor = sample.thumbColor(),
                    .thumbnailPath = sample.thumbnailPath(),
                    .qref = sample.qref(),
                    .location = sample.location(),
                    .revisionQref = sample.revisionQref(),
                    .deprecated = sample.deprecated(),
                    .metadata = sample.metadata(),
                };
                break;
            }
            default:
                break;
        }
        // Made after a bare tile, so that anything shared with it would show.
        const MediaItem before(bareTileFields());
        // The new record is checked first and the earlier bare tile after it, so a new record
        // overwriting a shared value would fail the second check.
        compareWithFields(MediaItem(fields), fields);
        compareWithFields(before, bareTileFields());
    }

    // Tiles share one copy of equal type, kind and author: tiles that differ
    // in any of them, or whose texts would join to the same text, keep their
    // own, also after the shared copies are let go to make room.
    void typeKindAndAuthorStayTheTile() {
        struct Values {
            QString type;
            QString kind;
            QString author;
        };
        // Rows 6 to 8 would join to the same text without a separator. The two rows with a NUL
        // character also differ while giving the same text under a NUL-separated join. Row 5
        // repeats row 1 exactly, so it can share the same copy.
        std::vector<Values> values = {
            {"item", "image", "ann"},
            {"item", "image", "bob"},
            {"item", "video", "ann"},
            {"mp4", "image", "ann"},
            {"item", "image", "ann"},
            {"a", "", "b"},
            {"", "a", "b"},
            {"a", "b", ""},
            {QStringLiteral("a") + QChar(0), "b", "c"},
            {"a", QChar(0) + QStringLiteral("b"), "c"},
        };
        // These 600 rows have distinct authors and come after the first ten rows. The loop below
        // re-reads every tile, so values held before the shared copies are let go must still be
        // intact.
        for (int i = 0; i < 600; ++i) {
            values.push_back({"item", "image", QStringLiteral("author %1").arg(i)});
        }
        std::vector<MediaItem> tiles;
        for (const Values& v : values) {
            MediaItem::Fields fields = bareTileFields();
            fields.type = v.type;
            fields.kind = v.kind;
            fields.author = v.author;
            tiles.emplace_back(std::move(fields));
        }
        // Each tile is compared with the values it was built from, in order, covering the plain
        // case, the joined-text case and the NUL case alike.
        for (std::size_t i = 0; i < values.size(); ++i) {
            QCOMPARE(tiles[i].type(), values[i].type);
            QCOMPARE(tiles[i].kind(), values[i].kind);
            QCOMPARE(tiles[i].author(), values[i].author);
        }
    }

    // The date is round-tripped both as UTC and converted to local time, and its microsecond part
    // must survive either way.
    void jsonRoundTripKeepsEveryField_data() {
        QTest::addColumn<bool>("utc");
        QTest::newRow("utc date") << true;
        QTest::newRow("local date") << false;
    }
    void jsonRoundTripKeepsEveryField() {
        QFETCH(bool, utc);
        const MediaItem original = sampleItem();
        const DateTime date = utc ? original.date() : original.date().toLocal();
        // This record sets only id, date and thumbColor, so the date is checked through toJson and
        // fromJson apart from the other fields.
        const Json written = MediaItem(MediaItem::Fields{
                                           .id = original.id(),
                                           .date = date,
                                           .thumbColor = original.thumbColor(),
                                       })
                                 .toJson();
        const MediaItem plain = MediaItem::fromJson(written);
        QCOMPARE(plain.date(), date);
        // The microsecond part survives the round trip as 5, although the written form from the
        // test above shows only three millisecond digits.
        QCOMPARE(plain.date().microsecond(), 5);

        // The full round trip goes through dump and parse, so every value has to survive the JSON
        // text form, including the 0x80 alpha of thumbColor and deprecated set to true.
        const MediaItem back = MediaItem::fromJson(Json::parse(original.toJson().dump()));
        QCOMPARE(back.id(), original.id());
        QCOMPARE(back.name(), original.name());
        QCOMPARE(back.artifactName(), original.artifactName());
        QCOMPARE(back.type(), original.type());
        QCOMPARE(back.kind(), original.kind());
        QCOMPARE(back.revision(), original.revision());
        QCOMPARE(back.tags(), original.tags());
        QCOMPARE(back.author(), original.author());
        QCOMPARE(back.date(), original.date());
        QCOMPARE(back.thumbColor().rgba(), 0x80B3A247u);
        QCOMPARE(back.thumbnailPath(), original.thumbnailPath());
        QCOMPARE(back.qref(), original.qref());
        QCOMPARE(back.location(), original.location());
        QCOMPARE(back.revisionQref(), original.revisionQref());
        QCOMPARE(back.deprecated(), true);
        QVERIFY(back.metadata().has_value());
        QCOMPARE(back.metadata()->toJson(), original.metadata()->toJson());
    }

    // Erasing kind, deprecated, metadata and qref still lets the object be read. A missing kind
    // becomes 'unknown', deprecated becomes false, and metadata and qref become absent.
    void storedEntryDefaults() {
        Json object = sampleItem().toJson();
        object.erase("kind");
        object.erase("deprecated");
        object.erase("metadata");
        object.erase("qref");
        const MediaItem item = MediaItem::fromJson(object);
        QCOMPARE(item.kind(), "unknown");
        QVERIFY(!item.deprecated());
        QVERIFY(!item.metadata().has_value());
        QVERIFY(!item.qref().has_value());

        // A null kind or deprecated is read like a missing one.
        object["kind"] = nullptr;
        object["deprecated"] = nullptr;
        QCOMPARE(MediaItem::fromJson(object).kind(), "unknown");
        QVERIFY(!MediaItem::fromJson(object).deprecated());
    }

    // kind, deprecated, location and metadata are read as well when they are present, and a wrong
    // type in any of them fails. For thumbColor, both a text and a non-integral number fail, and a
    // bad seed inside metadata fails with the same error.
    void fromJsonFailsOnBadRequiredKeys_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");  // JSON text; empty removes the key
        QTest::newRow("id missing") << "id"
                                    << "";
        QTest::newRow("id null") << "id"
                                 << "null";
        QTest::newRow("name a number") << "name"
                                       << "1";
        QTest::newRow("artifactName missing") << "artifactName"
                                              << "";
        QTest::newRow("type missing") << "type"
                                      << "";
        QTest::newRow("revision missing") << "revision"
                                          << "";
        QTest::newRow("tags missing") << "tags"
                                      << "";
        QTest::newRow("tags with a number") << "tags"
                                            << "[\"a\", 2]";
        QTest::newRow("author missing") << "author"
                                        << "";
        QTest::newRow("date missing") << "date"
                                      << "";
        QTest::newRow("date not a date") << "date"
                                         << "\"last week\"";
        QTest::newRow("thumbColor missing") << "thumbColor"
                                            << "";
        QTest::newRow("thumbColor a text") << "thumbColor"
                                           << "\"0xFF000000\"";
        QTest::newRow("thumbColor a real") << "thumbColor"
                                           << "4278190080.5";
        QTest::newRow("kind a number") << "kind"
                                       << "3";
        QTest::newRow("deprecated a text") << "deprecated"
                                           << "\"yes\"";
        QTest::newRow("location a number") << "location"
                                           << "0";
        QTest::newRow("metadata a text") << "metadata"
                                         << "\"none\"";
        QTest::newRow("metadata with a bad seed") << "metadata"
                                                  << "{\"seed\": \"42\"}";
    }
    void fromJsonFailsOnBadRequiredKeys() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        // Each row edits a freshly written sampleItem object, so the one edited key is the only
        // thing that can make fromJson throw.
        QVERIFY_THROWS_EXCEPTION(
            json::JsonFormatError,
            MediaItem::fromJson(quovex::test::withMember(sampleItem().toJson(), key, value)));
    }

    // A JSON array and a plain number are rejected before any key is read, with the same
    // JsonFormatError as a bad key.
    void fromJsonRefusesNonObjects() {
        QVERIFY_THROWS_EXCEPTION(json::JsonFormatError, MediaItem::fromJson(Json::array()));
        QVERIFY_THROWS_EXCEPTION(json::JsonFormatError, MediaItem::fromJson(Json(3)));
    }
};

QTEST_GUILESS_MAIN(MediaItemTest)
#include "test_media_item.moc"
