/*
 * Checks the display values that the list-view entry records derive from their inputs, using Qt
 * Test data-driven slots. It covers the colour and icon an item gets from its kind, and the colour
 * a revision tag maps to. It covers the file name, extension and icon an artifact reads from its
 * location. It also checks how a selection record is copied with some parts replaced. The helpers
 * in the anonymous namespace fill only the field under test, so each data row varies one input.
 * Each `_data` slot supplies the rows that its same-named test slot fetches.
 */
#include <QtTest>

#include "app/models/list_view_models.h"

using namespace quovex::app;

namespace {

// The qref ends in the kind and the name is fixed, so the kind is the only input that changes the
// colour and icon.
ItemListEntry itemOfKind(const QString& kind) {
    return ItemListEntry({.qref = "qref://demo/s/a." + kind, .itemName = "a", .kind = kind});
}

// Qref and name are fixed and only the location varies, because filename, fileExtension and icon
// are all read from the location.
ArtifactListEntry artifactAt(const QString& location) {
    return ArtifactListEntry(
        {.qref = "qref://demo/s/a.image?r=1&a=x", .name = "x", .location = location});
}

// The revision number appears both as a field and in the qref query, so 2 gives a qref ending in
// '?r=2'.
RevisionListEntry revision(int number) {
    return RevisionListEntry(
        {.qref = QString("qref://demo/s/a.image?r=%1").arg(number), .number = number});
}

}  // namespace

class TestListViewModels : public QObject {
    Q_OBJECT

  private slots:
    // Kind matching ignores case but must match the whole word: 'LoRA' and 'VIDEO' map like their
    // lower-case forms. 'images' only starts like 'image', so it falls to the default colour and
    // icon, and so does the empty kind. 'model' and 'checkpoint' share one colour and one icon.
    void kindColorsAndIcons_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<uint>("color");
        QTest::addColumn<QString>("icon");
        QTest::newRow("model") << "model" << 0xFFE17055u << "view_in_ar";
        QTest::newRow("checkpoint") << "checkpoint" << 0xFFE17055u << "view_in_ar";
        QTest::newRow("lora") << "lora" << 0xFFFFB347u << "tune";
        QTest::newRow("texture") << "texture" << 0xFF4ECDC4u << "texture";
        QTest::newRow("image") << "image" << 0xFF74B9FFu << "image";
        QTest::newRow("workflow") << "workflow" << 0xFFA29BFEu << "account_tree";
        QTest::newRow("video") << "video" << 0xFFFF7675u << "videocam";
        QTest::newRow("audio") << "audio" << 0xFF00B894u << "audiotrack";
        QTest::newRow("capitals") << "LoRA" << 0xFFFFB347u << "tune";
        QTest::newRow("all capitals") << "VIDEO" << 0xFFFF7675u << "videocam";
        QTest::newRow("other") << "bundle" << 0xFF636E72u << "insert_drive_file";
        QTest::newRow("a kind only starting like one")
            << "images" << 0xFF636E72u << "insert_drive_file";
        QTest::newRow("empty") << "" << 0xFF636E72u << "insert_drive_file";
    }
    void kindColorsAndIcons() {
        QFETCH(QString, kind);
        QFETCH(uint, color);
        QFETCH(QString, icon);
        const ItemListEntry entry = itemOfKind(kind);
        // rgba() compares the full ARGB value, so the expected constants also fix the alpha at
        // 0xFF, which the next line states as 255.
        QCOMPARE(entry.kindColor().rgba(), color);
        QCOMPARE(entry.kindColor().alpha(), 255);
        QCOMPARE(entry.kindIcon(), icon);
    }

    // Tag lookup ignores case, so 'WIP' and 'Latest' match. An unlisted tag such as 'final', and
    // the empty tag, get the same fallback colour that unknown item kinds get.
    void tagColors_data() {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<uint>("color");
        QTest::newRow("latest") << "latest" << 0xFF00B894u;
        QTest::newRow("published") << "published" << 0xFF0984E3u;
        QTest::newRow("delivered") << "delivered" << 0xFFE17055u;
        QTest::newRow("approved") << "approved" << 0xFF6C5CE7u;
        QTest::newRow("wip") << "wip" << 0xFFFDAB46u;
        QTest::newRow("review") << "review" << 0xFFFF7675u;
        QTest::newRow("capitals") << "WIP" << 0xFFFDAB46u;
        QTest::newRow("mixed case") << "Latest" << 0xFF00B894u;
        QTest::newRow("other") << "final" << 0xFF636E72u;
        QTest::newRow("empty") << "" << 0xFF636E72u;
    }
    void tagColors() {
        QFETCH(QString, tag);
        QFETCH(uint, color);
        // getTagColor is static, so no revision entry has to be built for these rows.
        QCOMPARE(RevisionListEntry::getTagColor(tag).rgba(), color);
    }

    // The filename is what follows the last slash, and the extension is what follows the last dot
    // of the whole location, lower-cased. So 'a/archive.tar.gz' gives 'gz', and 'v1.2/clip', whose
    // only dot is in a directory, gives '2/clip'. In the URL rows, a query after '?' or a fragment
    // after '#' is dropped first, even a dotted one like '#t=1.5?x.y'. A trailing dot leaves the
    // extension empty and a trailing slash leaves the filename empty. Extensions with no mapped
    // icon, such as 'txt', get 'insert_drive_file'.
    void artifactFileNamesExtensionsAndIcons_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("icon");
        QTest::newRow("capital extension") << "renders/out/final.PNG"
                                           << "final.PNG"
                                           << "png"
                                           << "image";
        QTest::newRow("no dot") << "renders/out/final"
                                << "final"
                                << ""
                                << "insert_drive_file";
        QTest::newRow("no slash") << "clip.MOV"
                                  << "clip.MOV"
                                  << "mov"
                                  << "videocam";
        QTest::newRow("last dot only") << "a/archive.tar.gz"
                                       << "archive.tar.gz"
                                       << "gz"
                                       << "folder_zip";
        QTest::newRow("dot only in a directory") << "v1.2/clip"
                                                 << "clip"
                                                 << "2/clip"
                                                 << "insert_drive_file";
        QTest::newRow("url") << "https://cdn.example/m/hero.glb"
                             << "hero.glb"
                             << "glb"
                             << "view_in_ar";
        QTest::newRow("url with a query") << "https://host/img.png?big160"
                                          << "img.png"
                                          << "png"
                                          << "image";
        QTest::newRow("url with a fragment and a dotted query")
            << "https://host/a/clip.MP4#t=1.5?x.y"
            << "clip.MP4"
            << "mp4"
            << "videocam";
        QTest::newRow("weights") << "w/model.SafeTensors"
                                 << "model.SafeTensors"
                                 << "safetensors"
                                 << "memory";
        QTest::newRow("json") << "graph.json"
                              << "graph.json"
                              << "json"
                              << "data_object";
        QTest::newRow("trailing dot") << "a/b."
                                      << "b."
                                      << ""
                                      << "insert_drive_file";
        QTest::newRow("trailing slash") << "a/b/"
                                        << ""
                                        << ""
                                        << "insert_drive_file";
        QTest::newRow("unknown extension") << "notes.txt"
                                           << "notes.txt"
                                           << "txt"
                                           << "insert_drive_file";
        QTest::newRow("empty") << ""
                               << ""
                               << ""
                               << "insert_drive_file";
    }
    void artifactFileNamesExtensionsAndIcons() {
        QFETCH(QString, location);
        QFETCH(QString, filename);
        QFETCH(QString, extension);
        QFETCH(QString, icon);
        const ArtifactListEntry artifact = artifactAt(location);
        QCOMPARE(artifact.filename(), filename);
        QCOMPARE(artifact.fileExtension(), extension);
        QCOMPARE(artifact.icon(), icon);
    }

    // copyWith returns a new selection. Item and revision are kept from the source when they are
    // not given, but the artifact comes only from the arguments.
    void selectionCopyWith() {
        const ListViewSelection full({.selectedItem = itemOfKind("image"),
                                      .selectedRevision = revision(2),
                                      .selectedArtifact = artifactAt("a.png")});

        // Nothing given: the item and the revision stay, the artifact goes.
        const ListViewSelection bare = full.copyWith({});
        QCOMPARE(bare.selectedItem()->qref(), full.selectedItem()->qref());
        QCOMPARE(bare.selectedRevision()->number(), 2);
        QVERIFY(!bare.selectedArtifact());

        // With the item omitted and revision and artifact given, the item is kept from full, and
        // revision 5 and 'b.mp4' replace the old values.
        const ListViewSelection other = full.copyWith(
            {.selectedRevision = revision(5), .selectedArtifact = artifactAt("b.mp4")});
        QCOMPARE(other.selectedItem()->qref(), full.selectedItem()->qref());
        QCOMPARE(other.selectedRevision()->number(), 5);
        QCOMPARE(other.selectedArtifact()->location(), "b.mp4");

        const ListViewSelection cleared =
            full.copyWith({.selectedArtifact = artifactAt("b.mp4"), .clearArtifact = true});
        QCOMPARE(cleared.selectedRevision()->number(), 2);
        QVERIFY(!cleared.selectedArtifact());

        // The record it was made from is unchanged.
        QCOMPARE(full.selectedArtifact()->location(), "a.png");

        // A default-constructed selection has all three parts empty. Copying it with only a
        // revision still leaves the item empty, since an omitted item is taken from the source.
        const ListViewSelection empty;
        QVERIFY(!empty.selectedItem() && !empty.selectedRevision() && !empty.selectedArtifact());
        QVERIFY(!empty.copyWith({.selectedRevision = revision(1)}).selectedItem());
    }
};

QTEST_GUILESS_MAIN(TestListViewModels)
#include "test_list_view_models.moc"
