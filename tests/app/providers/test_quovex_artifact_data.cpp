/*
 * Checks how QuovexArtifactData rows, built from the wire records of one item, its revision 3 and
 * one artifact, report ids, names and file types, and how _mediaItemFromArtifactData turns each
 * row into a MediaItem. Records holds the three protobuf messages with fixed values; a test
 * changes only the fields it looks at, then row() wraps them in one of four shapes: item,
 * revision, artifact or the load-more row. Data-driven cases pair a shape with the expected id,
 * qref, deprecation, date or metadata, covering the fallbacks from revision to item and the fixed
 * values of the load-more sentinel.
 */
#include <QtTest>

#include <initializer_list>
#include <utility>

#include "app/providers/quovex_artifact_data.h"
#include "quovex.pb.h"

using namespace quovex::app;
namespace sdk = quovex::sdk;

namespace {

// The qrefs nest: the revision adds ?r=3 to the item's, and the artifact adds &a=main.mp4 to the
// revision's.
const char* const kItemQref = "qref://demo/shots/sh010.image";
const char* const kRevisionQref = "qref://demo/shots/sh010.image?r=3";
const char* const kArtifactQref = "qref://demo/shots/sh010.image?r=3&a=main.mp4";
// The text ends in the single ellipsis character, not three dots.
const QString kLoadingMore = QStringLiteral("Loading more\u2026");

using Entries = std::initializer_list<std::pair<const char*, const char*>>;

template <typename Record>
void setMetadata(Record& record, Entries entries) {
    // Cleared first, so each call replaces the whole map rather than adding to it.
    record.clear_metadata();
    for (const auto& [key, value] : entries) {
        auto* entry = record.add_metadata();
        entry->set_key(key);
        entry->set_value(value);
    }
}

// Wire records of one item, its revision 3 and one artifact of it, as the
// service sends them; tests change what they look at.
struct Records {
    quovex::ItemResponse item;
    quovex::RevisionResponse revision;
    quovex::ArtifactResponse artifact;

    Records() {
        item.mutable_qref()->set_uri(kItemQref);
        item.set_name("sh010");
        item.set_item_name("Shot 10");
        item.set_kind("image");
        item.set_created_at("2024-01-02T03:04:05.000Z");
        item.set_author("Ada Lovelace");
        item.set_username("ada");
        // The item, revision and artifact each give "prompt" a value naming their own level, so a
        // test can tell whose metadata a media item took.
        setMetadata(item, {{"prompt", "from the item"}});

        revision.mutable_qref()->set_uri(kRevisionQref);
        revision.mutable_item_qref()->set_uri(kItemQref);
        revision.set_number(3);
        revision.add_tags("final");
        revision.add_tags("approved");
        revision.set_created_at("2024-05-01T13:45:07.250Z");
        setMetadata(revision, {{"prompt", "from the revision"}, {"seed", "42"}});

        artifact.mutable_qref()->set_uri(kArtifactQref);
        artifact.mutable_revision_qref()->set_uri(kRevisionQref);
        artifact.set_name("main.mp4");
        // The location ends in upper-case .MP4 while the name ends in .mp4; artifactRow expects
        // the file type "mp4".
        artifact.set_location("https://cdn.example/renders/final.MP4");
        setMetadata(artifact, {{"prompt", "from the artifact"}});
    }

    // "item", "revision", "artifact" or "more": the four shapes of a row.
    QuovexArtifactData row(const QString& shape, std::optional<int> next = {}) const {
        // Every shape starts from the item; the revision and artifact are added only as far as the
        // shape needs.
        sdk::Item object(item, nullptr);
        if (shape == u"more") {
            // The load-more row: the item with an empty revision and artifact, the load-more flag
            // set, and the optional next index.
            return QuovexArtifactData(std::move(object), {}, {}, true, next);
        }
        if (shape == u"item") {
            return QuovexArtifactData(std::move(object));
        }
        sdk::Revision rev(revision, nullptr);
        if (shape == u"revision") {
            return QuovexArtifactData(std::move(object), std::move(rev));
        }
        return QuovexArtifactData(std::move(object), std::move(rev),
                                  sdk::Artifact(artifact, nullptr));
    }
};

}  // namespace

class QuovexArtifactDataTest : public QObject {
    Q_OBJECT

  private slots:
    void rowIdsAndReferences_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<std::optional<int>>("next");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("qref");
        QTest::addColumn<std::optional<QString>>("revisionQref");

        const QString item = kItemQref;
        const std::optional<QString> none;
        QTest::newRow("artifact row: the artifact's own qref")
            << "artifact" << std::optional<int>() << QString(kArtifactQref)
            << QString(kArtifactQref) << std::optional<QString>(kRevisionQref);
        // Built from the item's qref, not the revision's own.
        QTest::newRow("revision row") << "revision" << std::optional<int>() << item + "?r=3" << item
                                      << std::optional<QString>(kRevisionQref);
        QTest::newRow("load-more row")
            << "more" << std::optional<int>(8) << item + "?more=8" << item << none;
        QTest::newRow("load-more row without index")
            << "more" << std::optional<int>() << item + "?more=0" << item << none;
        QTest::newRow("item row") << "item" << std::optional<int>() << item << item << none;
    }
    void rowIdsAndReferences() {
        QFETCH(QString, shape);
        QFETCH(std::optional<int>, next);
        QFETCH(QString, id);
        QFETCH(QString, qref);
        QFETCH(std::optional<QString>, revisionQref);

        // The temporary Records is destroyed at the end of this line, so the row must hold
        // everything it reports.
        const QuovexArtifactData row = Records().row(shape, next);
        QCOMPARE(row.id(), id);
        // The row and the media item made from it must agree on the id.
        const MediaItem media = _mediaItemFromArtifactData(row);
        QCOMPARE(media.id(), id);
        QCOMPARE(media.qref(), std::optional<QString>(qref));
        QCOMPARE(media.revisionQref(), revisionQref);
    }

    void deprecationOfAnyLevel_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("artifact");
        QTest::addColumn<bool>("revision");
        QTest::addColumn<bool>("item");
        QTest::addColumn<bool>("deprecated");

        // A media item is deprecated when any level the row includes is deprecated.
        QTest::newRow("all live") << "artifact" << false << false << false << false;
        QTest::newRow("deprecated artifact under live revision and item")
            << "artifact" << true << false << false << true;
        QTest::newRow("live artifact under deprecated revision")
            << "artifact" << false << true << false << true;
        QTest::newRow("live artifact and revision of deprecated item")
            << "artifact" << false << false << true << true;
        QTest::newRow("revision row of deprecated revision")
            << "revision" << false << true << false << true;
        QTest::newRow("item row of deprecated item") << "item" << false << false << true << true;
        // The load-more row is never deprecated, even when its item is.
        QTest::newRow("load-more row is never deprecated")
            << "more" << false << false << true << false;
    }
    void deprecationOfAnyLevel() {
        QFETCH(QString, shape);
        QFETCH(bool, artifact);
        QFETCH(bool, revision);
        QFETCH(bool, item);
        QFETCH(bool, deprecated);

        Records records;
        records.artifact.set_deprecated(artifact);
        records.revision.set_deprecated(revision);
        records.item.set_deprecated(item);
        QCOMPARE(_mediaItemFromArtifactData(records.row(shape)).deprecated(), deprecated);
    }

    void dateFromRevisionElseItem_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("revisionTime");
        QTest::addColumn<QString>("itemTime");
        QTest::addColumn<std::optional<DateTime>>("date");  // none: the moment of conversion

        const std::optional<DateTime> now;
        // A trailing Z gives a UTC time that keeps its 250 ms.
        QTest::newRow("revision's time")
            << "artifact"
            << "2024-05-01T13:45:07.250Z"
            << "2024-01-02T03:04:05Z" << std::optional(DateTime::utc(2024, 5, 1, 13, 45, 7, 250));
        // Without a zone the time is local; the fraction 250001 traces to 250 ms and 1 µs.
        QTest::newRow("local time keeps its flag")
            << "revision"
            << "2024-05-01T13:45:07.250001"
            << "" << std::optional(DateTime::local(2024, 5, 1, 13, 45, 7, 250, 1));
        // An empty revision time falls back to the item's.
        QTest::newRow("revision without time falls back to the item's")
            << "revision"
            << ""
            << "2024-01-02T03:04:05Z" << std::optional(DateTime::utc(2024, 1, 2, 3, 4, 5));
        QTest::newRow("item row uses the item's")
            << "item"
            << "2024-05-01T13:45:07Z"
            << "2024-01-02T03:04:05Z" << std::optional(DateTime::utc(2024, 1, 2, 3, 4, 5));
        // With no time at either level the date is the moment of conversion.
        QTest::newRow("item without time and revision") << "item"
                                                        << ""
                                                        << "" << now;
        // An unparsable revision time gives the moment of conversion, even though the item's time
        // here is valid.
        QTest::newRow("unparsable revision time") << "revision"
                                                  << "yesterday"
                                                  << "2024-01-02T03:04:05Z" << now;
        QTest::newRow("unparsable item time") << "item"
                                              << ""
                                              << "2024-13-45" << now;
    }
    void dateFromRevisionElseItem() {
        QFETCH(QString, shape);
        QFETCH(QString, revisionTime);
        QFETCH(QString, itemTime);
        QFETCH(std::optional<DateTime>, date);

        Records records;
        records.revision.set_created_at(revisionTime.toStdString());
        records.item.set_created_at(itemTime.toStdString());
        const QuovexArtifactData row = records.row(shape);

        // The two readings bracket the conversion, so a fallback date must lie between them.
        const DateTime before = DateTime::now();
        const DateTime converted = _mediaItemFromArtifactData(row).date();
        const DateTime after = DateTime::now();
        if (date) {
            QCOMPARE(converted, *date);
        } else {
            // The fallback moment is local time, not UTC.
            QVERIFY(!converted.isUtc());
            QVERIFY(!converted.isBefore(before));
            QVERIFY(!converted.isAfter(after));
        }
    }

    void artifactRow() {
        Records records;
        // Made explicit so the artifact row is checked with every level live.
        records.item.set_deprecated(false);
        const QuovexArtifactData row = records.row("artifact");
        QCOMPARE(row.itemName(), "Shot 10");
        QCOMPARE(row.displayName(), "main.mp4");
        QCOMPARE(row.location(), "https://cdn.example/renders/final.MP4");
        QCOMPARE(row.fileType(), "mp4");
        QCOMPARE(row.revisionNumber(), 3);

        const MediaItem media = _mediaItemFromArtifactData(row);
        QCOMPARE(media.name(), "Shot 10");
        QCOMPARE(media.artifactName(), "main.mp4");
        QCOMPARE(media.type(), "mp4");
        QVERIFY(media.isVideo());
        QCOMPARE(media.kind(), "image");
        // Revision number 3 is shown as "v3".
        QCOMPARE(media.revision(), "v3");
        QCOMPARE(media.tags(), QStringList({"final", "approved"}));
        // The user name, not the author's display name.
        QCOMPARE(media.author(), "ada");
        // The tile colour is keyed on the artifact qref with the flag false; the load-more row
        // passes true.
        QCOMPARE(media.thumbColor(), tileColorForId(QString(kArtifactQref), false));
        QCOMPARE(media.thumbnailPath(), std::optional<QString>(row.location()));
        QVERIFY(media.hasHttpThumbnail());
        QCOMPARE(media.location(), std::optional<QString>(row.location()));
        QVERIFY(media.metadata().has_value());
        QVERIFY(!media.isLoadMoreSentinel());
    }

    void rowsWithoutArtifact_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("revision");
        QTest::addColumn<QStringList>("tags");

        QTest::newRow("revision row") << "revision"
                                      << "v3" << QStringList({"final", "approved"});
        QTest::newRow("item row") << "item"
                                  << "" << QStringList();
    }
    void rowsWithoutArtifact() {
        QFETCH(QString, shape);
        QFETCH(QString, revision);
        QFETCH(QStringList, tags);

        const QuovexArtifactData row = Records().row(shape);
        // Without an artifact the location is empty, the file type is "item" and the display name
        // is the item's name.
        QCOMPARE(row.location(), "");
        QCOMPARE(row.fileType(), "item");
        QCOMPARE(row.displayName(), "Shot 10");

        const MediaItem media = _mediaItemFromArtifactData(row);
        QCOMPARE(media.type(), "item");
        // The location is an empty string, while the thumbnail path is absent.
        QCOMPARE(media.location(), std::optional<QString>(""));
        QCOMPARE(media.thumbnailPath(), std::nullopt);
        QVERIFY(media.isImage());
        QVERIFY(!media.hasLocalThumbnail());
        QCOMPARE(media.artifactName(), "Shot 10");
        QCOMPARE(media.revision(), revision);
        QCOMPARE(media.tags(), tags);
        // The tile colour is keyed on the row id, which differs between the two shapes.
        QCOMPARE(media.thumbColor(), tileColorForId(row.id(), false));
    }

    void loadMoreRowBecomesTheSentinel() {
        Records records;
        // The sentinel keeps the item's kind, "bundle", yet reports not deprecated although the
        // item is.
        records.item.set_kind("bundle");
        records.item.set_deprecated(true);
        const QuovexArtifactData row = records.row("more", 8);
        QCOMPARE(row.itemName(), kLoadingMore);
        QCOMPARE(row.displayName(), kLoadingMore);
        QVERIFY(row.metadata().isEmpty());
        QVERIFY(row.tags().isEmpty());
        QCOMPARE(row.revisionNumber(), 0);

        const MediaItem media = _mediaItemFromArtifactData(row);
        QCOMPARE(media.id(), QString(kItemQref) + "?more=8");
        QCOMPARE(media.name(), kLoadingMore);
        QCOMPARE(media.artifactName(), kLoadingMore);
        QCOMPARE(media.type(), "item");
        QCOMPARE(media.kind(), "bundle");
        QCOMPARE(media.revision(), "");
        QVERIFY(media.tags().isEmpty());
        QCOMPARE(media.author(), "");
        // The sentinel's date is fixed at the local epoch rather than any record's time.
        QCOMPARE(media.date(), DateTime::local(1970, 1, 1));
        QCOMPARE(media.thumbColor(), tileColorForId(media.id(), true));
        QCOMPARE(media.thumbnailPath(), std::nullopt);
        QCOMPARE(media.location(), std::nullopt);
        QCOMPARE(media.revisionQref(), std::nullopt);
        QVERIFY(!media.deprecated());
        QVERIFY(media.isLoadMoreSentinel());
        QVERIFY(media.metadata().has_value());
        // The sentinel's only metadata is this marker prompt; seed and model stay absent.
        QCOMPARE(media.metadata()->prompt(),
                 std::optional<QString>(QStringLiteral("__quovex_load_more__")));
        QCOMPARE(media.metadata()->seed(), std::nullopt);
        QCOMPARE(media.metadata()->model(), std::nullopt);
    }

    void metadataFromTheRevisionElseTheItem_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("emptyRevisionMap");
        QTest::addColumn<std::optional<QString>>("prompt");
        QTest::addColumn<std::optional<qint64>>("seed");

        const std::optional<QString> none;
        QTest::newRow("artifact row: the revision's, never the artifact's")
            << "artifact" << false << std::optional<QString>("from the revision")
            << std::optional<qint64>(42);
        QTest::newRow("revision row")
            << "revision" << false << std::optional<QString>("from the revision")
            << std::optional<qint64>(42);
        // An empty revision map is used rather than the item's, so prompt and seed are both
        // absent.
        QTest::newRow("an empty revision map still wins")
            << "revision" << true << none << std::optional<qint64>();
        QTest::newRow("item row: the item's")
            << "item" << false << std::optional<QString>("from the item")
            << std::optional<qint64>();
    }
    void metadataFromTheRevisionElseTheItem() {
        QFETCH(QString, shape);
        QFETCH(bool, emptyRevisionMap);
        QFETCH(std::optional<QString>, prompt);
        QFETCH(std::optional<qint64>, seed);

        Records records;
        if (emptyRevisionMap) {
            records.revision.clear_metadata();
        }
        const MediaItem media = _mediaItemFromArtifactData(records.row(shape));
        QVERIFY(media.metadata().has_value());
        QCOMPARE(media.metadata()->prompt(), prompt);
        QCOMPARE(media.metadata()->seed(), seed);
    }

    void metadataAliasesAndParsesOfTheRow() {
        Records records;
        // Alias keys stand in for the usual names, and number fields are given with spaces and
        // unusual forms.
        setMetadata(records.revision, {{"positive_prompt", "alias"},
                                       {"checkpoint", "sdxl"},
                                       {"lora", " a , ,b "},
                                       {"steps", " 0x1A "},
                                       {"cfg_scale", "7.5"},
                                       {"sampler_name", "euler"},
                                       {"width", "1024"},
                                       {"height", "768"},
                                       {"seed", "18446744073709551615"}});
        // Traced: " a , ,b " is split on commas, trimmed and stripped of empties to {"a","b"}; "
        // 0x1A " trimmed and read as hex is 26; width and height combine as "1024x768".
        const auto md = _mediaItemFromArtifactData(records.row("revision")).metadata();
        QVERIFY(md.has_value());
        QCOMPARE(md->prompt(), std::optional<QString>("alias"));
        QCOMPARE(md->model(), std::optional<QString>("sdxl"));
        QCOMPARE(md->loras(), std::optional<QStringList>({"a", "b"}));
        QCOMPARE(md->steps(), std::optional<qint64>(26));
        QCOMPARE(md->cfg(), std::optional<double>(7.5));
        QCOMPARE(md->sampler(), std::optional<QString>("euler"));
        QCOMPARE(md->resolution(), std::optional<QString>("1024x768"));
        // The seed given in this row is expected to yield no seed at all.
        QCOMPARE(md->seed(), std::nullopt);
    }

    void tagsAreTheRowsOwnCopy() {
        // Changed, then gone: the wire records the row was made from.
        auto records = std::make_unique<Records>();
        const QuovexArtifactData row = records->row("revision");
        records->revision.set_tags(0, "changed");
        records->revision.add_tags("added");
        records.reset();
        // The row still reports the tags as they were when it was built.
        QCOMPARE(row.tags(), QStringList({"final", "approved"}));
    }
};

// Runs the test class without a GUI application; the moc include below is needed for the Q_OBJECT
// class declared in this file.
QTEST_GUILESS_MAIN(QuovexArtifactDataTest)
#include "test_quovex_artifact_data.moc"
