// The main road end to end: the whole application, as start-up builds it,
// browsing a small sample tenant that quovex-demo-service's parts serve on
// loopback (asset service, media, control plane), as an anonymous user. The
// user's actions go through the real widgets: the header's drop-downs, the
// grid's context menu. Timers run on a fake clock that the test moves on.
#include <QComboBox>
#include <QListView>
#include <QMenu>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <set>

#include "app/demo/demo_snapshot.h"
#include "app/demo/demo_tour.h"
#include "app/demo/project_picker.h"
#include "app/demo/window_paint_watch.h"
#include "app/providers/paged_items_provider.h"
#include "app/providers/search_providers.h"
#include "app/providers/selection_providers.h"
#include "app/providers/settings_provider.h"
#include "app/providers/store_providers.h"
#include "app/startup.h"
#include "app/theme/quovex_theme.h"
#include "app/views/common/dialog_frame.h"
#include "app/views/grid/media_views.h"
#include "app/views/header/header_bar.h"
#include "platform/async/event_loop.h"
#include "platform/async/fake_clock.h"
#include "platform/prefs/in_memory_secure_store.h"
#include "platform/prefs/preference_store.h"
#include "platform/state/clock_provider.h"
#include "tests/app/views/browse_fixture.h"
#include "tests/support/await_task.h"
#include "tools/demo_service/demo_asset_service.h"
#include "tools/demo_service/demo_control_plane.h"
#include "tools/demo_service/media_file_server.h"
#include "tools/demo_service/tenant_file.h"

using namespace quovex::app;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using IdSet = std::set<QString>;

namespace {

// The small tenant, generated once for every test.
struct Tenant {
    // Removed with the Tenant; the generator writes below its "tenant" directory.
    QTemporaryDir dir;
    Json json;
    QString file() const { return dir.filePath(QStringLiteral("tenant/tenant.json")); }
    QString media() const { return dir.filePath(QStringLiteral("tenant/media")); }
};
// Created in initTestCase and deleted in cleanupTestCase; every helper below reads its parsed
// json.
Tenant* tenant = nullptr;

QString text(const Json& value) {
    return QString::fromStdString(value.get<std::string>());
}

// A missing key counts as false; contains guards the indexing of a const object.
bool flag(const Json& object, const char* key) {
    return object.contains(key) && object[key].get<bool>();
}

// "qref://project/a/b/name.kind" -> {"project", "a", "b"}
QStringList containersOf(const QString& qref) {
    // Drops the seven-character prefix and the last part, the item's name. The tests then read [0]
    // and [1], so a subject needs at least a project and a space.
    QStringList parts = qref.mid(int(qstrlen("qref://"))).split('/');
    parts.removeLast();
    return parts;
}

// The revisions an expansion shows: not deprecated (unless included), one
// per number, newest first.
std::vector<Json> shownRevisions(const Json& item, bool includeDeprecated,
                                 const std::set<int>& alsoDeprecated = {}) {
    // std::greater orders newest first; when numbers repeat, the revision listed later overwrites
    // the earlier one.
    std::map<int, Json, std::greater<>> byNumber;
    for (const Json& revision : item["revisions"]) {
        byNumber[revision["number"].get<int>()] = revision;
    }
    std::vector<Json> shown;
    for (const auto& [number, revision] : byNumber) {
        // alsoDeprecated lets a test treat revisions it deprecated through the UI as deprecated
        // without editing the json; includeDeprecated overrides both checks.
        if (includeDeprecated || (!flag(revision, "deprecated") && !alsoDeprecated.count(number))) {
            shown.push_back(revision);
        }
    }
    return shown;
}

// The tile ids an item expands into (it has at most 30 clips).
IdSet clipIds(const Json& item, bool includeDeprecated, const std::set<int>& alsoDeprecated = {}) {
    // Ids have the form qref?r=N&a=name. A revision left with no shown artifacts gives one tile
    // qref?r=N; for example, revision 3 with artifacts a and b gives "…?r=3&a=a" and "…?r=3&a=b".
    const QString qref = text(item["qref"]);
    IdSet ids;
    for (const Json& revision : shownRevisions(item, includeDeprecated, alsoDeprecated)) {
        const QString revisionQref =
            qref + QStringLiteral("?r=%1").arg(revision["number"].get<int>());
        bool any = false;
        for (const Json& artifact : revision["artifacts"]) {
            if (includeDeprecated || !flag(artifact, "deprecated")) {
                ids.insert(revisionQref + QStringLiteral("&a=") + text(artifact["name"]));
                any = true;
            }
        }
        if (!any) {
            ids.insert(revisionQref);
        }
    }
    return ids;
}

// The first item of the file with two revisions shown whose newest one shows
// an artifact: the item the tests act on.
const Json& subjectItem() {
    // Deprecated items are skipped. Two shown revisions are needed so that deprecating the newest
    // still leaves the item a tile, and the newest must show an artifact so that an "&a=" tile
    // exists to act on.
    for (const Json& item : tenant->json["items"]) {
        if (flag(item, "deprecated")) {
            continue;
        }
        const std::vector<Json> revisions = shownRevisions(item, false);
        if (revisions.size() < 2) {
            continue;
        }
        for (const Json& artifact : revisions.front()["artifacts"]) {
            if (!flag(artifact, "deprecated")) {
                return item;
            }
        }
    }
    throw std::runtime_error("the sample tenant has no item with two revisions");
}

// The item the first step of the live feed adds a revision to.
const Json& firstLiveItem() {
    // The live-feed test expects the new revision to carry the artifacts of this item's last
    // listed revision, so that revision must have some.
    for (const Json& item : tenant->json["items"]) {
        if (!flag(item, "deprecated") && !item["revisions"].empty() &&
            !item["revisions"].back()["artifacts"].empty()) {
            return item;
        }
    }
    throw std::runtime_error("the sample tenant has no item for the live feed");
}

// Items listed below `project`/`space` (nested spaces too), not deprecated.
IdSet itemsBelow(const QString& project, const QString& space) {
    // The trailing slash in the prefix keeps space "s" from matching space "s2".
    const QString prefix = QStringLiteral("qref://%1/%2/").arg(project, space);
    IdSet qrefs;
    for (const Json& item : tenant->json["items"]) {
        const QString qref = text(item["qref"]);
        if (qref.startsWith(prefix) && !flag(item, "deprecated")) {
            qrefs.insert(qref);
        }
    }
    return qrefs;
}

// How many different colours the rectangle of `image` holds: painted
// thumbnails have hundreds, an empty grid a handful.
int colourCount(const QImage& image, const QRect& rect) {
    // Samples every second pixel in both directions, a quarter of the rectangle.
    std::set<QRgb> colours;
    for (int y = rect.top(); y <= rect.bottom(); y += 2) {
        for (int x = rect.left(); x <= rect.right(); x += 2) {
            colours.insert(image.pixel(x, y));
        }
    }
    return int(colours.size());
}

// A step of the test's own after the tour's: a dialog over the grid.
TourStep dialogStep() {
    // showDialogNow returns null when nothing opened, and the step then fails with that text. The
    // object name lets the test find the frame after the tour.
    return {QStringLiteral("dialog"), [](TourContext& tour) -> QCoro::Task<std::optional<QString>> {
                auto* frame = new DialogFrame(QStringLiteral("Delete \"R&D\"?"));
                frame->addButton(QStringLiteral("Cancel"));
                frame->addButton(QStringLiteral("Delete"), DialogFrame::ButtonRole::destructive);
                frame->setObjectName(QStringLiteral("tourDialog"));
                if (!showDialogNow(tour.window(), frame, {})) {
                    co_return QStringLiteral("the dialog did not open");
                }
                co_await tour.pause(std::chrono::milliseconds(100));
                co_return std::nullopt;
            }};
}

// A step that cannot do what it says.
TourStep failingStep() {
    // The condition never holds, so after 500 ms the wait gives false and the step reports
    // "nothing showed".
    return {QStringLiteral("broken"), [](TourContext& tour) -> QCoro::Task<std::optional<QString>> {
                const bool shown = co_await tour.waitUntil([] { return false; }, 500ms);
                co_return shown ? std::nullopt
                                : std::optional<QString>(QStringLiteral("nothing showed"));
            }};
}

// Points an environment variable elsewhere while alive.
class EnvironmentValue {
  public:
    // Records whether the variable was set, and its value, before overwriting it. That is how the
    // destructor tells a variable set to empty apart from an unset one; name_ is kept as a
    // pointer, so the name must outlive the object, as the literals used here do.
    EnvironmentValue(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), previous_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~EnvironmentValue() {
        if (had_) {
            qputenv(name_, previous_);
        } else {
            qunsetenv(name_);
        }
    }
    // Not copyable: a copy would restore the old value twice.
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

  private:
    const char* name_;
    bool had_;
    QByteArray previous_;
};

// The demo's services over a fresh copy of the tenant and the application
// started against them, with its own home, data and preference files.
class DemoRun {
  public:
    // dir_ is declared before media_ and the environment values, so it exists when their paths are
    // built. clock is declared before all of them, so it is ready when startApplication receives
    // it.
    explicit DemoRun(const QString& tenantId = QStringLiteral("demo"))
        : media_(tenant->media()),
          home_("HOME", dir_.filePath("home").toUtf8()),
          config_("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8()),
          data_("XDG_DATA_HOME", dir_.filePath("data").toUtf8()),
          cache_("XDG_CACHE_HOME", dir_.filePath("cache").toUtf8()) {
        if (!media_.listen()) {
            throw std::runtime_error("the media server cannot listen");
        }
        // Each run loads the tenant file again into its own service, which is stopped with the
        // run.
        service_ = std::make_unique<quovex::demo::DemoAssetService>(
            quovex::demo::loadTenantFile(tenant->file(), {media_.baseUrl(), tenant->media()}));
        // The control plane is told the asset service's tenant id, name and port.
        controlPlane_ = std::make_unique<quovex::demo::DemoControlPlane>(
            QString::fromStdString(service_->tenantId()),
            QString::fromStdString(service_->tenantName()), service_->port());
        if (!controlPlane_->listen()) {
            throw std::runtime_error("the control plane cannot listen");
        }
        // Set only once the control plane is listening, so its URL is known, and before
        // startApplication runs.
        controlPlaneUrl_ = std::make_unique<EnvironmentValue>("QUOVEX_CONTROL_PLANE_URL",
                                                              controlPlane_->baseUrl().toUtf8());
        // Seeds the preferences with the anonymous tenant id; the "nobody" test passes an id the
        // control plane does not know.
        auto store = quovex::test::awaitTask(
            quovex::platform::PreferenceStore::open(dir_.filePath("preferences.json")));
        quovex::test::awaitTask(
            store->setString(QStringLiteral("settings_anonymous_tenant_id"), tenantId));
        app_ =
            startApplication({.firebaseConfigPath = dir_.filePath("GoogleService-Info.plist"),
                              .testOverrides = {
                                  preferenceStoreProvider.overrideWithValue(store),
                                  secureStoreProvider.overrideWithValue(
                                      std::make_shared<quovex::platform::InMemorySecureStore>()),
                                  quovex::platform::state::clockProvider.overrideWithValue(&clock),
                              }});
    }

    // Removes the window first and runs the pending events. It then awaits the settings flush
    // while the container and its store still exist, and only after that releases the container;
    // the environment values are restored after this body, when the members are destroyed.
    ~DemoRun() {
        app_.window.reset();
        quovex::platform::processPendingEvents();
        quovex::test::awaitTask(app_.container->read(settingsProvider.notifier()).flush());
        app_.container.reset();
        quovex::platform::processPendingEvents();
    }

    QWidget* window() { return app_.window.get(); }
    quovex::platform::state::ProviderContainer& container() { return *app_.container; }
    quovex::demo::DemoAssetService& service() { return *service_; }
    MediaGrid* grid() { return window()->findChild<MediaGrid*>(); }

    // Runs the events until `condition` holds; false after 60 s of real time.
    // When asked, the clock moves on too, 100 ms for every 20 ms of real time,
    // so that its timers fire while answers arrive at their own pace.
    bool runUntil(const std::function<bool()>& condition, bool moveClock = true) {
        // For example, after 60 ms of real time the fake clock has moved three times, 300 ms in
        // all.
        QElapsedTimer real;
        real.start();
        qint64 movedAt = 0;
        return quovex::test::waitUntil(
            [&] {
                if (condition()) {
                    return true;
                }
                if (moveClock && real.elapsed() - movedAt >= 20) {
                    movedAt = real.elapsed();
                    clock.advance(100ms);
                }
                return false;
            },
            60s);
    }

    // The header's drop-downs from left to right; the first is the project's.
    std::vector<QComboBox*> dropdowns() {
        return quovex::test::shownDropdowns(window()->findChild<HeaderBar*>());
    }
    // Reads the entries' data, not their shown text; choose and the project list compare against
    // these values.
    QStringList entries(QComboBox* combo) {
        QStringList values;
        for (int i = 0; i < combo->count(); ++i) {
            values.append(combo->itemData(i).toString());
        }
        return values;
    }
    // Opens drop-down `position` and clicks its entry `value`, as a user does.
    bool choose(size_t position, const QString& value) {
        // Waits without moving the clock until the drop-down at that position exists, is enabled
        // and lists the value, so findData below cannot return -1. It then opens the popup and
        // clicks the centre of that entry in the popup's list.
        if (!runUntil(
                [&] {
                    const auto shown = dropdowns();
                    return shown.size() > position && shown[position]->isEnabled() &&
                           entries(shown[position]).contains(value);
                },
                false)) {
            return false;
        }
        QComboBox* combo = dropdowns()[position];
        combo->showPopup();
        auto* list = combo->findChild<QListView*>();
        const QRect entry =
            list->visualRect(list->model()->index(combo->findData(value), combo->modelColumn()));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entry.center());
        return true;
    }
    // Space at depth d goes to drop-down d + 1; each choice waits for the next drop-down to
    // appear.
    bool choosePath(const QString& project, const QStringList& spaces) {
        if (!choose(0, project)) {
            return false;
        }
        for (qsizetype depth = 0; depth < spaces.size(); ++depth) {
            if (!choose(size_t(depth) + 1, spaces[depth])) {
                return false;
            }
        }
        return true;
    }

    // What the grid lists now (all its tiles, in grid order).
    QList<MediaItem> tiles() { return container().read(quovexMediaItemsProvider).toList(); }
    IdSet tileIds() {
        IdSet ids;
        for (const MediaItem& item : tiles()) {
            ids.insert(item.id());
        }
        return ids;
    }
    // A tile of the item: the item itself, or one of its revisions or clips.
    static bool ofItem(const MediaItem& tile, const QString& itemQref) {
        // Requiring '?' after the qref keeps "…/a.kind" from matching "…/a.kind2".
        return tile.id() == itemQref || tile.id().startsWith(itemQref + '?');
    }
    IdSet tileIdsOf(const QString& itemQref) {
        IdSet ids;
        for (const MediaItem& item : tiles()) {
            if (ofItem(item, itemQref)) {
                ids.insert(item.id());
            }
        }
        return ids;
    }
    std::optional<MediaItem> tile(const QString& id) {
        for (const MediaItem& item : tiles()) {
            if (item.id() == id) {
                return item;
            }
        }
        return std::nullopt;
    }
    // Settled means no page is loading, no details are pending, and the grid shows tiles rather
    // than another content state.
    bool listingSettled() {
        const PagedItemsState paged = container().read(pagedItemsProvider);
        return !paged.isLoading() && paged.pendingDetails() == 0 &&
               grid()->content() == MediaGrid::Content::tiles;
    }
    // Scrolls the grid until the item's first tile is in view, as a user
    // following it does; it then expands by itself.
    void followItem(const QString& itemQref) {
        // Only the item's first tile is considered. If it is even partly out of view, the scroll
        // bar moves so that the tile's top sits 8 px below the viewport top: a top of 900 gives
        // value + 892.
        const QList<MediaItem> shown = tiles();
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (ofItem(shown[i], itemQref)) {
                const QRectF rect = grid()->tileRect(int(i));
                if (rect.top() < 0 || rect.bottom() > grid()->viewport()->height()) {
                    QScrollBar* bar = grid()->verticalScrollBar();
                    bar->setValue(bar->value() + int(rect.top()) - 8);
                }
                return;
            }
        }
    }
    // Until the item shows exactly these tiles and the listing is at rest.
    bool itemShows(const QString& itemQref, const IdSet& ids) {
        // followItem runs on every pass, because tiles move as items above expand.
        if (runUntil([&] {
                followItem(itemQref);
                return listingSettled() && tileIdsOf(itemQref) == ids;
            })) {
            return true;
        }
        // On a timeout, logs the wanted and shown ids and the settled state, for diagnosis.
        const auto join = [](const IdSet& set) { return QStringList(set.begin(), set.end()); };
        qWarning() << "wanted" << join(ids) << "shown" << join(tileIdsOf(itemQref)) << "settled"
                   << listingSettled();
        return false;
    }

    // Opens the tile's context menu and clicks the entry whose data is `action`.
    bool clickMenuEntry(const QString& id, const QString& action) {
        // Sends a mouse context-menu event to the tile's centre in the viewport. activePopupWidget
        // finds the menu only if it is still open when sendEvent returns; entries are matched by
        // their data, and the menu is closed when none matches, so no popup stays open.
        const QList<MediaItem> shown = tiles();
        const auto found = std::find_if(shown.begin(), shown.end(),
                                        [&](const MediaItem& item) { return item.id() == id; });
        if (found == shown.end()) {
            return false;
        }
        const QPoint at = grid()->tileRect(int(found - shown.begin())).center().toPoint();
        QWidget* viewport = grid()->viewport();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            return false;
        }
        for (QAction* entry : menu->actions()) {
            if (entry->data().toString() == action) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
                return true;
            }
        }
        menu->close();
        return false;
    }

    // The fake clock starts at the real current UTC time.
    quovex::platform::FakeClock clock{QDateTime::currentDateTimeUtc()};

  private:
    // Declared first among the private members, so it is built before the paths that use it and
    // destroyed after them.
    QTemporaryDir dir_;
    quovex::demo::MediaFileServer media_;
    EnvironmentValue home_;
    EnvironmentValue config_;
    EnvironmentValue data_;
    EnvironmentValue cache_;
    std::unique_ptr<quovex::demo::DemoAssetService> service_;
    std::unique_ptr<quovex::demo::DemoControlPlane> controlPlane_;
    std::unique_ptr<EnvironmentValue> controlPlaneUrl_;
    RunningApplication app_;
};

}  // namespace

class DemoEndToEndTest : public QObject {
    Q_OBJECT
  private slots:
    // Generates the small tenant once for all tests. Merged channels make the failure message
    // include the generator's error output, and the generator gets 180 s.
    void initTestCase() {
        tenant = new Tenant;
        QProcess generator;
        generator.setProcessChannelMode(QProcess::MergedChannels);
        generator.start(QStringLiteral("python3"),
                        {QStringLiteral(QUOVEX_SOURCE_DIR "/tools/demo_service/generate_tenant.py"),
                         QStringLiteral("--small"), QStringLiteral("--out"),
                         tenant->dir.filePath(QStringLiteral("tenant"))});
        QVERIFY2(generator.waitForFinished(180000), "the tenant generator did not finish");
        QVERIFY2(generator.exitCode() == 0, generator.readAll().constData());
        QFile file(tenant->file());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Json::parse throws on malformed output, which fails this slot.
        tenant->json = Json::parse(file.readAll().toStdString());
    }
    void cleanupTestCase() { delete tenant; }

    // The project drop-down must list the tenant's project names in the order of the json.
    void theProjectListLoads() {
        DemoRun run;
        QStringList projects;
        for (const Json& project : tenant->json["projects"]) {
            projects.append(text(project["name"]));
        }
        QVERIFY(run.runUntil(
            [&] { return !run.dropdowns().empty() && run.dropdowns()[0]->count() > 0; }, false));
        QCOMPARE(run.entries(run.dropdowns()[0]), projects);
        QCOMPARE(run.dropdowns()[0]->placeholderText(), QStringLiteral("Select project"));
    }

    // Checks what the grid actually painted. After the project alone, every painted tile lies
    // below that project; after the space, the painted set equals the items below it.
    void choosingAProjectAndASpaceFillsTheGrid() {
        DemoRun run;
        // The tiles listed when the grid last painted tiles.
        WindowPaintWatch watch(run.window());
        std::optional<IdSet> painted;
        // Each paint replaces `painted` with the current tile ids.
        connect(&watch, &WindowPaintWatch::tilesPainted, this, [&] { painted = run.tileIds(); });
        const QStringList place = containersOf(text(subjectItem()["qref"]));
        const QString project = place[0];
        const QString space = place[1];

        QVERIFY(run.choosePath(project, {}));
        QVERIFY(run.runUntil([&] { return painted && !painted->empty(); }, false));
        for (const QString& id : *painted) {
            QVERIFY(id.startsWith("qref://" + project + "/"));
        }

        QVERIFY(run.choose(1, space));
        const IdSet expected = itemsBelow(project, space);
        QVERIFY(!expected.empty());
        // Before any tile has waited long enough to expand: one tile per item.
        QVERIFY(run.runUntil([&] { return painted == expected; }, false));
        QCOMPARE(run.grid()->content(), MediaGrid::Content::tiles);
        QVERIFY(!run.container().read(pagedItemsProvider).isLoading());
    }

    void itemsExpandIntoClips() {
        DemoRun run;
        const Json& item = subjectItem();
        const QString qref = text(item["qref"]);
        const QStringList place = containersOf(qref);
        QVERIFY(run.choosePath(place[0], {place[1]}));
        // itemShows scrolls the item into view, which makes it expand into the clips that clipIds
        // computes from the json.
        QVERIFY(run.itemShows(qref, clipIds(item, false)));
        for (const QString& id : run.tileIdsOf(qref)) {
            const MediaItem clip = *run.tile(id);
            QVERIFY(!clip.deprecated());
            // Each clip's id starts with its own revision's qref.
            QVERIFY(id.startsWith(*clip.revisionQref()));
        }
    }

    void deprecatingATileHidesItAndRestoringBringsItBack() {
        DemoRun run;
        const Json& item = subjectItem();
        const QString qref = text(item["qref"]);
        const QStringList place = containersOf(qref);
        // Same subject as in the other tests, so the newest shown revision has an artifact tile.
        const int newest = shownRevisions(item, false).front()["number"].get<int>();
        QVERIFY(run.choosePath(place[0], {place[1]}));
        QVERIFY(run.itemShows(qref, clipIds(item, false)));
        const QString newestQref = qref + QStringLiteral("?r=%1").arg(newest);
        QString target;
        for (const QString& id : run.tileIdsOf(qref)) {
            if (id.startsWith(newestQref + "&a=")) {
                target = id;
                break;
            }
        }
        QVERIFY(!target.isEmpty());

        // The tile's revision goes to the trash; after the refresh its clips are gone.
        QVERIFY(run.clickMenuEntry(target, QStringLiteral("deprecate")));
        // Deprecating one clip deprecates its whole revision, so the expected set treats that
        // revision number as deprecated.
        QVERIFY(run.itemShows(qref, clipIds(item, false, {newest})));
        QVERIFY(!run.tileIds().count(target));

        // Shown again, faded, with the deprecated ones included.
        run.container().read(settingsProvider.notifier()).setIncludeDeprecated(true);
        QVERIFY(run.itemShows(qref, clipIds(item, true)));
        QVERIFY(run.tile(target)->deprecated());

        QVERIFY(run.clickMenuEntry(target, QStringLiteral("restore")));
        // Waits until the target is listed again, settled and no longer deprecated.
        QVERIFY(run.runUntil([&] {
            run.followItem(qref);
            const auto restored = run.tile(target);
            return run.listingSettled() && restored && !restored->deprecated();
        }));

        // Live again: it stays when the deprecated ones are left out.
        run.container().read(settingsProvider.notifier()).setIncludeDeprecated(false);
        // After restoring, the target stays even when deprecated tiles are left out.
        QVERIFY(run.itemShows(qref, clipIds(item, false)));
    }

    void theLiveFeedRefreshesTheListingWhileAutoRefreshIsOn() {
        DemoRun run;
        const Json& item = firstLiveItem();
        const QString qref = text(item["qref"]);
        const QStringList place = containersOf(qref);
        QVERIFY(run.choosePath(place[0], {place[1]}));
        QVERIFY(run.itemShows(qref, clipIds(item, false)));
        // No event stream is open before auto-refresh is switched on.
        QCOMPARE(run.service().openStreamCount(), 0);

        // "Real-time": the event stream alone refreshes.
        run.container().read(settingsProvider.notifier()).setAutoRefresh(true, 0);
        QVERIFY(run.runUntil([&] { return run.service().openStreamCount() == 1; }, false));

        run.service().addLiveRevision(
            QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString());
        // Takes the highest number across all revisions, deprecated ones too, since the live
        // revision gets the next number.
        int newest = 0;
        for (const Json& revision : item["revisions"]) {
            newest = std::max(newest, revision["number"].get<int>());
        }
        // Expected: the present clips plus, for revision newest + 1, one clip per artifact of the
        // last listed revision.
        IdSet expected = clipIds(item, false);
        for (const Json& artifact : item["revisions"].back()["artifacts"]) {
            expected.insert(qref + QStringLiteral("?r=%1&a=").arg(newest + 1) +
                            text(artifact["name"]));
        }
        QVERIFY(run.itemShows(qref, expected));

        // Switched off, the stream closes.
        run.container().read(settingsProvider.notifier()).setAutoRefresh(false);
        // Turning auto-refresh off has to close the stream on the service side.
        QVERIFY(run.runUntil([&] { return run.service().openStreamCount() == 0; }, false));
    }

    void theHeadlessSnapshotPicturesTheFirstProjectsTiles() {
        DemoRun run;
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("shots/demo.png"));
        // Only settled tiles end it: the clock never reaches the settling limit.
        DemoSnapshot snapshot(run.window(), run.container(),
                              {.path = path, .settleLimit = std::chrono::hours(1)});
        QSignalSpy chosen(&snapshot, &DemoSnapshot::projectChosen);
        QSignalSpy painted(&snapshot, &DemoSnapshot::firstTilesPainted);
        QSignalSpy finished(&snapshot, &DemoSnapshot::finished);
        QVERIFY(run.runUntil([&] { return !painted.isEmpty(); }, false));
        // The snapshot chooses the first project of the json on its own, as the drop-down's
        // current data confirms.
        QCOMPARE(chosen.first().first().toString(), text(tenant->json["projects"][0]["name"]));
        QCOMPARE(run.dropdowns()[0]->currentData().toString(),
                 text(tenant->json["projects"][0]["name"]));
        // The tiles then expand and load their pictures; the clock lets them.
        QVERIFY(run.runUntil([&] { return !finished.isEmpty(); }));
        // finished carries success first and, last, the absolute file path on success or the
        // reason on failure.
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(finished.first().last().toString(), QFileInfo(path).absoluteFilePath());
        const QImage picture(path);
        // The picture is in device pixels, the window size times its pixel ratio.
        QCOMPARE(picture.size(), run.window()->size() * run.window()->devicePixelRatio());
        QVERIFY(run.listingSettled());
        QVERIFY(run.grid()->liveTileCount() > 0);
    }

    void theHeadlessSnapshotGivesTheReasonWhenNothingShows() {
        // A tenant the control plane does not know: nothing to browse.
        DemoRun run(QStringLiteral("nobody"));
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("demo.png"));
        DemoSnapshot snapshot(run.window(), run.container(), {.path = path});
        QSignalSpy finished(&snapshot, &DemoSnapshot::finished);
        QVERIFY(run.runUntil([&] { return !finished.isEmpty(); }));
        // With an unknown tenant the snapshot fails and gives a reason describing what the window
        // shows.
        QCOMPARE(finished.first().first().toBool(), false);
        const QString reason = finished.first().last().toString();
        QVERIFY2(reason.startsWith("no project to choose within 60 s; the window shows: "),
                 qPrintable(reason));
        // A tenant that cannot be discovered is no empty one.
        QVERIFY2(reason.contains("header \"Projects unavailable\""), qPrintable(reason));
        QVERIFY2(reason.contains("Could not load the projects Tenant discovery failed: "),
                 qPrintable(reason));
        // No picture is written on failure.
        QVERIFY(!QFileInfo::exists(path));
    }

    void theTourPicturesEachStepItRuns() {
        DemoRun run;
        QTemporaryDir out;
        std::vector<TourStep> steps = tourSteps();
        // The dialog step is appended after the built-in steps, so its file is numbered ownSteps +
        // 1 with two digits: with 4 built-in steps it becomes "05-dialog.png". Only the steps
        // named "grid" and "dialog" write a file.
        const qsizetype ownSteps = qsizetype(steps.size());
        steps.push_back(dialogStep());
        DemoTour* tour = DemoTour::begin(run.window(), run.container(), out.path(),
                                         {QStringLiteral("grid"), QStringLiteral("dialog")}, steps);
        QSignalSpy written(tour, &DemoTour::stepWritten);
        QSignalSpy finished(tour, &DemoTour::finished);
        // The grid as it was when its picture was taken.
        int liveTiles = 0;
        QRect gridArea;
        // Records the grid's state at the moment the grid picture is written, since it changes
        // afterwards.
        connect(tour, &DemoTour::stepWritten, [&](const QString& path) {
            if (path.endsWith(QStringLiteral("-grid.png"))) {
                liveTiles = run.grid()->liveTileCount();
                QWidget* viewport = run.grid()->viewport();
                gridArea = QRect(viewport->mapTo(run.window(), QPoint()), viewport->size());
            }
        });
        QVERIFY(run.runUntil([&] { return !finished.isEmpty(); }));
        QVERIFY2(finished.first().first().toBool(), qPrintable(finished.first().last().toString()));
        const QString grid = out.filePath(QStringLiteral("01-grid.png"));
        const QString dialog = out.filePath(
            QStringLiteral("%1-dialog.png").arg(ownSteps + 1, 2, 10, QLatin1Char('0')));
        QCOMPARE(written.size(), 2);
        QCOMPARE(written.at(0).first().toString(), grid);
        QCOMPARE(written.at(1).first().toString(), dialog);
        // Exactly two files, so no other step left a picture behind.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 2);

        // The grid step shows painted tiles.
        const QImage gridPicture(grid);
        QCOMPARE(gridPicture.size(), run.window()->size() * run.window()->devicePixelRatio());
        QVERIFY(liveTiles > 0);
        // More than 200 sampled colours means thumbnails were painted, not an empty grid.
        QVERIFY2(colourCount(gridPicture, gridArea) > 200,
                 qPrintable(QString::number(colourCount(gridPicture, gridArea))));
        // The dialog step shows the dialog over the dimmed grid.
        const QImage dialogPicture(dialog);
        auto* frame = run.window()->findChild<DialogFrame*>(QStringLiteral("tourDialog"));
        QVERIFY(frame);
        const QRect box(frame->mapTo(run.window(), QPoint()), frame->size());
        const QColor card = QuovexTheme::of(frame).cardBackground;
        // A point 40 px right and 8 px down inside the frame has to show the card colour,
        // undimmed.
        QCOMPARE(dialogPicture.pixelColor(box.topLeft() + QPoint(40, 8)).rgb(), card.rgb());
        // The header bar, the same in both pictures, is darker under the barrier.
        const QPoint header(run.window()->width() / 2, 6);
        QVERIFY2(gridPicture.pixelColor(header).lightness() > 0,
                 qPrintable(gridPicture.pixelColor(header).name()));
        // The header under the barrier must be below 70% of its lightness in the grid picture.
        QVERIFY2(dialogPicture.pixelColor(header).lightness() <
                     gridPicture.pixelColor(header).lightness() * 0.7,
                 qPrintable(dialogPicture.pixelColor(header).name()));
        // Closes the dialog left open by the step before the run is destroyed.
        WindowOverlay::of(frame)->dismiss();
    }

    void theTourRefusesAStepItDoesNotHave() {
        DemoRun run;
        QTemporaryDir out;
        DemoTour* tour = DemoTour::begin(run.window(), run.container(), out.path(),
                                         {QStringLiteral("grid"), QStringLiteral("nowhere")});
        QSignalSpy finished(tour, &DemoTour::finished);
        QVERIFY(run.runUntil([&] { return !finished.isEmpty(); }, false));
        // An unknown name fails the tour before any step writes a file.
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(finished.first().last().toString(),
                 QStringLiteral("the tour has no step \"nowhere\""));
        QVERIFY(QDir(out.path()).entryList(QDir::Files).isEmpty());
    }

    void theTourStopsAtAStepThatFails() {
        DemoRun run;
        QTemporaryDir out;
        std::vector<TourStep> steps{failingStep()};
        steps.push_back(tourSteps().front());
        // The failing step comes first, so the real step never runs and no picture is written.
        DemoTour* tour = DemoTour::begin(run.window(), run.container(), out.path(), {}, steps);
        QSignalSpy written(tour, &DemoTour::stepWritten);
        QSignalSpy finished(tour, &DemoTour::finished);
        QVERIFY(run.runUntil([&] { return !finished.isEmpty(); }));
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(finished.first().last().toString(),
                 QStringLiteral("tour step \"broken\": nothing showed"));
        QVERIFY(written.isEmpty());
        QVERIFY(QDir(out.path()).entryList(QDir::Files).isEmpty());
    }
};

// QTEST_MAIN creates the application object and runs every private slot in the order declared.
QTEST_MAIN(DemoEndToEndTest)
#include "test_demo_end_to_end.moc"
