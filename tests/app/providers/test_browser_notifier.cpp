/*
 * Checks the browser notifier behind browserProvider: view mode and sizes, item selection, and the
 * working list of the selected playlist kept in step with the playlists file. Each test gets a
 * fresh temporary home through USERPROFILE, where the tests expect .quovex/playlists.json, and
 * PlaylistService writes seed playlists there before the container exists and reads them back
 * afterwards. start builds the container, listens to browserProvider counting deliveries, flushes
 * the first load and zeroes the count, so tests see only their own changes. Saves run
 * asynchronously: flush awaits them, and cleanup flushes before the container and directory are
 * dropped and the environment is restored.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

#include "app/providers/browser_provider.h"
#include "app/providers/selection_providers.h"
#include "app/providers/settings_provider.h"
#include "app/providers/store_providers.h"
#include "app/services/playlist_service.h"
#include "platform/prefs/in_memory_secure_store.h"
#include "platform/prefs/preference_store.h"
#include "platform/state/state.h"
#include "tests/support/await_task.h"

using namespace quovex::app;
using quovex::platform::state::ProviderContainer;
using quovex::platform::state::ProviderSubscription;
using quovex::test::awaitTask;

namespace {

// Every field follows from the id, so clip("b") made twice gives the same item; the date is fixed
// at 2024-01-01 UTC.
MediaItem clip(const QString& id) {
    return MediaItem(MediaItem::Fields{
        .id = id,
        .name = "Clip " + id,
        .artifactName = id + ".png",
        .type = "png",
        .kind = "image",
        .date = DateTime::utc(2024, 1, 1),
        .thumbColor = tileColorForId(id, false),
        .location = "renders/" + id + ".png",
        .metadata = ItemMetadata(ItemMetadata::Fields{.prompt = "p " + id}),
    });
}

// Keeps the order of the ids.
QList<MediaItem> clips(const QStringList& ids) {
    QList<MediaItem> list;
    for (const QString& id : ids) {
        list.append(clip(id));
    }
    return list;
}

// itemCount is taken from the id list, so a seeded playlist's count matches its items; colour and
// dates are fixed.
Playlist playlist(const QString& id, const QStringList& itemIds) {
    return Playlist(Playlist::Fields{.id = id,
                                     .name = "List " + id,
                                     .itemCount = int(itemIds.size()),
                                     .color = QColor::fromRgba(0xFF6B4EFF),
                                     .createdAt = DateTime::local(2024, 5, 1),
                                     .updatedAt = DateTime::local(2024, 5, 2),
                                     .items = clips(itemIds)});
}

QStringList idsOf(const QList<MediaItem>& items) {
    QStringList ids;
    for (const MediaItem& item : items) {
        ids.append(item.id());
    }
    return ids;
}

QStringList idsOf(const QList<Playlist>& playlists) {
    QStringList ids;
    for (const Playlist& p : playlists) {
        ids.append(p.id());
    }
    return ids;
}

using Operation = std::function<void(BrowserNotifier&)>;
using Reading = std::function<double(const BrowserState&)>;

}  // namespace

// Lets the sizesAreClamped rows carry the callables as data columns.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Reading)

class TestBrowserNotifier : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home_;
    // HOME and USERPROFILE as they were before the run, put back after each test.
    QByteArray savedHome_;
    QByteArray savedUserProfile_;
    std::unique_ptr<ProviderContainer> container_;
    // Keeps browserProvider listened and counts its deliveries into notifications_; released
    // before the container goes.
    ProviderSubscription subscription_;
    // Deliveries since start zeroed it; tests use it to tell a real change from a no-op.
    int notifications_ = 0;

    // Where the tests expect the playlists file inside the temporary home.
    QString filePath() const { return home_->filePath(".quovex/playlists.json"); }

    // A browser over a playlists file holding `stored` (none: no file).
    void start(const QList<Playlist>& stored = {}, bool defaultToListView = false) {
        // An empty list writes nothing, so start() runs with no file at all.
        if (!stored.isEmpty()) {
            awaitTask(PlaylistService::savePlaylists(stored));
        }
        // Only the list-view setting is overridden; preferences and stores come from the
        // container's defaults.
        container_ = std::make_unique<ProviderContainer>(
            std::vector{defaultToListViewProvider.overrideWithValue(defaultToListView)});
        subscription_ = container_->listen(
            browserProvider, [this](const auto&, const BrowserState&) { ++notifications_; });
        // flush waits for the file's first read, and the count is zeroed after it so loading
        // deliveries don't count.
        flush();
        notifications_ = 0;
    }

    BrowserNotifier& notifier() { return container_->read(browserProvider.notifier()); }
    BrowserState state() { return container_->read(browserProvider); }
    // Awaits the notifier's pending load and saves.
    void flush() { awaitTask(notifier().flush()); }

    // Reads the file back through the same service the notifier saves with.
    QList<Playlist> stored() { return awaitTask(PlaylistService::loadPlaylists()); }

    // Removes the file, so that a later write shows as a new file.
    void forgetFile() { QVERIFY(QFile::remove(filePath())); }

  private slots:
    void initTestCase() {
        // Saved once for the whole run; qgetenv gives an empty value for an unset variable, which
        // cleanup treats as unset.
        savedUserProfile_ = qgetenv("USERPROFILE");
        savedHome_ = qgetenv("HOME");
    }

    void init() {
        // A new home per test keeps each test's playlists file apart.
        home_ = std::make_unique<QTemporaryDir>();
        QVERIFY(home_->isValid());
        qputenv("USERPROFILE", home_->path().toUtf8());
        notifications_ = 0;
    }

    void cleanup() {
        // Pending saves are flushed while this test's home is still in the environment, so they
        // can't land in the next one.
        if (container_) {
            flush();
        }
        // The subscription is dropped before the container it listens to.
        subscription_ = {};
        container_.reset();
        qputenv("HOME", savedHome_);
        if (savedUserProfile_.isEmpty()) {
            qunsetenv("USERPROFILE");
        } else {
            qputenv("USERPROFILE", savedUserProfile_);
        }
        // The directory goes last, after everything that could still write to it.
        home_.reset();
    }

    void startsInTheModeOfTheSettingWithTheFirstPlaylistSelected_data() {
        QTest::addColumn<bool>("defaultToListView");
        QTest::newRow("grid") << false;
        QTest::newRow("list") << true;
    }
    void startsInTheModeOfTheSettingWithTheFirstPlaylistSelected() {
        QFETCH(bool, defaultToListView);
        // With two stored playlists the first is selected and its items become the working list;
        // the sizes below are the starting values.
        start({playlist("playlist_1", {"a", "b"}), playlist("playlist_2", {"c"})},
              defaultToListView);
        const BrowserState s = state();
        QCOMPARE(s.isGridView(), !defaultToListView);
        QCOMPARE(idsOf(s.playlists()), QStringList({"playlist_1", "playlist_2"}));
        QVERIFY(s.selectedPlaylist());
        QCOMPARE(s.selectedPlaylist()->id(), "playlist_1");
        QCOMPARE(idsOf(s.playlistItems()), QStringList({"a", "b"}));
        QCOMPARE(s.gridZoom(), 0.5);
        QCOMPARE(s.detailPanelWidth(), 500.0);
        QCOMPARE(s.playlistHeight(), 140.0);
        QVERIFY(s.showPlaylistArea());
        QCOMPARE(s.activeContext(), BrowserContext::grid);
    }

    // The window asks for the browser state before the settings have loaded:
    // the mode is still the one the stored setting names, once it is read;
    // a change of the setting after that leaves the running mode alone.
    void startsInTheModeOfTheStoredSettingReadAfterwards_data() {
        QTest::addColumn<bool>("stored");
        QTest::newRow("list") << true;
        QTest::newRow("grid") << false;
    }
    void startsInTheModeOfTheStoredSettingReadAfterwards() {
        QFETCH(bool, stored);
        // A preferences file written before the container exists, holding only the list-view key.
        const QString prefs = home_->filePath("preferences.json");
        {
            QFile file(prefs);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(stored ? R"({"settings_default_list_view": true})"
                              : R"({"settings_default_list_view": false})");
        }
        // No override of defaultToListViewProvider here, so the mode comes from the preference
        // store.
        container_ = std::make_unique<ProviderContainer>(std::vector{
            preferenceStoreProvider.overrideWithValue(
                awaitTask(quovex::platform::PreferenceStore::open(prefs))),
            secureStoreProvider.overrideWithValue(std::shared_ptr<quovex::platform::SecureStore>(
                std::make_shared<quovex::platform::InMemorySecureStore>()))});
        subscription_ = container_->listen(browserProvider, [](const auto&, const auto&) {});
        // Before the settings are read the browser reports grid mode.
        QVERIFY(state().isGridView());
        awaitTask(container_->read(settingsProvider.notifier()).flush());
        // Once read, a stored list-view setting switches to list mode and hides the playlist area.
        QCOMPARE(state().isGridView(), !stored);
        QCOMPARE(state().showPlaylistArea(), !stored);

        // Flipping the setting now leaves the running mode as it was.
        container_->read(settingsProvider.notifier()).setDefaultToListView(!stored);
        awaitTask(container_->read(settingsProvider.notifier()).flush());
        QCOMPARE(state().isGridView(), !stored);
    }

    void startsWithoutPlaylistsWhenTheFileIsMissing() {
        start();
        // No file gives no playlists, no selection and an empty working list.
        QVERIFY(state().playlists().isEmpty());
        QVERIFY(!state().selectedPlaylist());
        QVERIFY(state().playlistItems().isEmpty());
    }

    void sizesAreClamped_data() {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<Reading>("reading");
        QTest::addColumn<double>("expected");
        const Reading width = [](const BrowserState& s) { return s.detailPanelWidth(); };
        const Reading grid = [](const BrowserState& s) { return s.gridZoom(); };
        const Reading strip = [](const BrowserState& s) { return s.playlistZoom(); };
        const Reading height = [](const BrowserState& s) { return s.playlistHeight(); };
        auto op = [](auto f) { return Operation(f); };
        // The detail panel width is held in 280 to 500: 200 becomes 280, 900 becomes 500, 321
        // stays.
        QTest::newRow("width 200")
            << op([](auto& n) { n.setDetailPanelWidth(200); }) << width << 280.0;
        QTest::newRow("width 900")
            << op([](auto& n) { n.setDetailPanelWidth(900); }) << width << 500.0;
        QTest::newRow("width 321")
            << op([](auto& n) { n.setDetailPanelWidth(321); }) << width << 321.0;
        // Grid zoom is held in 0 to 1; playlist zoom is capped at 1.
        QTest::newRow("grid 1.5") << op([](auto& n) { n.setGridZoom(1.5); }) << grid << 1.0;
        QTest::newRow("grid -1") << op([](auto& n) { n.setGridZoom(-1); }) << grid << 0.0;
        QTest::newRow("strip 2") << op([](auto& n) { n.setPlaylistZoom(2); }) << strip << 1.0;
        QTest::newRow("strip 0.25")
            << op([](auto& n) { n.setPlaylistZoom(0.25); }) << strip << 0.25;
        // Playlist height is rounded to a multiple of 4, halves up, then held in 100 to 400: 143/4
        // = 35.75 gives 144, 142/4 = 35.5 gives 144, 50 gives 100 and 1000 gives 400.
        QTest::newRow("height 143")
            << op([](auto& n) { n.setPlaylistHeight(143); }) << height << 144.0;
        QTest::newRow("height 142 (half up)")
            << op([](auto& n) { n.setPlaylistHeight(142); }) << height << 144.0;
        QTest::newRow("height 50")
            << op([](auto& n) { n.setPlaylistHeight(50); }) << height << 100.0;
        QTest::newRow("height 1000")
            << op([](auto& n) { n.setPlaylistHeight(1000); }) << height << 400.0;
    }
    void sizesAreClamped() {
        QFETCH(Operation, operation);
        QFETCH(Reading, reading);
        QFETCH(double, expected);
        start();
        operation(notifier());
        QCOMPARE(reading(state()), expected);
        // Each setter call gives one delivery; 900 ends at 500, the starting width, and still
        // notifies once.
        QCOMPARE(notifications_, 1);
    }

    void aPlaylistHeightThatRoundsToTheCurrentOneChangesNothing() {
        start();
        // 141/4 = 35.25 rounds to 35, giving 140, the current height, so nothing changes and
        // nobody is notified.
        notifier().setPlaylistHeight(141);
        QCOMPARE(state().playlistHeight(), 140.0);
        QCOMPARE(notifications_, 0);
    }

    void listModeAndBackRestoresTheSidebar_data() {
        QTest::addColumn<bool>("collapsed");
        QTest::newRow("collapsed") << true;
        QTest::newRow("expanded") << false;
    }
    void listModeAndBackRestoresTheSidebar() {
        QFETCH(bool, collapsed);
        start();
        // Optionally collapses the sidebar, then hides the playlist area, so each row shows both
        // being restored.
        if (collapsed) {
            notifier().togglePlaylistCollapsed();
        }
        notifier().toggleShowPlaylistArea();
        QVERIFY(!state().showPlaylistArea());

        // List mode collapses the sidebar and hides the playlist area, remembering the earlier
        // collapsed flag in playlistCollapsedBeforeListView.
        notifier().setGridView(false);
        QVERIFY(!state().isGridView());
        QVERIFY(state().isPlaylistCollapsed());
        QVERIFY(!state().showPlaylistArea());
        QCOMPARE(state().playlistCollapsedBeforeListView(), collapsed);

        // Back in grid mode the remembered flag returns and the playlist area shows again,
        // although it was hidden before list mode.
        notifier().setGridView(true);
        QVERIFY(state().isGridView());
        QCOMPARE(state().isPlaylistCollapsed(), collapsed);
        QVERIFY(state().showPlaylistArea());
    }

    void askingForTheShownModeChangesNothing() {
        start();
        // Already in grid mode: no change, no delivery.
        notifier().setGridView(true);
        QCOMPARE(notifications_, 0);
        notifier().setGridView(false);
        notifier().togglePlaylistCollapsed();  // expanded while in list mode
        // Switching to list and toggling are the two deliveries; asking for list mode again
        // changes nothing and doesn't collapse the sidebar a second time.
        notifier().setGridView(false);
        QCOMPARE(notifications_, 2);
        QVERIFY(!state().isPlaylistCollapsed());
    }

    void selectionOperations() {
        start();
        // selectItem makes a one-item selection and shows that item.
        notifier().selectItem(clip("a"));
        QCOMPARE(state().selectedItem()->id(), "a");
        QCOMPARE(state().selectedItemIds(), QSet<QString>({"a"}));

        // Toggling an unselected item adds its id and shows it.
        notifier().toggleItemSelection(clip("b"));
        QCOMPARE(state().selectedItemIds(), QSet<QString>({"a", "b"}));
        QCOMPARE(state().selectedItem()->id(), "b");

        // Toggling a selected tile drops its id but keeps it as the shown tile.
        notifier().toggleItemSelection(clip("a"));
        QCOMPARE(state().selectedItemIds(), QSet<QString>({"b"}));
        QCOMPARE(state().selectedItem()->id(), "a");

        // selectAllItems replaces the ids and shows the item given.
        notifier().selectAllItems({"a", "b", "c"}, clip("c"));
        QCOMPARE(state().selectedItemIds(), QSet<QString>({"a", "b", "c"}));
        QCOMPARE(state().selectedItem()->id(), "c");

        notifier().clearSelection();
        QVERIFY(state().selectedItemIds().isEmpty());
        QVERIFY(!state().selectedItem());

        notifier().setActiveContext(BrowserContext::playlist);
        QCOMPARE(state().activeContext(), BrowserContext::playlist);
        // The context's text is the enum type name, a dot and the value name.
        QCOMPARE(browserContextText(BrowserContext::playlist), "BrowserContext.playlist");
    }

    // The detail panel shows the selected tile; in another place it is not listed.
    void goingElsewhereDropsTheSelection_data() {
        QTest::addColumn<std::optional<QString>>("project");
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("another space")
            << std::optional<QString>("demo") << QStringList{"b"} << true;
        QTest::newRow("the root") << std::optional<QString>("demo") << QStringList{} << true;
        QTest::newRow("another project")
            << std::optional<QString>("other") << QStringList{"a"} << true;
        // Each row changes at most one of project and space path; the last row sets the same place
        // again.
        QTest::newRow("the same place again")
            << std::optional<QString>("demo") << QStringList{"a"} << false;
    }
    void goingElsewhereDropsTheSelection() {
        QFETCH(std::optional<QString>, project);
        QFETCH(QStringList, path);
        QFETCH(bool, dropped);
        start();
        // Starts in project demo, space path a, with two items selected.
        container_->read(selectedProjectNameProvider.notifier()).setState(QString("demo"));
        container_->read(selectedSpacePathProvider.notifier()).setState(QStringList{"a"});
        notifier().selectAllItems({"x", "y"}, clip("x"));
        notifications_ = 0;
        container_->read(selectedProjectNameProvider.notifier()).setState(project);
        container_->read(selectedSpacePathProvider.notifier()).setState(QStringList(path));
        // Leaving the place clears both the shown item and the ids in one delivery; setting the
        // same values again changes nothing.
        QCOMPARE(!state().selectedItem(), dropped);
        QCOMPARE(state().selectedItemIds().isEmpty(), dropped);
        QCOMPARE(notifications_, dropped ? 1 : 0);
    }

    void addingAnItemAlreadyInThePlaylistChangesAndWritesNothing() {
        start({playlist("playlist_1", {"a", "b"})});
        // With the file gone, any save would show up as a new file.
        forgetFile();
        // Items are matched by id: b, then a and b, are already in the playlist, so nothing is
        // added, notified or written.
        notifier().addToPlaylist(clip("b"));
        notifier().addMultipleToPlaylist(clips({"a", "b"}));
        flush();
        QCOMPARE(notifications_, 0);
        QVERIFY(!QFile::exists(filePath()));
    }

    void addingSeveralAppendsTheNewOnesInOrderAndSavesOnce() {
        start({playlist("playlist_1", {"b"})});
        // Only a and c are new; they go after the stored b, in drop order.
        notifier().addMultipleToPlaylist(clips({"a", "b", "c"}));
        // The working list and the saved playlist change together.
        QCOMPARE(notifications_, 1);
        QCOMPARE(idsOf(state().playlistItems()), QStringList({"b", "a", "c"}));
        QCOMPARE(state().selectedPlaylist()->itemCount(), 3);
        QCOMPARE(idsOf(state().playlists().first().items()), QStringList({"b", "a", "c"}));
        flush();
        const QList<Playlist> file = stored();
        QCOMPARE(file.size(), 1);
        QCOMPARE(idsOf(file.first().items()), QStringList({"b", "a", "c"}));
        QCOMPARE(file.first().itemCount(), 3);
    }

    void aDropOfThousandsIsOneChangeAndSurvivesARestart() {
        QStringList stored;
        QStringList dropped;
        // Ten thousand stored ids and ten thousand new ones, plus s5, which is already stored and
        // skipped, so the list ends at 20000.
        for (int i = 0; i < 10000; ++i) {
            stored.append(QStringLiteral("s%1").arg(i));
            dropped.append(QStringLiteral("d%1").arg(i));
        }
        dropped.append(QStringLiteral("s5"));
        start({playlist("playlist_1", stored)});
        QCOMPARE(state().playlistItems().size(), 10000);
        notifier().addMultipleToPlaylist(clips(dropped));
        QCOMPARE(notifications_, 1);
        QCOMPARE(state().playlistItems().size(), 20000);
        QCOMPARE(state().playlists().first().itemCount(), 20000);
        // Index 19999 holds the last dropped item, d9999; moving it to 0 puts it first, then the
        // second move reaches deep into the list.
        notifier().reorderPlaylist(19999, 0);
        notifier().reorderPlaylist(3, 15000);
        const QStringList expected = idsOf(state().playlistItems());
        QCOMPARE(expected.first(), QStringLiteral("d9999"));
        flush();

        // A new start reads the same order back.
        subscription_ = {};
        container_.reset();
        start();
        QCOMPARE(idsOf(state().playlistItems()), expected);
        QCOMPARE(state().selectedPlaylist()->itemCount(), 20000);
    }

    void reorderMovesToTheIndexBeforeTheTarget_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("expected");
        // to counts positions before the item is taken out: for 0 to 3 in a b c d, a is removed,
        // leaving b c d, and goes in at 3 − 1 = 2, giving b c a d; moving toward the front, 3 to 0
        // inserts at 0.
        QTest::newRow("0 to 3") << 0 << 3 << QStringList({"b", "c", "a", "d"});
        QTest::newRow("3 to 0") << 3 << 0 << QStringList({"d", "a", "b", "c"});
        QTest::newRow("1 to 4 (the end)") << 1 << 4 << QStringList({"a", "c", "d", "b"});
        QTest::newRow("2 to 2") << 2 << 2 << QStringList({"a", "b", "c", "d"});
        // A target past the end is clamped, so 0 to 9 moves a to the end.
        QTest::newRow("0 to 9 (clamped)") << 0 << 9 << QStringList({"b", "c", "d", "a"});
    }
    void reorderMovesToTheIndexBeforeTheTarget() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, expected);
        start({playlist("playlist_1", {"a", "b", "c", "d"})});
        notifier().reorderPlaylist(from, to);
        QCOMPARE(idsOf(state().playlistItems()), expected);
        flush();
        // The reordered list is what gets saved.
        QCOMPARE(idsOf(stored().first().items()), expected);
    }

    void removingSavesTheRest() {
        start({playlist("playlist_1", {"a", "b", "c"})});
        // Removal is by index: 1 removes b.
        notifier().removeFromPlaylist(1);
        QCOMPARE(idsOf(state().playlistItems()), QStringList({"a", "c"}));
        flush();
        QCOMPARE(idsOf(stored().first().items()), QStringList({"a", "c"}));
    }

    void editsWithoutASelectedPlaylistStayInMemory() {
        // Without a file no playlist is selected, yet the working list changes: a, then a b c, 2
        // to 0 gives c a b, and removing index 1 leaves c b; nothing is written.
        start();
        notifier().addToPlaylist(clip("a"));
        notifier().addMultipleToPlaylist(clips({"b", "c"}));
        notifier().reorderPlaylist(2, 0);
        notifier().removeFromPlaylist(1);
        QCOMPARE(idsOf(state().playlistItems()), QStringList({"c", "b"}));
        flush();
        QVERIFY(!QFile::exists(filePath()));
    }

    void theFileEndsWithTheLatestEdits() {
        start({playlist("playlist_1", {}), playlist("playlist_2", {"x"})});
        for (int i = 0; i < 20; ++i) {
            // The twenty adds go to playlist_1, the selected one, which starts empty; 19 to 0 then
            // puts item 19 first.
            notifier().addToPlaylist(clip(QString::number(i)));
        }
        notifier().reorderPlaylist(19, 0);
        // After flush the file holds the last state, with playlist_2 untouched.
        flush();
        const QList<Playlist> file = stored();
        QCOMPARE(idsOf(file), QStringList({"playlist_1", "playlist_2"}));
        QCOMPARE(idsOf(file.first().items()), idsOf(state().playlistItems()));
        QCOMPARE(file.first().items().first().id(), "19");
        QCOMPARE(idsOf(file.last().items()), QStringList({"x"}));
    }

    void selectingAnotherPlaylistSavesTheCurrentOneFirst() {
        start({playlist("playlist_1", {"a"}), playlist("playlist_2", {"x", "y"})});
        const Playlist second = state().playlists().last();
        // Without a save of its own, as when the strip edits the list.
        notifier().removeFromPlaylist(0);
        // Selecting playlist_2 first writes the edited working list into playlist_1, in memory and
        // in the file, then loads playlist_2's items.
        notifier().selectPlaylist(second);
        QCOMPARE(state().selectedPlaylist()->id(), "playlist_2");
        QCOMPARE(idsOf(state().playlistItems()), QStringList({"x", "y"}));
        QVERIFY(state().playlists().first().items().isEmpty());
        flush();
        QVERIFY(stored().first().items().isEmpty());
    }

    void selectingTheSelectedPlaylistNeitherSavesNorResets() {
        start({playlist("playlist_1", {"a"})});
        forgetFile();
        // Same id as the selected playlist: the passed items are ignored, the working list stays
        // a, and nothing is notified or saved.
        notifier().selectPlaylist(playlist("playlist_1", {"other"}));
        flush();
        QCOMPARE(notifications_, 0);
        QCOMPARE(idsOf(state().playlistItems()), QStringList({"a"}));
        QVERIFY(!QFile::exists(filePath()));
    }

    void createdPlaylistsAreAppendedAndWrittenBeforeTheTaskEnds() {
        start({playlist("playlist_1", {"a"})});
        // The new playlist gets an id beginning playlist_ and is appended, and the selection stays
        // where it was.
        const Playlist created =
            awaitTask(notifier().createPlaylist("Trip", QColor::fromRgba(0xFF00B894)));
        QVERIFY(created.id().startsWith("playlist_"));
        QCOMPARE(created.name(), "Trip");
        QCOMPARE(idsOf(state().playlists()), QStringList({"playlist_1", created.id()}));
        QCOMPARE(state().selectedPlaylist()->id(), "playlist_1");
        // stored() runs right after the task, without a flush, so the write is done by the time
        // the task ends.
        QCOMPARE(idsOf(stored()), QStringList({"playlist_1", created.id()}));
    }

    void aPlaylistCreatedBeforeTheFileIsReadKeepsTheStoredOnes() {
        awaitTask(PlaylistService::savePlaylists({playlist("playlist_1", {"a"})}));
        // No start here: no subscription and no flush, so the file hasn't been read when
        // createPlaylist runs.
        container_ = std::make_unique<ProviderContainer>(
            std::vector{defaultToListViewProvider.overrideWithValue(false)});
        const Playlist created = awaitTask(notifier().createPlaylist("Early", Qt::red));
        // The stored playlist stays ahead of the created one, both in the state and in the file.
        QCOMPARE(idsOf(state().playlists()), QStringList({"playlist_1", created.id()}));
        QCOMPARE(idsOf(stored()), QStringList({"playlist_1", created.id()}));
    }

    // The file's first read can land seconds after the window shows.
    void editsBeforeTheFileIsReadAreKeptAndSaved_data() {
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("behind the stored playlist's items")
            << true << QStringList({"a", "b", "x", "y"});
        QTest::newRow("no playlist to keep them in") << false << QStringList({"x", "b", "y"});
    }
    void editsBeforeTheFileIsReadAreKeptAndSaved() {
        QFETCH(bool, withFile);
        QFETCH(QStringList, expected);
        if (withFile) {
            awaitTask(PlaylistService::savePlaylists({playlist("playlist_1", {"a", "b"})}));
        }
        container_ = std::make_unique<ProviderContainer>(
            std::vector{defaultToListViewProvider.overrideWithValue(false)});
        // Before the file is read: x b z, removing index 2 drops z, and y gives x b y, with no
        // playlist selected yet.
        notifier().addMultipleToPlaylist(clips({"x", "b", "z"}));
        notifier().removeFromPlaylist(2);
        notifier().addToPlaylist(clip("y"));
        QVERIFY(!state().selectedPlaylist());
        flush();
        // With a file, the early items go after the stored a b, the duplicate b dropped, giving a
        // b x y and a count of 4, which is saved; without one they stay x b y in memory only.
        QCOMPARE(idsOf(state().playlistItems()), expected);
        if (withFile) {
            QCOMPARE(state().selectedPlaylist()->itemCount(), 4);
            QCOMPARE(idsOf(stored().first().items()), expected);
        } else {
            QVERIFY(!QFile::exists(filePath()));
        }
    }

    void updatingRenamesEveryCopyAndTheSelection() {
        start({playlist("playlist_1", {"a"}), playlist("playlist_2", {})});
        // updatePlaylist takes the id, then the colour, then the name.
        awaitTask(notifier().updatePlaylist("playlist_1", QColor::fromRgba(0xFFD63031), "Best"));
        QCOMPARE(state().playlists().first().name(), "Best");
        QCOMPARE(state().playlists().first().color(), QColor::fromRgba(0xFFD63031));
        // The selected playlist is renamed as well as its entry in the list; playlist_2 keeps its
        // name.
        QCOMPARE(state().selectedPlaylist()->name(), "Best");
        QCOMPARE(state().playlists().last().name(), "List playlist_2");
        QCOMPARE(stored().first().name(), "Best");
        // The update leaves the saved items unchanged.
        QCOMPARE(idsOf(stored().first().items()), QStringList({"a"}));
    }

    void deletingTheSelectedPlaylistSelectsTheFirstRemaining() {
        start({playlist("playlist_1", {"a"}), playlist("playlist_2", {"x", "y"})});
        // Deleting the selected playlist selects the first one left, loads its items and saves.
        awaitTask(notifier().deletePlaylist("playlist_1"));
        QCOMPARE(idsOf(state().playlists()), QStringList({"playlist_2"}));
        QCOMPARE(state().selectedPlaylist()->id(), "playlist_2");
        QCOMPARE(idsOf(state().playlistItems()), QStringList({"x", "y"}));
        QCOMPARE(idsOf(stored()), QStringList({"playlist_2"}));

        // With none left there is no selection, the working list empties and the saved list is
        // empty.
        awaitTask(notifier().deletePlaylist("playlist_2"));
        QVERIFY(state().playlists().isEmpty());
        QVERIFY(!state().selectedPlaylist());
        QVERIFY(state().playlistItems().isEmpty());
        QVERIFY(stored().isEmpty());
    }

    void deletingAnotherPlaylistKeepsTheSelection() {
        start({playlist("playlist_1", {"a"}), playlist("playlist_2", {"x"})});
        // b is added without a save of its own; the delete's save carries it, so the file has
        // playlist_1 with a and b.
        notifier().addToPlaylist(clip("b"));
        awaitTask(notifier().deletePlaylist("playlist_2"));
        QCOMPARE(state().selectedPlaylist()->id(), "playlist_1");
        QCOMPARE(idsOf(state().playlistItems()), QStringList({"a", "b"}));
        QCOMPARE(idsOf(stored()), QStringList({"playlist_1"}));
        QCOMPARE(idsOf(stored().first().items()), QStringList({"a", "b"}));
    }

    void playbackModeStartsOff() {
        start();
        // Playback mode is off in a fresh container.
        QVERIFY(!container_->read(playbackModeActiveProvider));
    }
};

QTEST_MAIN(TestBrowserNotifier)
#include "test_browser_notifier.moc"
