/*
 * Tests that each kind of service object copies its wire record on construction: fields, absent
 * values, metadata order, qref checks and text forms. copy picks the object type from a kind name,
 * so data-driven tests run one row per kind through the same checks. copiedAs reads back only what
 * all kinds share into Copied. goodRecord supplies records whose qrefs pass, and rows extend them
 * by appending text-format fields.
 */
#include <QtTest>

#include <memory>
#include <string>
#include <type_traits>

#include "quovex/quovex_client.h"
#include "tests/sdk/qref/validation_outcome.h"
#include "tests/support/wire_text.h"

using quovex::sdk::Artifact;
using quovex::sdk::Edge;
using quovex::sdk::Item;
using quovex::sdk::MetadataMap;
using quovex::sdk::PagedList;
using quovex::sdk::Project;
using quovex::sdk::QrefValidationError;
using quovex::sdk::QuovexClient;
using quovex::sdk::QuovexError;
using quovex::sdk::Revision;
using quovex::sdk::Space;
using quovex::sdk::testing::kFormat;
using quovex::sdk::testing::kTraversal;
using quovex::sdk::testing::rejection;
using quovex::test::fromText;

namespace {

// What every kind of service object shares, read off one copied record.
struct Copied {
    // Holds nullopt when the record's created_at is empty, as emptyTimeBecomesAbsent checks for
    // every kind.
    std::optional<QString> createdAt;
    // Left empty for Project, whose metadata copiedAs never reads.
    MetadataMap metadata;
    // The object's toString() form, compared in textForms.
    QString text;
};

// Constructing the object is what validates its qrefs, so a bad record throws here before anything
// is read. The if constexpr branch is discarded for Project, so metadata() is only called on the
// other kinds.
template <typename Object, typename Record>
Copied copiedAs(const QString& recordText, const std::shared_ptr<QuovexClient>& client) {
    const Object object(fromText<Record>(recordText), client);
    Copied copied{object.createdAt(), {}, object.toString()};
    if constexpr (!std::is_same_v<Object, Project>) {
        copied.metadata = object.metadata();
    }
    return copied;
}

// Copies the record text as the object of that kind; throws what it throws.
Copied copy(const QString& kind, const QString& recordText,
            const std::shared_ptr<QuovexClient>& client) {
    if (kind == "Project") {
        return copiedAs<Project, quovex::ProjectResponse>(recordText, client);
    }
    if (kind == "Space") {
        return copiedAs<Space, quovex::SpaceResponse>(recordText, client);
    }
    if (kind == "Item") {
        return copiedAs<Item, quovex::ItemResponse>(recordText, client);
    }
    if (kind == "Revision") {
        return copiedAs<Revision, quovex::RevisionResponse>(recordText, client);
    }
    if (kind == "Artifact") {
        return copiedAs<Artifact, quovex::ArtifactResponse>(recordText, client);
    }
    if (kind == "Edge") {
        return copiedAs<Edge, quovex::Edge>(recordText, client);
    }
    // qFatal aborts the run on an unknown kind, so a mistyped data row cannot pass silently;
    // nothing is returned after it.
    qFatal("unknown kind %s", qPrintable(kind));
}

// Records of each kind whose qrefs are all good, to build rows on.
QString goodRecord(const QString& kind) {
    // Each text ends with a space so rows can append further fields directly.
    if (kind == "Item") {
        return "qref { uri: 'qref://demo/shots/sh010.image' } ";
    }
    if (kind == "Revision") {
        return "qref { uri: 'qref://demo/sh010.image?r=2' } "
               "item_qref { uri: 'qref://demo/sh010.image' } ";
    }
    if (kind == "Artifact") {
        return "qref { uri: 'qref://demo/sh010.image?r=2&a=main.png' } "
               "revision_qref { uri: 'qref://demo/sh010.image?r=2' } ";
    }
    if (kind == "Edge") {
        return "source_qref { uri: 'qref://demo/a.image?r=1' } "
               "target_qref { uri: 'qref://demo/b.image?r=4' } ";
    }
    // Project and Space records carry no qref, so they need no base text.
    return "";
}

// kAllKinds drives tests that apply to all six kinds; kKindsWithMetadata leaves out Project, which
// has no metadata to read.
const QStringList kAllKinds = {"Project", "Space", "Item", "Revision", "Artifact", "Edge"};
const QStringList kKindsWithMetadata = {"Space", "Item", "Revision", "Artifact", "Edge"};

// Writes one map entry per pair in the given order, so a repeated key stays repeated on the wire;
// keys and values go into the text as they are.
QString metadataText(std::initializer_list<std::pair<const char*, const char*>> entries) {
    QString text;
    for (const auto& [key, value] : entries) {
        text += QString("metadata { key: '%1' value: '%2' } ").arg(key, value);
    }
    return text;
}

}  // namespace

class ServiceObjectsTest : public QObject {
    Q_OBJECT

  private:
    // Copying opens no connection; the client is only carried along.
    std::shared_ptr<QuovexClient> client;

  private slots:
    // Built once for the whole run, because every test only passes it into constructors and
    // compares it back.
    void initTestCase() { client = std::make_shared<QuovexClient>("127.0.0.1", 9, false); }

    // An empty created_at turns into nullopt, while a set updated_at is kept as sent.
    void projectCopiesItsRecord() {
        const Project project(
            fromText<quovex::ProjectResponse>(
                "project_id: 'p-1' name: 'Demo' description: 'A demo' created_at: '' "
                "updated_at: '2024-05-01T10:00:00Z' deprecated: true allow_public: true"),
            client);
        QCOMPARE(project.projectId(), "p-1");
        QCOMPARE(project.name(), "Demo");
        QCOMPARE(project.description(), "A demo");
        QCOMPARE(project.createdAt(), std::nullopt);
        QCOMPARE(project.updatedAt(), QString("2024-05-01T10:00:00Z"));
        QVERIFY(project.deprecated());
        QVERIFY(project.allowPublic());
        QCOMPARE(project.client(), client);
    }

    void spaceCopiesItsRecord() {
        const Space space(fromText<quovex::SpaceResponse>(
                              "path: '/demo/shots' created_at: '2024-01-02T03:04:05Z' "
                              "modified_at: '2024-02-02T00:00:00Z' author: 'ana' "
                              "metadata { key: 'k' value: 'v' } username: 'ana.s' name: 'shots' "
                              "type: 'folder'"),
                          client);
        QCOMPARE(space.path(), "/demo/shots");
        QCOMPARE(space.name(), "shots");
        QCOMPARE(space.type(), "folder");
        QCOMPARE(space.createdAt(), QString("2024-01-02T03:04:05Z"));
        QCOMPARE(space.author(), "ana");
        QCOMPARE(space.metadata().value(u"k"), QString("v"));
        QCOMPARE(space.username(), "ana.s");
    }

    void itemCopiesItsRecord() {
        const Item item(fromText<quovex::ItemResponse>(
                            "qref { uri: 'qref://demo/shots/sh010.image' } name: 'sh010.image' "
                            "item_name: 'sh010' kind: 'image' created_at: '' author: '' "
                            "deprecated: true username: 'bo'"),
                        client);
        QCOMPARE(item.qref().uri(), "qref://demo/shots/sh010.image");
        QCOMPARE(item.name(), "sh010.image");
        QCOMPARE(item.itemName(), "sh010");
        QCOMPARE(item.kind(), "image");
        QCOMPARE(item.createdAt(), std::nullopt);
        QCOMPARE(item.author(), "");  // only times become absent
        QVERIFY(item.metadata().isEmpty());
        QVERIFY(item.deprecated());
        QCOMPARE(item.username(), "bo");
        QCOMPARE(item.projectName(), "demo");
    }

    void revisionCopiesItsRecord() {
        const Revision revision(
            fromText<quovex::RevisionResponse>(
                "qref { uri: 'qref://demo/sh010.image?r=2' } "
                "item_qref { uri: 'qref://demo/sh010.image' } number: 2 tags: 'b' tags: 'a' "
                "created_at: '2024-03-03T00:00:00Z' author: 'ana' deprecated: true published: true "
                "latest: true username: 'ana.s' default_artifact: 'main.png' name: 'ignored'"),
            client);
        QCOMPARE(revision.qref().uri(), "qref://demo/sh010.image?r=2");
        QCOMPARE(revision.itemQref().uri(), "qref://demo/sh010.image");
        QCOMPARE(revision.number(), 2);
        QVERIFY(revision.latest());
        // Tags keep the record's order, 'b' then 'a', rather than being sorted.
        QCOMPARE(revision.tags(), QStringList({"b", "a"}));
        QCOMPARE(revision.createdAt(), QString("2024-03-03T00:00:00Z"));
        QCOMPARE(revision.author(), "ana");
        QVERIFY(revision.deprecated());
        QVERIFY(revision.published());
        QCOMPARE(revision.username(), "ana.s");
        QCOMPARE(revision.defaultArtifact(), QString("main.png"));
    }

    // An unset default_artifact and one sent as '' must both read back as nullopt.
    void defaultArtifactAbsentWhenEmpty_data() {
        QTest::addColumn<QString>("field");
        QTest::newRow("not sent") << "";
        QTest::newRow("sent empty") << "default_artifact: ''";
    }

    void defaultArtifactAbsentWhenEmpty() {
        QFETCH(QString, field);
        const Revision revision(fromText<quovex::RevisionResponse>(goodRecord("Revision") + field),
                                client);
        QCOMPARE(revision.defaultArtifact(), std::nullopt);
    }

    // The static_assert checks at compile time that tags() returns a const list. Changing a plain
    // copy of it must leave the revision's own tags unchanged.
    void tagsAreAFreshUnmodifiableCopy() {
        const Revision revision(
            fromText<quovex::RevisionResponse>(goodRecord("Revision") + "tags: 'x' tags: 'y'"),
            client);
        static_assert(std::is_const_v<decltype(revision.tags())>,
                      "the tags handed out refuse changes");
        QStringList mine = revision.tags();
        mine.append("z");
        mine[0] = "changed";
        QCOMPARE(revision.tags(), QStringList({"x", "y"}));
    }

    void artifactCopiesItsRecord() {
        const Artifact artifact(
            fromText<quovex::ArtifactResponse>(
                "qref { uri: 'qref://demo/sh010.image?r=2&a=main.png' } location: "
                "'s3://b/main.png' "
                "revision_qref { uri: 'qref://demo/sh010.image?r=2' } "
                "item_qref { uri: 'qref://demo/sh010.image' } created_at: '2024-04-04T00:00:00Z' "
                "author: 'ana' deprecated: true username: 'ana.s' name: 'main.png'"),
            client);
        QCOMPARE(artifact.qref().uri(), "qref://demo/sh010.image?r=2&a=main.png");
        QCOMPARE(artifact.name(), "main.png");
        QCOMPARE(artifact.location(), "s3://b/main.png");
        QCOMPARE(artifact.revisionQref().uri(), "qref://demo/sh010.image?r=2");
        QVERIFY(artifact.itemQref());
        QCOMPARE(artifact.itemQref()->uri(), "qref://demo/sh010.image");
        QCOMPARE(artifact.createdAt(), QString("2024-04-04T00:00:00Z"));
        QCOMPARE(artifact.author(), "ana");
        QVERIFY(artifact.deprecated());
        QCOMPARE(artifact.username(), "ana.s");
    }

    // An artifact's item qref is optional: absent gives nullopt, present and valid is copied, and
    // present but empty or bad fails construction.
    void artifactItemQrefByPresence_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("failure");  // null: copied
        QTest::newRow("absent") << "" << QString();
        QTest::newRow("present, valid")
            << "item_qref { uri: 'qref://demo/sh010.image' }" << QString();
        QTest::newRow("present, empty") << "item_qref { }" << rejection(u"", kFormat);
        QTest::newRow("present, bad") << "item_qref { uri: 'qref://demo/../x.image' }"
                                      << rejection(u"qref://demo/../x.image", kTraversal);
    }

    // Rows that expect failure land in the catch; rows that expect success reach the check that
    // itemQref() is set exactly when the record has the field.
    void artifactItemQrefByPresence() {
        QFETCH(QString, field);
        QFETCH(QString, failure);
        const auto record = fromText<quovex::ArtifactResponse>(goodRecord("Artifact") + field);
        try {
            const Artifact artifact(record, client);
            QVERIFY2(failure.isNull(), "copied although it should fail");
            QCOMPARE(artifact.itemQref().has_value(), record.has_item_qref());
        } catch (const QrefValidationError& error) {
            QCOMPARE(error.message(), failure);
        }
    }

    // Two rows per kind: created_at sent empty, and set with milliseconds, which must come back
    // verbatim.
    void emptyTimeBecomesAbsent_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("time");
        for (const QString& kind : kAllKinds) {
            QTest::addRow("%s, empty", qPrintable(kind)) << kind << "";
            QTest::addRow("%s, set", qPrintable(kind)) << kind << "2024-06-01T12:00:00.123Z";
        }
    }

    void emptyTimeBecomesAbsent() {
        QFETCH(QString, kind);
        QFETCH(QString, time);
        const Copied copied = copy(kind, goodRecord(kind) + "created_at: '" + time + "'", client);
        if (time.isEmpty()) {
            QCOMPARE(copied.createdAt, std::nullopt);
        } else {
            QCOMPARE(copied.createdAt, time);
        }
    }

    void metadataKeepsArrivalOrder_data() {
        QTest::addColumn<QString>("kind");
        for (const QString& kind : kKindsWithMetadata) {
            QTest::newRow(qPrintable(kind)) << kind;
        }
    }

    void metadataKeepsArrivalOrder() {
        QFETCH(QString, kind);
        const QString entries = metadataText(
            {{"zeta", "1"}, {"alpha", "2"}, {"mid", "3"}, {"alpha", "4"}, {"", "empty"}});
        const MetadataMap metadata = copy(kind, goodRecord(kind) + entries, client).metadata;

        // A repeated key keeps its first place and takes the later value.
        QCOMPARE(metadata.keys(), QStringList({"zeta", "alpha", "mid", ""}));
        QCOMPARE(metadata.size(), size_t(4));
        QCOMPARE(metadata.value(u"alpha"), QString("4"));
        QCOMPARE(metadata.value(u""), QString("empty"));
        // Lookup is case-sensitive, so 'ALPHA' finds nothing.
        QCOMPARE(metadata.value(u"ALPHA"), std::nullopt);
        QVERIFY(metadata.contains(u"mid"));
        QStringList values;
        // Iteration yields key and value pairs in key order, giving values 1, 4, 3 and empty.
        for (const auto& [key, value] : metadata) {
            values << value;
        }
        QCOMPARE(values, QStringList({"1", "4", "3", "empty"}));
    }

    // The rows fix the order in which qrefs are checked: a revision's qref before its item qref;
    // an artifact's qref, then its revision qref, then its item qref; an edge's source before its
    // target. Only the first failure is reported. A missing qref fails as an empty uri, and blanks
    // or an upper-case scheme fail on format.
    void firstBadQrefNamesTheFailure_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("message");
        QTest::newRow("item without qref") << "Item"
                                           << "name: 'x'" << rejection(u"", kFormat);
        QTest::newRow("item with blank") << "Item"
                                         << "qref { uri: 'qref://demo/a b.image' }"
                                         << rejection(u"qref://demo/a b.image", kFormat);
        QTest::newRow("revision, both bad")
            << "Revision"
            << "qref { uri: 'QREF://demo/a.x?r=1' } item_qref { uri: 'bad' }"
            << rejection(u"QREF://demo/a.x?r=1", kFormat);
        QTest::newRow("revision, item qref bad")
            << "Revision"
            << "qref { uri: 'qref://demo/a.x?r=1' } item_qref { uri: 'qref://a/..' }"
            << rejection(u"qref://a/..", kTraversal);
        QTest::newRow("revision, item qref absent")
            << "Revision"
            << "qref { uri: 'qref://demo/a.x?r=1' }" << rejection(u"", kFormat);
        QTest::newRow("artifact, revision and item qref bad")
            << "Artifact"
            << "qref { uri: 'qref://demo/a.x?r=1&a=f' } revision_qref { uri: 'r1' } "
               "item_qref { uri: 'i1' }"
            << rejection(u"r1", kFormat);
        QTest::newRow("artifact, all bad")
            << "Artifact"
            << "qref { uri: 'qref://demo/a.x?r=1&a=' } revision_qref { uri: 'r1' } "
               "item_qref { uri: 'i1' }"
            << rejection(u"qref://demo/a.x?r=1&a=", kFormat);
        QTest::newRow("edge, both bad")
            << "Edge"
            << "source_qref { uri: 's1' } target_qref { uri: 't1' }" << rejection(u"s1", kFormat);
        QTest::newRow("edge, target bad")
            << "Edge"
            << "source_qref { uri: 'qref://demo/a.x?r=1' } target_qref { uri: 't1' }"
            << rejection(u"t1", kFormat);
    }

    void firstBadQrefNamesTheFailure() {
        QFETCH(QString, kind);
        QFETCH(QString, record);
        QFETCH(QString, message);
        try {
            // copy throws from the object's constructor, so reaching QFAIL means the bad record
            // was accepted.
            copy(kind, record, client);
            QFAIL("copied although a qref is bad");
        } catch (const QrefValidationError& error) {
            QCOMPARE(error.message(), message);
        }
    }

    // Each kind has its own toString form: Project shows name then id, Space only its path, and
    // Edge an arrow labelled with edge_type between source and target.
    void textForms_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("text");
        QTest::newRow("Project") << "Project"
                                 << "project_id: 'p-1' name: 'Demo'"
                                 << "Project(name: 'Demo', id: 'p-1')";
        QTest::newRow("Space") << "Space"
                               << "path: '/demo/shots' name: 'shots'"
                               << "Space(path: '/demo/shots')";
        QTest::newRow("Item") << "Item" << goodRecord("Item") + "name: 'sh010.image'"
                              << "Item(qref: 'qref://demo/shots/sh010.image', name: 'sh010.image')";
        QTest::newRow("Revision") << "Revision" << goodRecord("Revision") + "number: 12"
                                  << "Revision(qref: 'qref://demo/sh010.image?r=2', number: 12)";
        QTest::newRow("Artifact")
            << "Artifact" << goodRecord("Artifact") + "location: 'https://cdn/x.png'"
            << "Artifact(qref: 'qref://demo/sh010.image?r=2&a=main.png', location: "
               "'https://cdn/x.png')";
        QTest::newRow("Edge") << "Edge" << goodRecord("Edge") + "edge_type: 'derivedFrom'"
                              << "Edge(qref://demo/a.image?r=1 -[derivedFrom]-> "
                                 "qref://demo/b.image?r=4)";
    }

    void textForms() {
        QFETCH(QString, kind);
        QFETCH(QString, record);
        QFETCH(QString, text);
        QCOMPARE(copy(kind, record, client).text, text);
    }

    // what() gives the same prefixed text as toString(), while message() stays bare.
    void quovexErrorTextForm() {
        const QuovexError error("Project not found: Demo");
        QCOMPARE(error.message(), "Project not found: Demo");
        QCOMPARE(error.toString(), "QuovexError: Project not found: Demo");
        QCOMPARE(QString(error.what()), "QuovexError: Project not found: Demo");
    }

    // A fresh PagedList has neither cursor nor total. Indexing and resize act on items, and
    // resize(3) pads with an empty QString, so a, b becomes a, c, ''.
    void pagedListActsOnItsItems() {
        PagedList<QString> list;
        QCOMPARE(list.nextCursor, std::nullopt);
        QCOMPARE(list.totalCount, std::nullopt);
        list.items = {"a", "b"};
        list[1] = "c";
        list.resize(3);
        QCOMPARE(list.size(), size_t(3));
        QCOMPARE(list.items, std::vector<QString>({"a", "c", ""}));
    }
};

QTEST_GUILESS_MAIN(ServiceObjectsTest)
#include "test_service_objects.moc"
