// The paged listing of the grid over an anonymous session against the fake
// asset service: what is listed and in which order, the chunks, the
// generations, and the endings.
#include <QtTest>

#include "app/providers/client_provider.h"
#include "app/providers/paged_items_provider.h"
#include "app/providers/projects_provider.h"
#include "app/providers/refresh_trigger_provider.h"
#include "platform/log/debug_log.h"
#include "tests/app/providers/listing_fixture.h"

using namespace quovex::app;
using namespace quovex::platform;
using namespace quovex::platform::state;
using namespace std::chrono_literals;
using quovex::test::awaitTask;
using quovex::test::itemRecord;
using quovex::test::itemsAnswer;
using quovex::test::ListingFixture;
using quovex::test::numberedItems;
using quovex::test::waitUntil;

namespace {

using SearchRequest = quovex::ItemSearchRequest;

// Sums up one published listing state as its row count and its two flags; the defaulted equality
// lets QCOMPARE compare whole sequences.
struct Shape {
    qsizetype rows;
    bool isLoading;
    bool hasMore;
    friend bool operator==(const Shape&, const Shape&) = default;
};

// Gives one Shape per state, and adds a {-1, false, false} marker after any state whose items and
// mediaItems differ in size. A mismatch therefore shows up as an unexpected entry in the compared
// list.
QList<Shape> shapesOf(const std::vector<PagedItemsState>& states) {
    QList<Shape> shapes;
    for (const PagedItemsState& state : states) {
        shapes.append({state.items().size(), state.isLoading(), state.hasMore()});
        if (state.items().size() != state.mediaItems().size()) {
            shapes.append({-1, false, false});
        }
    }
    return shapes;
}

QString item(int i) {
    return QStringLiteral("qref://demo/s/i%1.image").arg(i);
}

// A project that does not list: its list waits for nothing and fails.
class FailingProjects : public ProjectsNotifier {
  public:
    // Yields to the event loop once before throwing, so the failure arrives after the selection
    // rather than during the build.
    QCoro::Task<QList<quovex::sdk::Project>> build() override {
        co_await yieldToEventLoop();
        throw std::runtime_error("no project list");
    }
};

}  // namespace

namespace QTest {
// Lets a failed QCOMPARE print a Shape, for example "(200 rows, loading, no more)". qstrdup gives
// QTest a new[] buffer, which QTest frees itself.
template <>
char* toString(const Shape& shape) {
    return qstrdup(QStringLiteral("(%1 rows, %2, %3)")
                       .arg(shape.rows)
                       .arg(shape.isLoading ? "loading" : "idle")
                       .arg(shape.hasMore ? "more" : "no more")
                       .toUtf8());
}
}  // namespace QTest

class PagedItemsTest : public QObject {
    Q_OBJECT
  private slots:
    // These rows test the boundary. With 2500 items the ids run from i2499 down to i0; with 2501
    // they stay in the service's order, from i0 up to i2500.
    void upTo2500ItemsAreSortedNewestFirst_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("sorted");
        QTest::newRow("2500: newest first") << 2500 << true;
        QTest::newRow("2501: the service's order") << 2501 << false;
    }

    void upTo2500ItemsAreSortedNewestFirst() {
        QFETCH(int, count);
        QFETCH(bool, sorted);
        ListingFixture f;
        f.answer("demo", numberedItems(count));
        f.startListing();
        f.selectProject(QStringLiteral("demo"));
        const QStringList ids = ListingFixture::idsOf(f.listed());
        QCOMPARE(ids.size(), count);
        QCOMPARE(ids.first(), item(sorted ? count - 1 : 0));
        QCOMPARE(ids.last(), item(sorted ? 0 : count - 1));
        QCOMPARE(ids.at(1), item(sorted ? count - 2 : 1));
    }

    void itemsWithoutReadableTimeComeLast() {
        ListingFixture f;
        f.answer("demo", itemsAnswer({itemRecord(item(0), "image"),
                                      itemRecord(item(1), "image", "2024-03-01T00:00:00Z"),
                                      itemRecord(item(2), "image", "not a time"),
                                      itemRecord(item(3), "image", "2024-05-01T00:00:00Z")}));
        f.startListing();
        f.selectProject(QStringLiteral("demo"));
        const QStringList ids = ListingFixture::idsOf(f.listed());
        // Item 3 (May) comes before item 1 (March). The item with no time and the one with an
        // unreadable time follow in either order, which is why they are compared as a set.
        QCOMPARE(ids.mid(0, 2), QStringList({item(3), item(1)}));
        QCOMPARE(QSet<QString>(ids.begin() + 2, ids.end()), QSet<QString>({item(0), item(2)}));
    }

    void rowsArriveInChunksOf200() {
        ListingFixture f;
        f.answer("demo", numberedItems(450));
        f.startListing();
        f.selectProject(QStringLiteral("demo"));
        f.listed();
        // For 450 items there are four states. The first is the empty loading state and still has
        // more to load. Next come 200 and 400 rows while loading continues, and last come 450
        // rows, idle. hasMore turns false as soon as the first chunk is published.
        QCOMPARE(
            shapesOf(f.states),
            QList<Shape>(
                {{0, true, true}, {200, true, false}, {400, true, false}, {450, false, false}}));
        // The chunks are published in order and never changed afterwards.
        QCOMPARE(f.states[1].mediaItems().first().id(), item(449));
        QCOMPARE(f.states[2].mediaItems().at(200).id(), item(249));
        // The earlier state still holds 200 rows after later chunks arrive, so published states
        // are not changed in place.
        QCOMPARE(f.states[1].items().size(), 200);
    }

    void whatIsNeverListed_data() {
        QTest::addColumn<bool>("includeDeprecated");
        QTest::addColumn<QStringList>("listed");
        const QString kept = QStringLiteral("qref://demo/s/kept.image");
        const QString old = QStringLiteral("qref://demo/s/old.image");
        QTest::newRow("deprecated dropped") << false << QStringList{kept};
        QTest::newRow("deprecated listed") << true << QStringList{kept, old};
    }

    void whatIsNeverListed() {
        QFETCH(bool, includeDeprecated);
        QFETCH(QStringList, listed);
        ListingFixture f;
        // The answer mixes several cases. It has bundles in three casings and a duplicate of
        // kept.image. It has ids under "demonstration" and "other", which only share a prefix with
        // the project or name another one. Last is old.image, marked deprecated. Only kept.image
        // is listed, once, plus old.image when the setting allows it.
        f.answer("demo",
                 itemsAnswer({
                     itemRecord("qref://demo/s/kept.image", "image", "2024-05-01T00:00:00Z"),
                     itemRecord("qref://demo/s/b1.bundle", "bundle"),
                     itemRecord("qref://demo/s/b2.bundle", "Bundle"),
                     itemRecord("qref://demo/s/b3.bundle", "BUNDLE"),
                     itemRecord("qref://demo/s/kept.image", "image", "2024-05-01T00:00:00Z"),
                     itemRecord("qref://demonstration/s/foreign.image", "image"),
                     itemRecord("qref://other/s/foreign.image", "image"),
                     itemRecord("qref://demo/s/old.image", "image", "2024-04-01T00:00:00Z", true),
                 }));
        // The flag is written to the store before listing starts. The settings flush is awaited
        // before the project is selected, so the search below comes after it.
        awaitTask(
            f.store->setBool(QStringLiteral("settings_include_deprecated"), includeDeprecated));
        f.startListing();
        awaitTask(f.container().read(settingsProvider.notifier()).flush());
        f.selectProject(QStringLiteral("demo"));
        QCOMPARE(ListingFixture::idsOf(f.listed()), listed);
        const auto searches = f.service.requests<SearchRequest>();
        // The search carries the setting and the project name as its context filter, and leaves
        // pagination unset.
        QCOMPARE(searches.back().include_deprecated(), includeDeprecated);
        QCOMPARE(searches.back().context_filter(), "demo");
        QVERIFY(!searches.back().has_pagination());
    }

    void aSpaceIsSearchedWithItsPathAndAFailedSearchRetriedWithoutTheFlag() {
        ListingFixture f;
        // A space is searched with its path and a trailing slash. Its first search is made to fail
        // once.
        f.answer("demo/shots/seq010/",
                 itemsAnswer({itemRecord("qref://demo/shots/seq010/a.video", "video")}));
        f.fail("demo/shots/seq010/", 1);
        awaitTask(f.store->setBool(QStringLiteral("settings_include_deprecated"), true));
        f.startListing();
        awaitTask(f.container().read(settingsProvider.notifier()).flush());
        f.selectProject(QStringLiteral("demo"));
        f.listed();
        // Clears the project listing's recordings, so searches[0] below is the space's first
        // attempt.
        f.service.clearRecordings();
        f.selectPath({"shots", "seq010"});
        QVERIFY(waitUntil([&] { return f.service.requests<SearchRequest>().size() == 2; }));
        QCOMPARE(ListingFixture::idsOf(f.listed()),
                 QStringList({"qref://demo/shots/seq010/a.video"}));
        const auto searches = f.service.requests<SearchRequest>();
        QCOMPARE(searches[0].context_filter(), "demo/shots/seq010/");
        QVERIFY(searches[0].include_deprecated());
        QCOMPARE(searches[1].context_filter(), "demo/shots/seq010/");
        QVERIFY(!searches[1].include_deprecated());
    }

    // Two failures mean the first attempt and its retry both fail, ending the load with one log
    // line. Code 14 is gRPC's UNAVAILABLE.
    void aSearchThatFailsTwiceEndsTheLoadWithItsLogLine() {
        ListingFixture f;
        f.fail("demo", 2);
        f.startListing();
        LogCapture log;
        f.selectProject(QStringLiteral("demo"));
        const PagedItemsState state = f.listed();
        QVERIFY(state.items().isEmpty() && !state.isLoading() && !state.hasMore());
        QCOMPARE(log.lines().filter("Failed to load items: ").size(), 1);
        QVERIFY(log.contains("Failed to load items: gRPC Error (code: 14"));
        // The views are told why the listing is empty, until a load succeeds.
        QVERIFY(state.loadError());
        // In plain words; the log line keeps the whole error.
        QVERIFY2(state.loadError()->startsWith("The asset service could not be reached"),
                 qPrintable(*state.loadError()));
        // Bumping the refresh trigger starts a new load, and that load succeeds and clears
        // loadError.
        f.container().read(quovexRefreshTriggerProvider.notifier()).update([](int n) {
            return n + 1;
        });
        QVERIFY(waitUntil([&] { return !f.state().isLoading() && !f.state().loadError(); }));
    }

    // The slow space's search is held until its request is recorded, and then the fast space is
    // selected. When the held answer is finally released, its items must appear in no published
    // state.
    void aStaleGenerationPublishesNothingEvenWhenItsFetchSucceedsLater() {
        ListingFixture f;
        f.answer("demo/slow/", itemsAnswer({itemRecord("qref://demo/slow/late.image")}));
        f.answer("demo/fast/", itemsAnswer({itemRecord("qref://demo/fast/now.image")}));
        f.startListing();
        f.selectProject(QStringLiteral("demo"));
        f.listed();
        f.hold("demo/slow/");
        f.selectPath({"slow"});
        QVERIFY(waitUntil([&] { return f.service.requests<SearchRequest>().size() == 2; }));
        f.selectPath({"fast"});
        QCOMPARE(ListingFixture::idsOf(f.listed()), QStringList({"qref://demo/fast/now.image"}));

        const int answered = f.answered();
        f.release();
        // Waits until the held call is answered. The getProjects call that follows is what ensures
        // the slow answer has been handed on before the state is checked.
        QVERIFY(waitUntil([&] { return f.answered() == answered + 1; }));
        // A later call on the same channel comes back after the held one.
        awaitTask(f.awaitClient()->getProjects());
        processPendingEvents();
        QCOMPARE(ListingFixture::idsOf(f.state()), QStringList({"qref://demo/fast/now.image"}));
        for (const PagedItemsState& state : f.states) {
            QVERIFY(!ListingFixture::idsOf(state).contains("qref://demo/slow/late.image"));
        }
    }

    // The listener fires once, when the first 200-row chunk appears. It swaps the answer to 3
    // items and schedules loadFirstPage as a microtask instead of calling it inside the listener.
    void aNewerLoadStopsAnOlderOneBetweenChunks() {
        ListingFixture f;
        f.answer("demo", numberedItems(450));
        f.startListing();
        // Right after the first chunk, before the load goes on.
        bool restarted = false;
        auto restart =
            f.container().listen(pagedItemsProvider, [&](const auto&, const PagedItemsState& next) {
                if (!restarted && next.items().size() == 200) {
                    restarted = true;
                    f.answer("demo", numberedItems(3));
                    scheduleMicrotask([&] { f.notifier().loadFirstPage(); });
                }
            });
        f.selectProject(QStringLiteral("demo"));
        QVERIFY(waitUntil([&] { return restarted; }));
        QCOMPARE(f.listed().items().size(), 3);
        processPendingEvents();
        QCOMPARE(f.state().items().size(), 3);
        // The older load publishes no 400-row chunk. The new load's empty loading state follows
        // its 200 rows directly, and then the 3 rows.
        QCOMPARE(shapesOf(f.states),
                 QList<Shape>(
                     {{0, true, true}, {200, true, false}, {0, true, true}, {3, false, false}}));
    }

    void whatReloadsTheListing() {
        ListingFixture f;
        f.answer("demo", numberedItems(2));
        f.answer("demo/a/", numberedItems(1));
        f.startListing();
        auto searches = [&] { return int(f.service.requests<SearchRequest>().size()); };
        f.selectProject(QStringLiteral("demo"));
        f.listed();
        QCOMPARE(searches(), 1);

        // Selecting the same project again starts no search.
        f.selectProject(QStringLiteral("demo"));
        processPendingEvents();
        QCOMPARE(searches(), 1);

        f.selectPath({"a"});
        QVERIFY(waitUntil([&] { return searches() == 2; }));
        f.listed();
        f.selectPath({"a"});  // the same segments in a new list
        QVERIFY(waitUntil([&] { return searches() == 3; }));
        f.listed();

        f.container().read(quovexRefreshTriggerProvider.notifier()).update([](int n) {
            return n + 1;
        });
        QVERIFY(waitUntil([&] { return searches() == 4; }));
        f.listed();
        // Turning the deprecated setting on reloads the listing, and the new search carries the
        // flag.
        f.container().read(settingsProvider.notifier()).setIncludeDeprecated(true);
        QVERIFY(waitUntil([&] { return searches() == 5; }));
        f.listed();
        QVERIFY(f.service.requests<SearchRequest>().back().include_deprecated());

        // Listed: loadNextPage has nothing to add.
        awaitTask(f.notifier().loadNextPage());
        processPendingEvents();
        QCOMPARE(searches(), 5);
    }

    // The project is cleared while the held space search is still pending.
    void clearingTheProjectResetsTheListingWithoutALoad() {
        ListingFixture f;
        f.answer("demo", numberedItems(5));
        f.answer("demo/held/", numberedItems(1));
        f.startListing();
        f.selectProject(QStringLiteral("demo"));
        QCOMPARE(f.listed().items().size(), 5);
        f.hold("demo/held/");
        f.selectPath({"held"});
        QVERIFY(waitUntil([&] { return f.service.requests<SearchRequest>().size() == 2; }));

        f.selectProject(std::nullopt);
        QVERIFY(waitUntil([&] { return !f.state().isLoading(); }));
        const int answered = f.answered();
        f.release();
        QVERIFY(waitUntil([&] { return f.answered() == answered + 1; }));
        awaitTask(f.awaitClient()->getProjects());
        processPendingEvents();
        // After the held answer is released, the state is still the reset one. It has no rows and
        // is not loading, yet hasMore is true and no details are pending, so the late answer was
        // dropped.
        const PagedItemsState state = f.state();
        QVERIFY(state.items().isEmpty() && state.mediaItems().isEmpty());
        QVERIFY(!state.isLoading() && state.hasMore());
        QCOMPARE(state.pendingDetails(), 0);
        QCOMPARE(f.service.requests<SearchRequest>().size(), 2);

        // An empty project name also starts no search.
        f.selectProject(QString());
        processPendingEvents();
        QCOMPARE(f.service.requests<SearchRequest>().size(), 2);
    }

    // Names remembered from an earlier run let a project be chosen before
    // any client exists; the client's arrival lists it.
    void aProjectChosenBeforeTheClientIsListedWhenTheClientArrives() {
        ListingFixture f;
        f.answer("demo", numberedItems(2));
        // With this provider overridden to false, no client exists until an anonymous tenant id is
        // set.
        f.start({firebaseEnabledProvider.overrideWithValue(false)});
        // Both listeners keep their providers alive while no client exists; the project stays
        // selected without being searched.
        auto projects = f.container().listen(projectsProvider, [](const auto&, const auto&) {});
        auto listing = f.container().listen(pagedItemsProvider, [](const auto&, const auto&) {});
        f.selectProject(QStringLiteral("demo"));
        QVERIFY(f.listed().items().isEmpty());
        QCOMPARE(f.service.requests<SearchRequest>().size(), 0);

        // Setting the tenant id brings a client, and that alone lists the selected project with a
        // single search.
        f.container().read(settingsProvider.notifier()).setAnonymousTenantId(QString("studio"));
        QVERIFY(waitUntil([&] { return f.state().items().size() == 2 && !f.state().isLoading(); }));
        QCOMPARE(f.service.requests<SearchRequest>().size(), 1);
    }

    void endingsWithNothingToList() {
        ListingFixture f;
        f.answer("demo", numberedItems(1));
        f.startListing();
        // Before any load, loadNextPage runs one: no project, so empty.
        awaitTask(f.notifier().loadNextPage());
        QVERIFY(!f.state().isLoading() && !f.state().hasMore());

        // The empty load published two states, loading and then ended. Selecting the unknown
        // project publishes two more without any search.
        QCOMPARE(f.states.size(), 2);
        f.selectProject(QStringLiteral("unknown"));
        QVERIFY(waitUntil([&] { return f.states.size() == 4; }));
        QVERIFY(f.listed().items().isEmpty());
        QCOMPARE(f.service.requests<SearchRequest>().size(), 0);

        // The project list is cached; then nobody may browse: no client.
        f.selectProject(QStringLiteral("demo"));
        QVERIFY(waitUntil([&] { return f.state().items().size() == 1 && !f.state().isLoading(); }));
        // Clearing the tenant id leaves the client provider settled on a null client. Later
        // selections then end empty, with no search and no more to load.
        f.container().read(settingsProvider.notifier()).setAnonymousTenantId(std::nullopt);
        QVERIFY(waitUntil([&] {
            const auto client = f.container().read(quovexClientProvider);
            return !client.isLoading() && client.hasValue() && !*client.valueOrNull();
        }));
        f.selectPath({"shots"});
        QVERIFY(waitUntil([&] { return f.state().items().isEmpty(); }));
        const PagedItemsState state = f.listed();
        QVERIFY(!state.isLoading() && !state.hasMore());
        QCOMPARE(f.service.requests<SearchRequest>().size(), 1);
    }

    void aFailingProjectListEndsTheLoad() {
        ListingFixture f;
        // FailingProjects replaces the project list, so the load ends with the exception's message
        // in its log line.
        f.startListing(
            {projectsProvider.overrideWith([] { return std::make_shared<FailingProjects>(); })},
            false);
        LogCapture log;
        f.selectProject(QStringLiteral("demo"));
        const PagedItemsState state = f.listed();
        QVERIFY(!state.isLoading() && !state.hasMore() && state.items().isEmpty());
        QVERIFY(log.contains("Failed to load items: no project list"));
    }
};

// Expands to a main that runs the slots with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(PagedItemsTest)
#include "test_paged_items.moc"
