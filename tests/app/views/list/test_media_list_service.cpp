// The list view over the fake asset service: a refresh merges the listing
// without a reset, double-clicks open spaces, a click selects, and the end of
// the list loads more at the root only.
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <map>
#include <mutex>

#include "app/providers/auth_providers.h"
#include "app/providers/list_view_entries_provider.h"
#include "app/providers/list_view_selection_provider.h"
#include "app/providers/paged_items_provider.h"
#include "app/providers/projects_provider.h"
#include "app/providers/search_providers.h"
#include "app/theme/quovex_theme.h"
#include "app/views/list/media_list.h"
#include "platform/async/event_loop.h"
#include "tests/app/providers/list_view_fixture.h"
#include "tests/support/view_screenshot.h"

using namespace quovex::app;
using quovex::platform::processPendingEvents;
using quovex::test::ClipTenant;
using quovex::test::ListedItem;

namespace {

constexpr int kRow = 44;

QPushButton* visibleButton(QWidget& view, const QString& text) {
    for (QPushButton* button : view.findChildren<QPushButton*>()) {
        if (button->isVisible() && button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// The texts of the visible labels.
QStringList shownTexts(QWidget& view) {
    QStringList texts;
    for (QLabel* label : view.findChildren<QLabel*>()) {
        if (label->isVisible()) {
            texts.append(label->text());
        }
    }
    return texts;
}

// The child spaces of "/demo", as the service sends them.
void serveSpaces(quovex::test::FakeAssetService& fake, const std::vector<std::string>& paths) {
    fake.setHandler<quovex::GetChildSpacesRequest>(
        [paths](const quovex::GetChildSpacesRequest&, quovex::GetChildSpacesResponse* out) {
            for (const std::string& path : paths) {
                out->add_spaces()->set_path(path);
            }
            return grpc::Status::OK;
        });
    fake.setHandler<quovex::GetSpaceRequest>(
        [](const quovex::GetSpaceRequest& request, quovex::SpaceResponse* out) {
            out->set_path(request.path_or_qref());
            return grpc::Status::OK;
        });
}

// Items i00..i39 of a space, newest first; `changed` has another author.
quovex::GetItemsResponse spaceItems(int changed = -1) {
    std::vector<ListedItem> items;
    for (int i = 0; i < 40; ++i) {
        const std::string minute = (59 - i < 10 ? "0" : "") + std::to_string(59 - i);
        const std::string name = (i < 10 ? "i0" : "i") + std::to_string(i);
        items.push_back({.qref = "qref://demo/shots/" + name + ".image",
                         .itemName = name,
                         .createdAt = "2024-06-01T10:" + minute + ":00Z",
                         .author = i == changed ? "Bea" : "Ann"});
    }
    return quovex::test::itemsOf(items);
}

}  // namespace

class MediaListServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<quovex::test::ListViewFixture> f_;
    std::unique_ptr<MediaList> list_;

    MediaList& showList(int height = 300) {
        list_ = std::make_unique<MediaList>(*f_->container);
        list_->resize(900, height);
        list_->show();
        return *list_;
    }
    // The loads of the grid's listing that have ended, counted as they end
    // (a small listing can start and end within one turn of the event loop).
    struct Loads {
        bool loading = false;
        int ended = 0;
        quovex::platform::state::ProviderSubscription subscription;
    };
    std::shared_ptr<Loads> countLoads() {
        auto loads = std::make_shared<Loads>();
        loads->subscription = f_->container->listen(
            pagedItemsProvider, [raw = loads.get()](const auto&, const PagedItemsState& next) {
                if (raw->loading && !next.isLoading()) {
                    ++raw->ended;
                }
                raw->loading = next.isLoading();
            });
        return loads;
    }

    // Saved when QUOVEX_SCREENSHOT_DIR is set.
    static void lookAt(MediaList& list, const QString& name) {
        const QSize size = list.size();
        for (const int width : {1116 - 506, 1116}) {
            list.resize(width, 900);
            processPendingEvents();
            quovex::test::saveScreenshot(&list, name + QStringLiteral("_%1").arg(width));
        }
        list.resize(size);
        processPendingEvents();
    }
    QString nameAt(int row) {
        return list_->model().data(list_->model().index(row), Qt::DisplayRole).toString();
    }

  private slots:
    void init() { f_ = std::make_unique<quovex::test::ListViewFixture>(); }
    void cleanup() {
        list_.reset();
        f_.reset();
    }

    void aRefreshWithOneChangedItemResetsNothingAndKeepsTheScroll() {
        f_->startList({}, false, {canBrowseProvider.overrideWithValue(true)});
        serveSpaces(f_->fake, {});
        f_->fake.setResponse<quovex::ItemSearchRequest>(spaceItems());
        f_->selectPath({"shots"});
        MediaList& list = showList();
        QTRY_COMPARE(list.model().rowCount(), 40);
        QCOMPARE(nameAt(0), "i00");
        list.tree()->verticalScrollBar()->setValue(10 * kRow + 5);
        QSignalSpy resets(&list.model(), &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&list.model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(&list.model(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy changes(&list.model(), &QAbstractItemModel::dataChanged);

        f_->fake.setResponse<quovex::ItemSearchRequest>(spaceItems(12));
        f_->refresh();
        QTRY_COMPARE(changes.size(), 1);
        QCOMPARE(changes.at(0).at(0).toModelIndex().row(), 12);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(inserts.size(), 0);
        QCOMPARE(removals.size(), 0);
        QCOMPARE(list.content(), MediaList::Content::rows);
        QCOMPARE(list.tree()->verticalScrollBar()->value(), 10 * kRow + 5);
    }

    // At the root a refresh empties the grid's listing and fills it again:
    // the rows stay until it has landed, and nothing is reset.
    void aRefreshAtTheRootKeepsTheRows() {
        std::vector<ClipTenant::ItemSpec> items;
        for (int i = 0; i < 30; ++i) {
            items.push_back({.name = "shot" + std::to_string(i)});
        }
        f_->startList(items, false, {canBrowseProvider.overrideWithValue(true)});
        serveSpaces(f_->fake, {});
        MediaList& list = showList();
        QTRY_COMPARE(list.model().rowCount(), 30);
        const auto item = std::get<ItemEntry>(list.model().entryAt(3)).entry;
        f_->container->read(listViewSelectionNotifierProvider.notifier()).selectItem(item);
        list.tree()->verticalScrollBar()->setValue(4 * kRow);
        QSignalSpy resets(&list.model(), &QAbstractItemModel::modelReset);
        QSignalSpy removals(&list.model(), &QAbstractItemModel::rowsRemoved);
        int fewest = list.model().rowCount();
        connect(&list.model(), &QAbstractItemModel::rowsRemoved, this,
                [&] { fewest = std::min(fewest, list.model().rowCount()); });

        const auto loads = countLoads();
        f_->refresh();
        QTRY_COMPARE(loads->ended, 1);
        processPendingEvents();
        QCOMPARE(resets.size(), 0);
        QCOMPARE(removals.size(), 0);
        QCOMPARE(fewest, 30);
        QCOMPARE(list.model().rowCount(), 30);
        QCOMPARE(list.tree()->verticalScrollBar()->value(), 4 * kRow);
        QCOMPARE(f_->container->read(listViewSelectionNotifierProvider).selectedItem()->qref(),
                 item.qref());
    }

    // The path's parts after the project, with or without a leading slash or
    // a doubled one; the project alone does nothing.
    void aDoubleClickOpensTheSpace_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("leading slash") << "/demo/a/b" << QStringList{"a", "b"};
        QTest::newRow("no leading slash") << "demo/a/b" << QStringList{"a", "b"};
        QTest::newRow("doubled slashes") << "//demo//a//b" << QStringList{"a", "b"};
        QTest::newRow("the project alone") << "/demo" << QStringList{};
        QTest::newRow("slash") << "/" << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void aDoubleClickOpensTheSpace() {
        QFETCH(QString, path);
        QFETCH(QStringList, opened);
        f_->startList({{.name = "shot"}}, false, {canBrowseProvider.overrideWithValue(true)});
        // Listed as the service sends them below the root.
        f_->selectPath({"here"});
        serveSpaces(f_->fake, {path.toStdString()});
        MediaList& list = showList();
        QTRY_COMPARE(list.model().rowCount(), 2);
        QVERIFY(std::holds_alternative<SpaceEntry>(list.model().entryAt(0)));
        f_->container->read(listViewSelectionNotifierProvider.notifier())
            .selectItem(std::get<ItemEntry>(list.model().entryAt(1)).entry);
        // A single click on a space does nothing.
        QTest::mouseClick(list.tree()->viewport(), Qt::LeftButton, {}, QPoint(300, kRow / 2));
        QVERIFY(f_->container->read(listViewSelectionNotifierProvider).selectedItem());
        QTest::mouseDClick(list.tree()->viewport(), Qt::LeftButton, {}, QPoint(300, kRow / 2));
        const QStringList now = f_->container->read(selectedSpacePathProvider);
        if (opened.isEmpty()) {
            QCOMPARE(now, QStringList{"here"});
            QVERIFY(f_->container->read(listViewSelectionNotifierProvider).selectedItem());
        } else {
            QCOMPARE(now, opened);
            QVERIFY(!f_->container->read(listViewSelectionNotifierProvider).selectedItem());
        }
    }

    void aClickSelectsAnItem() {
        f_->startList({{.name = "first"}, {.name = "second"}}, false,
                      {canBrowseProvider.overrideWithValue(true)});
        serveSpaces(f_->fake, {});
        MediaList& list = showList();
        QTRY_COMPARE(list.model().rowCount(), 2);
        QTest::mouseClick(list.tree()->viewport(), Qt::LeftButton, {},
                          QPoint(300, kRow + kRow / 2));
        const auto selected = f_->container->read(listViewSelectionNotifierProvider).selectedItem();
        QVERIFY(selected);
        QCOMPARE(selected->itemName(), "second");
    }

    // The grid's listing failed at the root: the list says why and offers
    // to try again, which refreshes.
    void aFailedListingIsShownWithTryAgain() {
        f_->startList({{.name = "shot"}}, false, {canBrowseProvider.overrideWithValue(true)});
        serveSpaces(f_->fake, {});
        f_->fake.setStatus<quovex::ItemSearchRequest>(grpc::StatusCode::UNAVAILABLE,
                                                      "listing down");
        f_->refresh();
        MediaList& list = showList();
        QTRY_COMPARE(list.content(), MediaList::Content::error);
        QVERIFY(f_->state().loadError()->contains("listing down"));
        QPushButton* retry = nullptr;
        for (QPushButton* button : list.findChildren<QPushButton*>()) {
            if (button->isVisible() && button->text() == "Try again") {
                retry = button;
            }
        }
        QVERIFY(retry);
        f_->fake.clearScripts();
        f_->tenant.serve({{.name = "shot"}});
        serveSpaces(f_->fake, {});
        QTest::mouseClick(retry, Qt::LeftButton);
        QTRY_COMPARE(list.content(), MediaList::Content::rows);
        QCOMPARE(list.model().rowCount(), 1);
    }

    // Below the root the item search fails on a refresh: the rows that were
    // shown do not turn into "Empty space"; the list says what failed and
    // "Try again" lists them once the service answers again.
    void aFailedSearchInASpaceIsShownNotEmptiness_data() {
        QTest::addColumn<bool>("withSpaces");
        QTest::newRow("items only: the error view") << false;
        QTest::newRow("child spaces: a banner over them") << true;
    }
    void aFailedSearchInASpaceIsShownNotEmptiness() {
        QFETCH(bool, withSpaces);
        f_->startList({}, false, {canBrowseProvider.overrideWithValue(true)});
        const std::vector<std::string> spaces =
            withSpaces ? std::vector<std::string>{"/demo/workflows/old"}
                       : std::vector<std::string>{};
        serveSpaces(f_->fake, spaces);
        f_->fake.setResponse<quovex::ItemSearchRequest>(spaceItems());
        f_->selectPath({"workflows"});
        MediaList& list = showList();
        const int rows = withSpaces ? 41 : 40;
        QTRY_COMPARE(list.model().rowCount(), rows);
        QCOMPARE(list.bannerText(), QString());

        f_->fake.setStatus<quovex::ItemSearchRequest>(grpc::StatusCode::INTERNAL, "index lost");
        f_->refresh();
        QPushButton* retry = nullptr;
        if (withSpaces) {
            QTRY_VERIFY(!list.bannerText().isEmpty());
            QCOMPARE(list.content(), MediaList::Content::rows);
            QCOMPARE(list.model().rowCount(), 1);
            QVERIFY2(list.bannerText().startsWith("Error loading items: ") &&
                         list.bannerText().contains("index lost"),
                     qPrintable(list.bannerText()));
        } else {
            QTRY_COMPARE(list.content(), MediaList::Content::error);
            QVERIFY(shownTexts(list).contains("Error loading content"));
        }
        QVERIFY(!shownTexts(list).contains("Empty space"));
        // Beside the pane of a 1116 px window, and alone in it.
        lookAt(list, withSpaces ? "list_space_failed_banner" : "list_space_failed");
        retry = visibleButton(list, "Try again");
        QVERIFY(retry);

        f_->fake.clearScripts();
        serveSpaces(f_->fake, spaces);
        f_->fake.setResponse<quovex::ItemSearchRequest>(spaceItems());
        QTest::mouseClick(retry, Qt::LeftButton);
        QTRY_COMPARE(list.model().rowCount(), rows);
        QCOMPARE(list.content(), MediaList::Content::rows);
        QCOMPARE(list.bannerText(), QString());
        QVERIFY(!visibleButton(list, "Try again"));
    }

    // The child spaces cannot be read, at the root or in a space: the list
    // says so over the items that did load, or in place of the rows, never
    // as emptiness; "Try again" lists them once the service answers again.
    void aFailedSpaceListingIsShownWithTryAgain_data() {
        QTest::addColumn<bool>("atRoot");
        QTest::addColumn<bool>("spaceFails");
        QTest::addColumn<bool>("withItems");
        QTest::newRow("root, items: a banner") << true << false << true;
        QTest::newRow("root, no items: the failure view") << true << false << false;
        QTest::newRow("in a space, items: a banner") << false << false << true;
        QTest::newRow("in a space, the space itself, no items: the failure view")
            << false << true << false;
    }
    void aFailedSpaceListingIsShownWithTryAgain() {
        QFETCH(bool, atRoot);
        QFETCH(bool, spaceFails);
        QFETCH(bool, withItems);
        std::vector<ClipTenant::ItemSpec> rootItems;
        if (atRoot && withItems) {
            rootItems.push_back({.name = "shot"});
        }
        const std::vector<std::string> spaces{atRoot ? "/demo/a" : "/demo/workflows/old"};
        const auto answer = [&] {
            serveSpaces(f_->fake, spaces);
            if (!atRoot) {
                f_->fake.setResponse<quovex::ItemSearchRequest>(
                    withItems ? spaceItems() : quovex::test::itemsOf({}));
            }
        };
        f_->startList(rootItems, false, {canBrowseProvider.overrideWithValue(true)});
        answer();
        if (spaceFails) {
            f_->fake.setStatus<quovex::GetSpaceRequest>(grpc::StatusCode::UNAVAILABLE,
                                                        "spaces down");
        } else {
            f_->fake.setStatus<quovex::GetChildSpacesRequest>(grpc::StatusCode::UNAVAILABLE,
                                                              "spaces down");
        }
        if (atRoot) {
            f_->refresh();
        } else {
            f_->selectPath({"workflows"});
        }
        MediaList& list = showList();
        const int items = withItems ? (atRoot ? 1 : 40) : 0;
        if (withItems) {
            QTRY_VERIFY(!list.bannerText().isEmpty());
            QVERIFY2(list.bannerText().startsWith("Error loading spaces: ") &&
                         list.bannerText().contains("spaces down"),
                     qPrintable(list.bannerText()));
            QCOMPARE(list.content(), MediaList::Content::rows);
            QCOMPARE(list.model().rowCount(), items);
        } else {
            QTRY_COMPARE(list.content(), MediaList::Content::error);
            const QStringList texts = shownTexts(list);
            QVERIFY(texts.contains("Error loading content"));
            QVERIFY(texts.join(' ').contains("spaces down"));
        }
        for (const QString& emptiness : {"Empty space", "Select a project to browse"}) {
            QVERIFY(!shownTexts(list).contains(emptiness));
        }
        for (const bool dark : {true, false}) {
            QuovexTheme::apply(dark ? QuovexTheme::darkTheme() : QuovexTheme::lightTheme());
            processPendingEvents();
            lookAt(list, QString("list_spaces_failed_%1_%2")
                             .arg(QTest::currentDataTag())
                             .arg(dark ? "dark" : "light")
                             .replace(' ', '_')
                             .remove(',')
                             .remove(':'));
        }
        QuovexTheme::apply(QuovexTheme::darkTheme());
        QPushButton* retry = visibleButton(list, "Try again");
        QVERIFY(retry);

        f_->fake.clearScripts();
        f_->tenant.serve(rootItems);
        answer();
        QTest::mouseClick(retry, Qt::LeftButton);
        QTRY_COMPARE(list.model().rowCount(), items + 1);
        QCOMPARE(list.content(), MediaList::Content::rows);
        QTRY_COMPARE(list.bannerText(), QString());
        QVERIFY(!visibleButton(list, "Try again"));
    }

    // At the root the spaces load and the grid's listing fails: the spaces
    // show under a banner that says so, and a later success clears it.
    void aFailedListingAtTheRootIsSaidOverTheSpaces() {
        f_->startList({{.name = "shot"}}, false, {canBrowseProvider.overrideWithValue(true)});
        serveSpaces(f_->fake, {"/demo/a", "/demo/b"});
        f_->fake.setStatus<quovex::ItemSearchRequest>(grpc::StatusCode::INTERNAL, "index lost");
        f_->refresh();
        MediaList& list = showList();
        QTRY_VERIFY(!list.bannerText().isEmpty());
        QVERIFY(list.bannerText().contains("index lost"));
        QCOMPARE(list.content(), MediaList::Content::rows);
        QCOMPARE(list.model().rowCount(), 2);
        lookAt(list, "list_root_failed_banner");
        QPushButton* retry = visibleButton(list, "Try again");
        QVERIFY(retry);

        f_->fake.clearScripts();
        f_->tenant.serve({{.name = "shot"}});
        serveSpaces(f_->fake, {"/demo/a", "/demo/b"});
        QTest::mouseClick(retry, Qt::LeftButton);
        QTRY_COMPARE(list.model().rowCount(), 3);
        QTRY_COMPARE(list.bannerText(), QString());
    }

    // Expanded in the grid, two items show their newest revision's tags and
    // time, which also puts them first. A refresh reloads the listing without
    // expanding it (the grid is hidden): every row keeps its tags, date and
    // place.
    void aRefreshAtTheRootKeepsWhatTheRowsShowed() {
        ClipTenant::RevisionSpec c = ClipTenant::revision(2, 1);
        c.createdAt = "2024-06-02T09:00:00.000Z";
        ClipTenant::RevisionSpec b = ClipTenant::revision(1, 1);
        b.createdAt = "2024-06-01T09:00:00.000Z";
        const std::vector<ClipTenant::ItemSpec> items{
            {.name = "a"}, {.name = "b", .revisions = {b}}, {.name = "c", .revisions = {c}}};
        f_->startList(items, false, {canBrowseProvider.overrideWithValue(true)});
        serveSpaces(f_->fake, {});
        for (const char* name : {"b", "c"}) {
            quovex::test::awaitTask(
                f_->notifier().fetchDetails(QString::fromStdString(ClipTenant::itemQref(name))));
        }
        MediaList& list = showList();
        const auto rowsShown = [&] {
            QList<QStringList> rows;
            for (int row = 0; row < list.model().rowCount(); ++row) {
                rows.append(list.rowTexts(row));
            }
            return rows;
        };
        const QList<QStringList> before{{"c", "t2", "image", "ada", "5/1/2024", "6/2/2024", "1"},
                                        {"b", "t1", "image", "ada", "5/1/2024", "6/1/2024", "1"},
                                        {"a", "image", "ada", "5/1/2024", "-", "0"}};
        QTRY_COMPARE(rowsShown(), before);

        const auto loads = countLoads();
        for (int round = 0; round < 2; ++round) {
            f_->refresh();
            QTRY_COMPARE(loads->ended, round + 1);
            processPendingEvents();
            QCOMPARE(rowsShown(), before);
        }
        lookAt(list, "list_root_refreshed");
    }

    // At the root too the count above the list is of its item rows: an item
    // the grid expanded into three tiles is one row, a space is none.
    void theCountAtTheRootIsOfTheListsItemRows() {
        const std::vector<ClipTenant::ItemSpec> items{
            {.name = "a"}, {.name = "b", .revisions = {ClipTenant::revision(1, 3)}}};
        f_->startList(items, false, {canBrowseProvider.overrideWithValue(true)});
        serveSpaces(f_->fake, {"/demo/shots"});
        quovex::test::awaitTask(
            f_->notifier().fetchDetails(QString::fromStdString(ClipTenant::itemQref("b"))));
        MediaList& list = showList();
        QTRY_COMPARE(list.model().rowCount(), 3);
        QCOMPARE(f_->container->read(quovexMediaItemsProvider).size(), 4);
        QCOMPARE(f_->container->read(itemCountProvider), 2);
        const auto loads = countLoads();
        f_->refresh();
        QTRY_COMPARE(loads->ended, 1);
        QTRY_VERIFY(!f_->container->read(listViewEntriesProvider).isLoading());
        processPendingEvents();
        QCOMPARE(f_->container->read(itemCountProvider), 2);
    }

    // In a space the list searches it once per refresh; the grid's listing
    // of the same space waits while the list is shown and loads when the
    // grid takes the list's place.
    void oneSearchPerRefreshInASpace() {
        f_->startList({}, false, {canBrowseProvider.overrideWithValue(true)});
        serveSpaces(f_->fake, {});
        f_->fake.setResponse<quovex::ItemSearchRequest>(spaceItems());
        MediaList& list = showList();
        f_->selectPath({"shots"});
        QTRY_COMPARE(list.model().rowCount(), 40);
        processPendingEvents();
        f_->fake.clearRecordings();
        f_->refresh();
        QTRY_VERIFY(!f_->container->read(listViewEntriesProvider).isLoading());
        processPendingEvents();
        QCOMPARE(f_->fake.calls("ItemSearch").size(), 1u);
        QCOMPARE(list.model().rowCount(), 40);
        QCOMPARE(f_->state().items().size(), 0);
        // The breadcrumb's count is of the rows shown, not of the waiting grid.
        QCOMPARE(f_->container->read(itemCountProvider), 40);

        list_.reset();
        QTRY_COMPARE(f_->state().items().size(), 40);
        QCOMPARE(f_->fake.calls("ItemSearch").size(), 2u);
    }

    // Before any load the listing may have more: the end of the list asks
    // for it at the root; inside a space it asks for nothing.
    void theEndOfTheListLoadsMoreAtTheRootOnly_data() {
        QTest::addColumn<bool>("atRoot");
        QTest::newRow("root") << true;
        QTest::newRow("space") << false;
    }
    void theEndOfTheListLoadsMoreAtTheRootOnly() {
        QFETCH(bool, atRoot);
        // A container whose listing never loaded: projects and spaces only.
        f_->startList({{.name = "shot"}}, false, {canBrowseProvider.overrideWithValue(true)});
        std::vector<std::string> paths;
        for (int i = 0; i < 40; ++i) {
            paths.push_back("/demo/s" + std::to_string(i));
        }
        serveSpaces(f_->fake, paths);
        quovex::platform::state::ProviderContainer container(
            std::vector<quovex::platform::state::Override>{
                quovexClientProvider.overrideWithValue(f_->client),
                canBrowseProvider.overrideWithValue(true),
                // Fixed, so that no setting arriving later starts a load.
                includeDeprecatedProvider.overrideWithValue(false),
                quovex::platform::state::clockProvider.overrideWithValue(&f_->clock)});
        container.read(selectedProjectNameProvider.notifier()).setState(QString("demo"));
        if (!atRoot) {
            container.read(selectedSpacePathProvider.notifier()).setState(QStringList{"s1"});
        }
        const auto projects = container.listen(projectsProvider, [](const auto&, const auto&) {});
        MediaList list(container);
        list.resize(900, 300);
        list.show();
        QTRY_COMPARE(list.model().rowCount(), atRoot ? 40 : 41);
        f_->fake.clearRecordings();
        list.tree()->verticalScrollBar()->setValue(list.tree()->verticalScrollBar()->maximum());
        processPendingEvents();
        if (atRoot) {
            // A load ends with nothing more to load.
            QTRY_VERIFY(!container.read(pagedItemsProvider).hasMore());
            QCOMPARE(f_->fake.calls("ItemSearch").size(), 1u);
        } else {
            // loadNextPage would have marked the listing loading as it started.
            const PagedItemsState paged = container.read(pagedItemsProvider);
            QVERIFY(!paged.isLoading() && paged.hasMore());
            QCOMPARE(f_->fake.calls("ItemSearch").size(), 0u);
        }
    }
};

QTEST_MAIN(MediaListServiceTest)
#include "test_media_list_service.moc"
