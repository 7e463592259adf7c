/*
 * Tests PlaylistService's static load, save and delete of .quovex/playlists.json under a temporary
 * home created for each test. init points USERPROFILE at a fresh QTemporaryDir, and cleanup
 * restores the USERPROFILE and HOME values captured in initTestCase, so every test starts without
 * a file. Helpers build playlists with predictable items, run the QCoro tasks to completion with
 * waitFor, and read or write raw bytes so tests can plant malformed documents. Cases cover the
 * JSON layout, round trips, where the file is looked for, odd but loadable documents, keeping
 * undecodable files aside as playlists.json.corrupt-*, removal of leftover save files, ordering of
 * overlapping saves, and logging instead of throwing.
 */
#include <QtTest>

#include <qcoro/qcorotask.h>

#include <unistd.h>

#include "app/services/playlist_service.h"
#include "platform/log/debug_log.h"
#include "tests/support/deep_json.h"

using namespace quovex::app;
using quovex::app::json::Json;
using quovex::platform::LogCapture;

namespace {

// Every field derives from id, so items are distinct and can be checked one by one after a load;
// the date is built in UTC, which savedPlaylistsLoadBack expects to survive the round trip.
MediaItem entry(const QString& id) {
    return MediaItem(MediaItem::Fields{
        .id = id,
        .name = "Clip " + id,
        .artifactName = id + ".mp4",
        .type = "mp4",
        .kind = "image",
        .date = DateTime::utc(2024, 1, 1, 0, 0, 0, 0, 1),
        .thumbColor = tileColorForId(id, false),
        .location = "renders/" + id + ".mp4",
        .metadata = ItemMetadata(ItemMetadata::Fields{.prompt = "p " + id, .cfg = 7.0}),
    });
}

// Items are named "<id>-0" to "<id>-(items-1)" and itemCount matches; e.g. playlist("p", "x", 2)
// holds "p-0" and "p-1".
Playlist playlist(const QString& id, const QString& name, int items = 0) {
    QList<MediaItem> list;
    for (int i = 0; i < items; ++i) {
        list.append(entry(id + "-" + QString::number(i)));
    }
    return Playlist(Playlist::Fields{.id = id,
                                     .name = name,
                                     .itemCount = int(list.size()),
                                     .color = QColor::fromRgba(0xFF6B4EFF),
                                     .createdAt = DateTime::local(2024, 5, 1),
                                     .updatedAt = DateTime::local(2024, 5, 2),
                                     .items = list});
}

// waitFor runs the event loop until the task finishes, so these helpers block.
QList<Playlist> load() {
    return QCoro::waitFor(PlaylistService::loadPlaylists());
}

void save(const QList<Playlist>& playlists) {
    QCoro::waitFor(PlaylistService::savePlaylists(playlists));
}

QStringList namesOf(const QList<Playlist>& playlists) {
    QStringList names;
    for (const Playlist& p : playlists) {
        names.append(p.name());
    }
    return names;
}

// Returns empty when the file cannot be opened, so a missing file and an empty one read the same.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent directories first, and Truncate replaces any earlier content.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Lists only files set aside by the service, sorted by name.
QStringList asideFiles(const QString& dir) {
    return QDir(dir).entryList({"playlists.json.corrupt-*"}, QDir::Files, QDir::Name);
}

// The 42 between the two playlists must be skipped on load, and the second playlist lacks
// itemCount, description, dates and items yet still loads.
const QByteArray kOnePlaylistThenNumberThenAnother = R"({
  "version": 1,
  "savedAt": "2024-05-01T10:00:00.000",
  "playlists": [
    {"id": "playlist_1", "name": "First", "itemCount": 0, "color": 4285222655,
     "description": null, "createdAt": null, "updatedAt": null, "items": []},
    42,
    {"id": "playlist_2", "name": "Second", "color": 4278190335}
  ]
})";

}  // namespace

class PlaylistServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home_;
    // Captured once in initTestCase so cleanup can restore the environment after each test.
    QByteArray savedUserProfile_;
    QByteArray savedHome_;

    // Both paths lie under home_ and are valid only while it exists.
    QString quovexDir() const { return home_->filePath(".quovex"); }
    QString filePath() const { return home_->filePath(".quovex/playlists.json"); }

  private slots:
    void initTestCase() {
        savedUserProfile_ = qgetenv("USERPROFILE");
        savedHome_ = qgetenv("HOME");
    }

    // Only USERPROFILE is set; fileLocationFollowsTheEnvironment shows it wins over HOME.
    void init() {
        home_ = std::make_unique<QTemporaryDir>();
        QVERIFY(home_->isValid());
        qputenv("USERPROFILE", home_->path().toUtf8());
    }

    void cleanup() {
        qputenv("USERPROFILE", savedUserProfile_);
        qputenv("HOME", savedHome_);
        // qputenv with an empty value would leave the variable set but empty, so an originally
        // absent USERPROFILE is removed again.
        if (savedUserProfile_.isEmpty()) {
            qunsetenv("USERPROFILE");
        }
        home_.reset();
    }

    void firstSaveCreatesTheDirectoryAndTheDocument() {
        QVERIFY(!QFileInfo::exists(quovexDir()));
        // One millisecond of slack lets savedAt, stored at millisecond precision, still compare as
        // not earlier.
        const DateTime before = DateTime::now().addMicroseconds(-1000);
        save({playlist("playlist_1", "Trip", 2)});

        const QByteArray bytes = readBytes(filePath());
        const Json document = Json::parse(bytes.toStdString());
        QStringList keys;
        for (const auto& [key, value] : document.items()) {
            keys.append(QString::fromStdString(key));
        }
        // Members must appear in this order: version, savedAt, then playlists.
        QCOMPARE(keys, QStringList({"version", "savedAt", "playlists"}));
        QCOMPARE(document.at("version"), Json(1));
        const QString savedAt = QString::fromStdString(document.at("savedAt").get<std::string>());
        // savedAt is local time with no Z suffix or offset.
        QVERIFY2(!savedAt.endsWith('Z') && !savedAt.contains('+'), qPrintable(savedAt));
        const auto savedTime = DateTime::tryParse(savedAt);
        QVERIFY(savedTime && !savedTime->isUtc() && !savedTime->isBefore(before));
        QCOMPARE(document.at("playlists").size(), 1u);
        QCOMPARE(document.at("playlists")[0].at("items").size(), 2u);

        // Two spaces per level, one member or element per line.
        QVERIFY(bytes.startsWith("{\n  \"version\": 1,\n  \"savedAt\": \""));
        QVERIFY(bytes.contains("\n  \"playlists\": [\n    {\n      \"id\": \"playlist_1\",\n"));
        QVERIFY(!bytes.contains('\t'));
        // Nothing but the file is left in the directory.
        QCOMPARE(QDir(quovexDir()).entryList(QDir::Files), QStringList({"playlists.json"}));
    }

    void savedPlaylistsLoadBack() {
        // The second name checks that non-ASCII text survives the round trip.
        save({playlist("playlist_1", "Trip", 3), playlist("playlist_2", "Ünïcode ✓")});
        const QList<Playlist> loaded = load();
        QCOMPARE(namesOf(loaded), QStringList({"Trip", "Ünïcode ✓"}));
        QCOMPARE(loaded[0].itemCount(), 3);
        QCOMPARE(loaded[0].items()[2].id(), "playlist_1-2");
        QCOMPARE(loaded[0].items()[2].date(), DateTime::utc(2024, 1, 1, 0, 0, 0, 0, 1));
        QCOMPARE(loaded[0].color().rgba(), 0xFF6B4EFFu);
        QCOMPARE(loaded[1].createdAt(), DateTime::local(2024, 5, 1));
    }

    void savingAnEmptyListWritesAnEmptyArray() {
        save({playlist("playlist_1", "Trip")});
        // Saving an empty list still writes the document, with an empty playlists array.
        save({});
        const Json document = Json::parse(readBytes(filePath()).toStdString());
        QCOMPARE(document.at("playlists"), Json::array());
        QVERIFY(load().isEmpty());
    }

    void fileLocationFollowsTheEnvironment() {
        QTemporaryDir otherHome;
        // With USERPROFILE unset the file goes under HOME.
        qunsetenv("USERPROFILE");
        qputenv("HOME", otherHome.path().toUtf8());
        save({playlist("playlist_1", "In HOME")});
        QVERIFY(QFileInfo::exists(otherHome.filePath(".quovex/playlists.json")));
        QVERIFY(!QFileInfo::exists(filePath()));

        qputenv("USERPROFILE", home_->path().toUtf8());
        QVERIFY(load().isEmpty());
        save({playlist("playlist_2", "In USERPROFILE")});
        QCOMPARE(namesOf(load()), QStringList({"In USERPROFILE"}));

        // With neither variable set, .quovex is resolved from the current directory, so switching
        // into otherHome finds the "In HOME" file.
        qunsetenv("USERPROFILE");
        qunsetenv("HOME");
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(otherHome.path()));
        QCOMPARE(namesOf(load()), QStringList({"In HOME"}));
        QDir::setCurrent(previous);
    }

    // A missing file is normal: it loads as no playlists and logs nothing.
    void missingFileLoadsAsNoPlaylistsWithoutLogging() {
        LogCapture log;
        QVERIFY(load().isEmpty());
        QVERIFY(log.lines().isEmpty());
    }

    // Each row must load silently; the last one starts with a UTF-8 byte order mark, which the
    // loader has to skip.
    void documentsThatLoad_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("number between two objects")
            << kOnePlaylistThenNumberThenAnother << QStringList({"First", "Second"});
        QTest::newRow("playlists member missing")
            << QByteArray(R"({"version": 1})") << QStringList();
        QTest::newRow("playlists member null")
            << QByteArray(R"({"playlists": null})") << QStringList();
        QTest::newRow("byte order mark")
            << QByteArray("\xEF\xBB\xBF{\"playlists\": []}") << QStringList();
    }
    void documentsThatLoad() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, names);
        writeBytes(filePath(), content);
        LogCapture log;
        QCOMPARE(namesOf(load()), names);
        QVERIFY(log.lines().isEmpty());
    }

    // Without itemCount the count is taken from the items array, here 3.
    void playlistWithoutItemCountCountsItsItems() {
        Json document = Json::parse(kOnePlaylistThenNumberThenAnother.toStdString());
        Json p = playlist("playlist_3", "Three", 3).toJson();
        p.erase("itemCount");
        document["playlists"] = Json::array({p});
        writeBytes(filePath(), QByteArray::fromStdString(document.dump()));
        const QList<Playlist> loaded = load();
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded[0].itemCount(), 3);
    }

    // Each row makes the whole load fail: text that is not JSON, an empty file, a top-level array,
    // playlists as a number, a playlist without a name, one item whose id is a number, invalid
    // UTF-8, or nesting past the parser's depth limit in a member or an item.
    void undecodableFileLoadsEmptyAndIsKeptAsideBeforeASave_data() {
        QTest::addColumn<QByteArray>("content");
        QByteArray badItem = kOnePlaylistThenNumberThenAnother;
        badItem.replace("\"items\": []", "\"items\": [{\"id\": 1}]");
        QTest::newRow("not JSON") << QByteArray("{\"playlists\": [");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("array at the top") << QByteArray("[]");
        QTest::newRow("playlists a number") << QByteArray(R"({"playlists": 3})");
        QTest::newRow("playlist without name")
            << QByteArray(R"({"playlists": [{"id": "p", "color": 1}]})");
        QTest::newRow("one item that does not decode") << badItem;
        QTest::newRow("bad UTF-8") << QByteArray("{\"playlists\": [], \"x\": \"\xC3\x28\"}");
        QTest::newRow("member nested too deep")
            << quovex::test::withNestedMember(kOnePlaylistThenNumberThenAnother, "savedAt");
        QByteArray deepItem = kOnePlaylistThenNumberThenAnother;
        deepItem.replace("\"items\": []", "\"items\": [" + quovex::test::nestedArrays() + "]");
        QTest::newRow("item nested too deep") << deepItem;
    }
    // Loading logs exactly one line and leaves the file untouched; the next save moves the bad
    // file aside with its bytes intact, names that file in the log, then writes the new document.
    void undecodableFileLoadsEmptyAndIsKeptAsideBeforeASave() {
        QFETCH(QByteArray, content);
        writeBytes(filePath(), content);
        {
            LogCapture log;
            QVERIFY(load().isEmpty());
            QCOMPARE(log.lines().size(), 1);
            QVERIFY2(log.lines()[0].startsWith("Error loading playlists: "),
                     qPrintable(log.lines()[0]));
        }
        QCOMPARE(readBytes(filePath()), content);  // loading changes nothing

        LogCapture log;
        save({playlist("playlist_9", "New")});
        const QStringList aside = asideFiles(quovexDir());
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readBytes(QDir(quovexDir()).filePath(aside[0])), content);
        QVERIFY(log.contains(aside[0]));
        QCOMPARE(namesOf(load()), QStringList({"New"}));
    }
    void unfinishedSavesLeaveNothingAfterTheNextLoad() {
        save({playlist("playlist_1", "Kept")});
        // A name ending in ".quovex-save-" plus a suffix looks like an interrupted save; the next
        // load deletes it, while other files such as ".backup" stay.
        const QString stale = filePath() + ".quovex-save-x1Y2z3";
        const QString notOurs = filePath() + ".backup";
        writeBytes(stale, "{\"playlists\": [");
        writeBytes(notOurs, "mine");
        QCOMPARE(namesOf(load()), QStringList({"Kept"}));
        QVERIFY(!QFile::exists(stale));
        QVERIFY(QFile::exists(notOurs));
        save({playlist("playlist_2", "Next")});
        QCOMPARE(QDir(quovexDir()).entryList(QDir::Files),
                 QStringList({"playlists.json", "playlists.json.backup"}));
    }

    void deleteKeepsAnUndecodableFileAside() {
        writeBytes(filePath(), "not json at all");
        LogCapture log;
        // Delete loads first, so an undecodable file is moved aside before a fresh document
        // without the id is written.
        QCoro::waitFor(PlaylistService::deletePlaylist("playlist_1"));
        QVERIFY(log.lines().value(0).startsWith("Error loading playlists: "));
        const QStringList aside = asideFiles(quovexDir());
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readBytes(QDir(quovexDir()).filePath(aside[0])), QByteArray("not json at all"));
        QVERIFY(load().isEmpty());
        QVERIFY(QFileInfo::exists(filePath()));
    }

    void everyUndecodableFileGetsItsOwnPlaceAside() {
        LogCapture log;
        // Two different bad files in a row must each get their own aside name, so the second does
        // not overwrite the first; each move logs one line.
        for (const QByteArray& content : {QByteArray("first {"), QByteArray("second {")}) {
            writeBytes(filePath(), content);
            save({playlist("playlist_1", "Kept")});
        }
        const QStringList aside = asideFiles(quovexDir());
        QCOMPARE(aside.size(), 2);
        QSet<QByteArray> contents;
        for (const QString& name : aside) {
            contents.insert(readBytes(QDir(quovexDir()).filePath(name)));
        }
        QCOMPARE(contents, QSet<QByteArray>({"first {", "second {"}));
        QCOMPARE(log.lines().size(), 2);
    }

    // Only undecodable files are copied aside; decodable ones are simply replaced.
    void decodableFilesAreReplacedWithoutCopies() {
        writeBytes(filePath(), kOnePlaylistThenNumberThenAnother);
        save({playlist("playlist_1", "A")});
        save({playlist("playlist_1", "B")});
        // Replaced behind this run's back: still decodable, so no copy either.
        writeBytes(filePath(), R"({"playlists": []})");
        save({playlist("playlist_1", "C")});
        QVERIFY(asideFiles(quovexDir()).isEmpty());
        QCOMPARE(namesOf(load()), QStringList({"C"}));
    }

    void savesInQuickSuccessionEndWithTheLastDocument_data() {
        QTest::addColumn<QString>("between");
        QTest::newRow("saves only") << "";
        QTest::newRow("a load between") << "load";
        QTest::newRow("a delete and a load between") << "delete";
    }
    // 25 saves start without waiting. A load started just before save 12 must see "Version 11"; a
    // delete started there removes playlist_1, so that load sees nothing. The final load and file
    // must hold "Version 24", with no temporary files left.
    void savesInQuickSuccessionEndWithTheLastDocument() {
        QFETCH(QString, between);
        std::vector<QCoro::Task<bool>> saves;
        std::optional<QCoro::Task<QList<Playlist>>> loadBetween;
        std::optional<QCoro::Task<>> deleteBetween;
        for (int i = 0; i < 25; ++i) {
            if (i == 12 && between == "delete") {
                deleteBetween.emplace(PlaylistService::deletePlaylist("playlist_1"));
            }
            if (i == 12 && !between.isEmpty()) {
                loadBetween.emplace(PlaylistService::loadPlaylists());
            }
            saves.push_back(PlaylistService::savePlaylists(
                {playlist("playlist_1", "Version " + QString::number(i), 40)}));
        }
        // Operations see every write started before them, and nothing after.
        auto loadAfter = PlaylistService::loadPlaylists();
        if (deleteBetween) {
            QCoro::waitFor(*deleteBetween);
            QCOMPARE(namesOf(QCoro::waitFor(*loadBetween)), QStringList());
        } else if (loadBetween) {
            QCOMPARE(namesOf(QCoro::waitFor(*loadBetween)), QStringList({"Version 11"}));
        }
        QCOMPARE(namesOf(QCoro::waitFor(loadAfter)), QStringList({"Version 24"}));
        for (auto& task : saves) {
            QCoro::waitFor(task);
        }
        QCOMPARE(namesOf(load()), QStringList({"Version 24"}));
        QCOMPARE(QDir(quovexDir()).entryList(QDir::Files), QStringList({"playlists.json"}));
    }

    void deleteRemovesEveryPlaylistWithTheId() {
        // Every playlist carrying the id is removed, not only the first.
        save({playlist("playlist_1", "A"), playlist("playlist_2", "B"),
              playlist("playlist_1", "C")});
        QCoro::waitFor(PlaylistService::deletePlaylist("playlist_1"));
        QCOMPARE(namesOf(load()), QStringList({"B"}));
    }

    void deleteOfAnUnknownIdRewritesTheFile() {
        save({playlist("playlist_1", "A")});
        Json before = Json::parse(readBytes(filePath()).toStdString());
        QTest::qWait(2);  // so that the new savedAt differs
        QCoro::waitFor(PlaylistService::deletePlaylist("playlist_404"));
        Json after = Json::parse(readBytes(filePath()).toStdString());
        // Deleting an unknown id still rewrites the document: savedAt changes while playlists stay
        // equal.
        QVERIFY(before.at("savedAt") != after.at("savedAt"));
        QCOMPARE(after.at("playlists"), before.at("playlists"));
    }

    void deleteWithoutFileWritesAnEmptyDocument() {
        QCoro::waitFor(PlaylistService::deletePlaylist("playlist_1"));
        // Delete with no file writes a document with an empty playlists array.
        QCOMPARE(Json::parse(readBytes(filePath()).toStdString()).at("playlists"), Json::array());
    }

    void saveFailuresAreLoggedNotRaised() {
        // A plain file used as the home makes creating .quovex impossible, so the save must fail,
        // log one line and not throw.
        writeBytes(home_->filePath("blocker"), "a file where the directory should be");
        qputenv("USERPROFILE", home_->filePath("blocker").toUtf8());
        LogCapture log;
        save({playlist("playlist_1", "A")});
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines()[0].startsWith("Error saving playlists: "));
    }

    void undecodableFileThatCannotBeMovedIsNotReplaced() {
        // Directory permissions do not stop root, so the test is skipped for euid 0.
        if (geteuid() == 0) {
            QSKIP("file permissions do not bind the super-user");
        }
        writeBytes(filePath(), "broken");
        // A read-and-execute-only directory blocks moving the bad file aside; the save must log an
        // error and leave the file as it was. Permissions are restored before the checks so the
        // temporary directory can be removed.
        QFile::setPermissions(quovexDir(), QFile::ReadOwner | QFile::ExeOwner);
        LogCapture log;
        save({playlist("playlist_1", "A")});
        QFile::setPermissions(quovexDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(log.lines().value(0).startsWith("Error saving playlists: "));
        QCOMPARE(readBytes(filePath()), QByteArray("broken"));
    }

    void createNewPlaylist() {
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        // The id is "playlist_" plus createdAt in milliseconds, the time is local, and nothing is
        // written to disk.
        const Playlist p =
            PlaylistService::createNewPlaylist("Ideas", QColor::fromRgba(0xFF6B4EFF));
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(p.createdAt() && p.updatedAt());
        QCOMPARE(p.id(), "playlist_" + QString::number(p.createdAt()->millisecondsSinceEpoch()));
        QVERIFY(p.createdAt()->millisecondsSinceEpoch() >= before);
        QVERIFY(p.createdAt()->millisecondsSinceEpoch() <= after);
        QCOMPARE(p.updatedAt(), p.createdAt());
        QVERIFY(!p.createdAt()->isUtc());
        QCOMPARE(p.name(), "Ideas");
        QCOMPARE(p.color().rgba(), 0xFF6B4EFFu);
        QCOMPARE(p.itemCount(), 0);
        QVERIFY(p.items().isEmpty());
        QVERIFY(!p.description());
        QVERIFY(!QFileInfo::exists(filePath()));
    }
};

QTEST_GUILESS_MAIN(PlaylistServiceTest)
#include "test_playlist_service.moc"
