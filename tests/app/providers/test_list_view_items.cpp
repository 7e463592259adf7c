// The items of the list mode, at the project's root from the grid's listing
// and below it from the fake asset service's item search.
#include <QtTest>

#include <algorithm>
#include <ctime>

#include "app/providers/list_view_entries_provider.h"
#include "app/providers/list_view_items_provider.h"
#include "platform/log/debug_log.h"
#include "tests/app/providers/list_view_fixture.h"

using namespace quovex::app;
using quovex::platform::LogCapture;
using quovex::test::awaitTask;
using quovex::test::ClipTenant;
using quovex::test::itemsOf;
using quovex::test::ListedItem;
using quovex::test::listNow;
using quovex::test::ListViewFixture;
using quovex::test::localText;

// Registering these types with Q_DECLARE_METATYPE lets QTest::addColumn and QFETCH carry them in
// the data-driven rows below.
Q_DECLARE_METATYPE(quovex::app::MediaFilters)
Q_DECLARE_METATYPE(std::vector<quovex::test::ListedItem>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// One second in microseconds, because sinceMidnight hands its offset to addMicroseconds: 1000 *
// 1000 = 1,000,000.
constexpr qint64 kSecond = 1000 * 1000;
// One day in microseconds: 24 * 3600 = 86,400 seconds, times kSecond gives 86,400,000,000, which
// needs the qint64 type of kSecond.
constexpr qint64 kDay = 24 * 3600 * kSecond;

// Local time text for midnight of 12 June 2024 shifted by `micros`, which may be negative. For
// example, sinceMidnight(-3 * kDay) is midnight of 9 June. The dateFilters expectations require
// this midnight to begin the day of listNow().
std::string sinceMidnight(qint64 micros) {
    return localText(DateTime::local(2024, 6, 12).addMicroseconds(micros));
}

// A qref inside the space demo/shots, which is the context the list searches below the root;
// records with qrefs elsewhere are dropped.
std::string spaceQref(const std::string& name) {
    return "qref://demo/shots/" + name + ".image";
}

// Keeps the entries' order, so comparing the result with a QStringList checks the sort as well as
// membership.
QStringList namesOf(const QList<ItemListEntry>& entries) {
    QStringList names;
    for (const ItemListEntry& entry : entries) {
        names.append(entry.itemName());
    }
    return names;
}

// Lines of the capture that start with `prefix`.
QStringList linesStartingWith(const LogCapture& log, const QString& prefix) {
    // Matching lines keep their order in the capture.
    QStringList found;
    for (const QString& line : log.lines()) {
        if (line.startsWith(prefix)) {
            found.append(line);
        }
    }
    return found;
}

// Takes the fixture's revision and overrides only its creation time, so tests can predict the
// modifiedAt an expanded item reports.
ClipTenant::RevisionSpec revisionAt(int number, int artifacts, std::string createdAt) {
    ClipTenant::RevisionSpec spec = ClipTenant::revision(number, artifacts);
    spec.createdAt = std::move(createdAt);
    return spec;
}

}  // namespace

// init and cleanup give every test function and every data row a fresh fixture, so fake scripts,
// served items and selections never carry over.
class TestListViewItems : public QObject {
    Q_OBJECT

    std::unique_ptr<ListViewFixture> f_;

    // Lists `items` below the root, in the space demo/shots.
    QList<ItemListEntry> listedInSpace(const std::vector<ListedItem>& items,
                                       bool includeDeprecated = false) {
        // The fake's item-search answer is scripted before selectPath, so the search started by
        // entering shots already receives `items`.
        f_->startList({}, includeDeprecated);
        f_->fake.setResponse<quovex::ItemSearchRequest>(itemsOf(items));
        f_->selectPath({"shots"});
        return f_->settled(itemsListProvider);
    }

  private slots:
    // East of UTC, so that local midnight and 1 January 1970 local time are
    // not their UTC readings. Set before any local time is read.
    void initTestCase() {
        // Tokyo has a fixed +9 hours offset with no daylight saving, so every local-time
        // expectation below is stable. tzset makes the C runtime re-read TZ.
        qputenv("TZ", "Asia/Tokyo");
        tzset();
        // 1970-01-01 local midnight is 9 hours before the epoch: -9 * 3600 * 1000 = -32,400,000
        // ms.
        QCOMPARE(DateTime::local(1970, 1, 1).millisecondsSinceEpoch(), -9 * 3600 * 1000);
    }

    void init() { f_ = std::make_unique<ListViewFixture>(); }
    void cleanup() { f_.reset(); }

    void atTheRootEntriesFollowTheGridListing() {
        // shot has two revisions of two artifacts each, so expanding it yields 2 * 2 = 4 clips;
        // still has one revision of one artifact.
        const ClipTenant::ItemSpec shot{
            .name = "shot",
            .revisions = {revisionAt(1, 2, "2024-06-01T08:00:00.000Z"),
                          revisionAt(2, 2, "2024-06-02T08:00:00.000Z")}};
        const ClipTenant::ItemSpec still{.name = "still",
                                         .revisions = {ClipTenant::revision(1, 1)}};
        f_->startList({still, shot});

        // Neither expanded: ordered by creation (still is the newer one).
        QList<ItemListEntry> entries = f_->settled(itemsListProvider);
        // Neither item has a modification time yet, so creation decides the order.
        QCOMPARE(namesOf(entries), QStringList({"still", "shot"}));
        for (const ItemListEntry& entry : entries) {
            // An unexpanded root item reports revision count 0, no tags and no modification time.
            QCOMPARE(entry.revisionCount(), 0);
            QCOMPARE(entry.tags(), QStringList());
            QVERIFY(!entry.modifiedAt());
            QCOMPARE(entry.username(), "ada");
        }
        // The creation time comes from the item itself, not from its revisions (compare
        // 2024-06-01/02 above).
        QCOMPARE(entries[1].createdAt(), DateTime::parse(u"2024-05-01T10:58:00.000Z"));

        // Expanding shot in the grid turns its rows into four clips of two
        // revisions, newest first; the list follows without being asked.
        awaitTask(
            f_->notifier().fetchDetails(QString::fromStdString(ClipTenant::itemQref("shot"))));
        // Five rows: shot's four clips plus still's single row.
        QCOMPARE(f_->state().items().size(), 5);
        entries = f_->settled(itemsListProvider);
        // Once expanded, shot carries its newest revision's time as modifiedAt, which moves it
        // ahead of still.
        QCOMPARE(namesOf(entries), QStringList({"shot", "still"}));
        const ItemListEntry& expanded = entries[0];
        QCOMPARE(expanded.qref(), QString::fromStdString(ClipTenant::itemQref("shot")));
        QCOMPARE(expanded.revisionCount(), 1);
        // Both the tag t2 and the modification time 2024-06-02 belong to revision 2, the newest of
        // shot's two.
        QCOMPARE(expanded.tags(), QStringList({"t2"}));
        QCOMPARE(expanded.modifiedAt(), DateTime::parse(u"2024-06-02T08:00:00.000Z"));
        QCOMPARE(expanded.createdAt(), DateTime::parse(u"2024-05-01T10:58:00.000Z"));
        QCOMPARE(entries[1].revisionCount(), 0);
        QVERIFY(!entries[1].modifiedAt());
        // The root is the grid's listing: the list makes no search of its own.
        QCOMPARE(f_->fake.calls("ItemSearch").size(), 0u);
    }

    // "still" is hidden by the chip, so the listing expands it by itself;
    // its tag is another one, so the rows are the same before and after.
    void atTheRootAChipMatchesAnExpandedItemsTag() {
        // shot's tag comes from revision 7 and still's from revision 3. The chip T7 matches t7
        // regardless of case, as the "chips in capitals" row below also shows.
        f_->startList({{.name = "shot", .revisions = {ClipTenant::revision(7, 1)}},
                       {.name = "still", .revisions = {ClipTenant::revision(3, 1)}}});
        awaitTask(
            f_->notifier().fetchDetails(QString::fromStdString(ClipTenant::itemQref("shot"))));
        f_->setChips({"T7"});
        QCOMPARE(namesOf(f_->settled(itemsListProvider)), QStringList({"shot"}));
    }

    void belowTheRootItemsComeFromTheSpaceSearch() {
        // Four records: a full one, one with an unparsable creation time, one whose qref lies
        // outside demo/shots, and one that is deprecated.
        const QList<ItemListEntry> entries = listedInSpace({
            {.qref = spaceQref("plain"),
             .itemName = "plain",
             .createdAt = "2024-06-01T08:00:00.000Z",
             .modifiedAt = "2024-06-03T08:00:00.000Z",
             .author = "Ann",
             .username = "ann",
             .metadata = {{"seed", "1"}}},
            {.qref = spaceQref("unreadable"), .itemName = "unreadable", .createdAt = "yesterday"},
            {.qref = "qref://other/shots/foreign.image", .itemName = "foreign"},
            {.qref = spaceQref("old"), .itemName = "old", .deprecated = true},
        });
        // foreign is dropped for its qref and old for being deprecated while the setting is off.
        // unreadable stays, with no times.
        QCOMPARE(namesOf(entries), QStringList({"plain", "unreadable"}));
        const ItemListEntry& plain = entries[0];
        // Below the root the revision count is -1, unlike the 0 of an unexpanded root item.
        QCOMPARE(plain.revisionCount(), -1);
        QCOMPARE(plain.tags(), QStringList());
        QCOMPARE(plain.modifiedAt(), DateTime::parse(u"2024-06-03T08:00:00.000Z"));
        QCOMPARE(plain.createdAt(), DateTime::parse(u"2024-06-01T08:00:00.000Z"));
        QCOMPARE(plain.author(), "Ann");
        QCOMPARE(plain.metadata().value(u"seed"), QString("1"));
        QCOMPARE(entries[1].revisionCount(), -1);
        QVERIFY(!entries[1].createdAt());
        QVERIFY(!entries[1].modifiedAt());

        // Each search asks for the whole space: a context filter ending in a slash, empty name and
        // kind filters, no deprecated flag and no pagination.
        const auto searches = f_->fake.requests<quovex::ItemSearchRequest>();
        QVERIFY(!searches.empty());
        for (const quovex::ItemSearchRequest& search : searches) {
            QCOMPARE(search.context_filter(), "demo/shots/");
            QCOMPARE(search.item_name_filter(), "");
            QCOMPARE(search.kind_filter(), "");
            QVERIFY(!search.include_deprecated());
            QVERIFY(!search.has_pagination());
        }
    }

    // No answer is scripted, so the list is empty. Only the request matters here: the path
    // segments are joined with slashes, and a trailing slash is added.
    void theContextFilterOfANestedSpace() {
        f_->startList();
        f_->selectPath({"shots", "seq010"});
        QCOMPARE(f_->settled(itemsListProvider).size(), 0);
        QCOMPARE(f_->fake.requests<quovex::ItemSearchRequest>().back().context_filter(),
                 "demo/shots/seq010/");
    }

    void deprecatedItemsFollowTheSetting_data() {
        QTest::addColumn<bool>("includeDeprecated");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("off") << false << QStringList({"live"});
        QTest::newRow("on") << true << QStringList({"live", "old"});
    }
    // Both the rows and the flag sent in the request follow the setting.
    void deprecatedItemsFollowTheSetting() {
        QFETCH(bool, includeDeprecated);
        QFETCH(QStringList, names);
        const QList<ItemListEntry> entries =
            listedInSpace({{.qref = spaceQref("live"), .itemName = "live"},
                           {.qref = spaceQref("old"), .itemName = "old", .deprecated = true}},
                          includeDeprecated);
        QCOMPARE(namesOf(entries), names);
        QCOMPARE(f_->fake.requests<quovex::ItemSearchRequest>().back().include_deprecated(),
                 includeDeprecated);
    }

    void aServiceRefusingTheDeprecatedFlagIsAskedWithoutIt() {
        f_->startList({}, true);
        const quovex::GetItemsResponse answer =
            itemsOf({{.qref = spaceQref("live"), .itemName = "live"}});
        // This handler answers UNIMPLEMENTED to any request asking for deprecated items and
        // answers normally otherwise. Getting "live" therefore shows that the list asked again
        // without the flag.
        f_->fake.setHandler<quovex::ItemSearchRequest>(
            [answer](const quovex::ItemSearchRequest& request, quovex::GetItemsResponse* out) {
                if (request.include_deprecated()) {
                    return grpc::Status(grpc::StatusCode::UNIMPLEMENTED, "unknown field");
                }
                *out = answer;
                return grpc::Status::OK;
            });
        LogCapture log;
        f_->selectPath({"shots"});
        QCOMPARE(namesOf(f_->settled(itemsListProvider)), QStringList({"live"}));
        // The retry is silent: no search failure is logged even though the first request failed.
        QCOMPARE(linesStartingWith(log, "Failed to search items: "), QStringList());
    }

    // Below the root a failed search is the provider's failure, not an empty
    // list: the list's rows keep the spaces, and the failure is said.
    void aServiceFailureFailsTheItemsAndIsLogged() {
        f_->startList();
        // Every item search fails with UNAVAILABLE until clearScripts below.
        f_->fake.setStatus<quovex::ItemSearchRequest>(grpc::StatusCode::UNAVAILABLE,
                                                      "search failed");
        LogCapture log;
        f_->selectPath({"shots"});
        // The provider's failure text carries the status message, as does the single logged line.
        QVERIFY(f_->failed(itemsListProvider).contains("search failed"));
        const QStringList lines = linesStartingWith(log, "Failed to search items: ");
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].contains("search failed"), qPrintable(lines[0]));
        // The list's entries still settle rather than fail. Nothing was served, so there are no
        // space rows, and the failed items add none.
        QCOMPARE(f_->settled(listViewEntriesProvider).size(), 0);
        f_->keepListening(listViewItemsFailureProvider);
        QVERIFY(f_->container->read(listViewItemsFailureProvider)
                    .value_or("")
                    .contains("search failed"));

        // Recovery: with the failure script gone and an empty tenant served, a refresh must clear
        // the failure and leave itemsListProvider with a value that is no longer loading.
        f_->fake.clearScripts();
        f_->tenant.serve({});
        f_->refresh();
        QVERIFY(quovex::test::waitUntil([&] {
            return !f_->container->read(listViewItemsFailureProvider) &&
                   f_->container->read(itemsListProvider).hasValue() &&
                   !f_->container->read(itemsListProvider).isLoading();
        }));
    }

    // One row whose qref does not validate costs only itself.
    void aRowWithABadQrefIsSkippedAndNamed() {
        f_->startList();
        // "bad" does not validate as a qref. Its row is skipped and named in quotes in the log,
        // while the search itself counts as a success.
        f_->fake.setResponse<quovex::ItemSearchRequest>(
            itemsOf({{.qref = spaceQref("fine"), .itemName = "fine"},
                     {.qref = "bad", .itemName = "broken"}}));
        LogCapture log;
        f_->selectPath({"shots"});
        QCOMPARE(namesOf(f_->settled(itemsListProvider)), QStringList({"fine"}));
        QCOMPARE(linesStartingWith(log, "Failed to search items: "), QStringList());
        const QStringList skipped = linesStartingWith(log, "Skipped an item of the list: ");
        QCOMPARE(skipped.size(), 1);
        QVERIFY2(skipped[0].contains("'bad'"), qPrintable(skipped[0]));
    }

    // Large enough to be converted in parts: every row is there once, in
    // order, and the rows skipped in any part are named.
    void aLargeSpaceIsListedWhole() {
        // Rows with i % 9973 == 0 are bad: i = 0, 9973, ..., 89757 gives 10. Rows with i % 7919 ==
        // 0 (and not bad) are foreign: 7919 up to 87109 gives 11. That leaves 90001 - 10 - 11 =
        // 89980 expected rows.
        constexpr int kCount = 90001;
        std::vector<ListedItem> items;
        items.reserve(kCount);
        QStringList expected;
        int bad = 0;
        for (int i = 0; i < kCount; ++i) {
            // Zero-padded to six digits, giving i000000 to i090000.
            const std::string name =
                QStringLiteral("i%1").arg(i, 6, 10, QLatin1Char('0')).toStdString();
            if (i % 9973 == 0) {
                items.push_back({.qref = "bad" + name, .itemName = name});
                ++bad;
            } else if (i % 7919 == 0) {
                items.push_back(
                    {.qref = "qref://other/shots/" + name + ".image", .itemName = name});
            } else {
                items.push_back({.qref = spaceQref(name), .itemName = name});
                expected.append(QString::fromStdString(name));
            }
        }
        // Newest first: the last record is the first row.
        for (int i = 0; i < kCount; ++i) {
            // Record i is created i seconds after midnight, so every record is newer than the one
            // before it. Times run past 24 hours into 13 June but stay strictly increasing.
            items[size_t(i)].createdAt = sinceMidnight(qint64(i) * kSecond);
        }
        // Newest first means the reverse of record order.
        std::reverse(expected.begin(), expected.end());
        LogCapture log;
        QCOMPARE(namesOf(listedInSpace(items)), expected);
        // Only bad qrefs are logged as skipped; the 11 foreign rows are dropped without a line.
        QCOMPARE(linesStartingWith(log, "Skipped an item of the list: ").size(), bad);
    }

    void withoutAProjectNothingIsListed_data() {
        QTest::addColumn<std::optional<QString>>("project");
        QTest::newRow("none selected") << std::optional<QString>();
        QTest::newRow("not in the project list") << std::optional<QString>("gone");
    }
    void withoutAProjectNothingIsListed() {
        QFETCH(std::optional<QString>, project);
        f_->startList({{.name = "shot"}});
        // Overrides the project chosen by startList, either clearing it or naming one absent from
        // the project list.
        f_->container->read(selectedProjectNameProvider.notifier()).setState(project);
        f_->selectPath({"shots"});
        QCOMPARE(f_->settled(itemsListProvider).size(), 0);
        // Without a valid project the list makes no search at all and stays empty.
        QCOMPARE(f_->fake.calls("ItemSearch").size(), 0u);
    }

    void theRefreshTriggerSearchesAgain() {
        QCOMPARE(namesOf(listedInSpace({{.qref = spaceQref("a"), .itemName = "a"}})),
                 QStringList({"a"}));
        // The new answer is only seen if refresh makes the list search again; the earlier result
        // is not reused.
        f_->fake.setResponse<quovex::ItemSearchRequest>(
            itemsOf({{.qref = spaceQref("b"), .itemName = "b"}}));
        f_->refresh();
        QCOMPARE(namesOf(f_->settled(itemsListProvider)), QStringList({"b"}));
    }

    void sortedNewestFirstThenByName_data() {
        QTest::addColumn<std::vector<ListedItem>>("items");
        QTest::addColumn<QStringList>("order");
        const std::string ten = "2024-06-01T10:00:00.000Z";
        // Each record sorts by modifiedAt if it has one, else by createdAt: 11:00, then 10:00,
        // then 09:30. c's creation at 12:00 is ignored because it has a modification time.
        QTest::newRow("modified, else created")
            << std::vector<ListedItem>{{.qref = spaceQref("a"),
                                        .itemName = "created 10:00",
                                        .createdAt = ten},
                                       {.qref = spaceQref("b"),
                                        .itemName = "modified 11:00",
                                        .createdAt = "2024-06-01T09:00:00.000Z",
                                        .modifiedAt = "2024-06-01T11:00:00.000Z"},
                                       {.qref = spaceQref("c"),
                                        .itemName = "modified 09:30",
                                        .createdAt = "2024-06-01T12:00:00.000Z",
                                        .modifiedAt = "2024-06-01T09:30:00.000Z"}}
            << QStringList({"modified 11:00", "created 10:00", "modified 09:30"});
        // "soon" does not parse, so b sorts by its creation at 11:00, ahead of a at 10:00.
        QTest::newRow("an unreadable modification time falls back to creation")
            << std::vector<ListedItem>{{.qref = spaceQref("a"), .itemName = "a", .createdAt = ten},
                                       {.qref = spaceQref("b"),
                                        .itemName = "b",
                                        .createdAt = "2024-06-01T11:00:00.000Z",
                                        .modifiedAt = "soon"}}
            << QStringList({"b", "a"});
        // Ties go by code unit: 'B' (0x42) < '_' (0x5F) < 'a' (0x61), in ascending order.
        QTest::newRow("equal times: capitals before small letters")
            << std::vector<ListedItem>{{.qref = spaceQref("a"), .itemName = "a", .createdAt = ten},
                                       {.qref = spaceQref("b"), .itemName = "B", .createdAt = ten},
                                       {.qref = spaceQref("c"), .itemName = "_", .createdAt = ten}}
            << QStringList({"B", "_", "a"});
        // U+FF21 is above the surrogates of U+1F600 as a code unit, below it
        // as a code point.
        QTest::newRow("equal times: code units, not code points")
            << std::vector<ListedItem>{{.qref = spaceQref("a"),
                                        .itemName = "\uFF21",
                                        .createdAt = ten},
                                       {.qref = spaceQref("b"),
                                        .itemName = "\U0001F600",
                                        .createdAt = ten}}
            << QStringList({QString::fromUtf8("\U0001F600"), QString::fromUtf8("\uFF21")});
        // The untimed record sorts as local 1970-01-01 00:00, between 1969-12-31 23:00 and
        // 1970-01-01 01:00. Read as UTC midnight it would be 09:00 Tokyo time and land ahead of
        // "1970, one hour on".
        QTest::newRow("no time counts as 1970, local time")
            << std::vector<ListedItem>{{.qref = spaceQref("a"),
                                        .itemName = "1969",
                                        .createdAt = localText(DateTime::local(1969, 12, 31, 23))},
                                       {.qref = spaceQref("b"), .itemName = "untimed"},
                                       {.qref = spaceQref("c"),
                                        .itemName = "1970, one hour on",
                                        .createdAt = localText(DateTime::local(1970, 1, 1, 1))}}
            << QStringList({"1970, one hour on", "untimed", "1969"});
        // With equal times the names decide in ascending order, so "y epoch" comes before "z
        // untimed".
        QTest::newRow("no time and 1970 midnight are equal: by name")
            << std::vector<ListedItem>{{.qref = spaceQref("a"), .itemName = "z untimed"},
                                       {.qref = spaceQref("b"),
                                        .itemName = "y epoch",
                                        .createdAt = localText(DateTime::local(1970, 1, 1))}}
            << QStringList({"y epoch", "z untimed"});
    }
    void sortedNewestFirstThenByName() {
        QFETCH(std::vector<ListedItem>, items);
        QFETCH(QStringList, order);
        QCOMPARE(namesOf(listedInSpace(items)), order);
    }

    void dateFilters_data() {
        QTest::addColumn<MediaFilters>("filters");
        QTest::addColumn<QStringList>("kept");
        const QStringList all{"now",
                              "modified today",
                              "just after midnight",
                              "midnight",
                              "three days ago",
                              "week start",
                              "modified long ago",
                              "untimed"};
        // The unfiltered order is newest first. "modified long ago" sorts by its modification 30
        // days back, not by its creation at midnight + 1 s.
        QTest::newRow("none") << MediaFilters{} << all;
        QTest::newRow("images alone drops nothing") << MediaFilters{MediaFilterType::images} << all;
        QTest::newRow("videos alone drops nothing") << MediaFilters{MediaFilterType::videos} << all;
        // today keeps only times after midnight: "just after midnight" is 1 µs past it and stays,
        // while "midnight" itself goes. "modified long ago" is dropped because its modification
        // time is used.
        QTest::newRow("today") << MediaFilters{MediaFilterType::today}
                               << QStringList({"now", "modified today", "just after midnight"});
        QTest::newRow("today and images")
            << MediaFilters{MediaFilterType::today, MediaFilterType::images}
            << QStringList({"now", "modified today", "just after midnight"});
        // week keeps times after the midnight seven days back, so "week start", exactly at that
        // midnight, is dropped.
        QTest::newRow("week") << MediaFilters{MediaFilterType::week}
                              << QStringList({"now", "modified today", "just after midnight",
                                              "midnight", "three days ago"});
        // Combining today and week gives week's rows, not their intersection.
        QTest::newRow("today and week")
            << MediaFilters{MediaFilterType::today, MediaFilterType::week}
            << QStringList(
                   {"now", "modified today", "just after midnight", "midnight", "three days ago"});
    }
    void dateFilters() {
        QFETCH(MediaFilters, filters);
        QFETCH(QStringList, kept);
        const std::vector<ListedItem> items{
            {.qref = spaceQref("a"), .itemName = "now", .createdAt = localText(listNow())},
            {.qref = spaceQref("b"),
             .itemName = "modified today",
             .createdAt = sinceMidnight(-30 * kDay),
             .modifiedAt = sinceMidnight(5 * kSecond)},
            {.qref = spaceQref("c"),
             .itemName = "just after midnight",
             .createdAt = sinceMidnight(1)},
            {.qref = spaceQref("d"), .itemName = "midnight", .createdAt = sinceMidnight(0)},
            {.qref = spaceQref("e"),
             .itemName = "modified long ago",
             .createdAt = sinceMidnight(kSecond),
             .modifiedAt = sinceMidnight(-30 * kDay)},
            {.qref = spaceQref("f"),
             .itemName = "three days ago",
             .createdAt = sinceMidnight(-3 * kDay)},
            {.qref = spaceQref("g"),
             .itemName = "week start",
             .createdAt = sinceMidnight(-7 * kDay)},
            {.qref = spaceQref("h"), .itemName = "untimed"},
        };
        // Listed unfiltered first: the filters apply when they change.
        QCOMPARE(listedInSpace(items).size(), qsizetype(items.size()));
        // Filters change after the first listing, exercising the path where the list is filtered
        // again on change.
        f_->setFilters(filters);
        QCOMPARE(namesOf(f_->settled(itemsListProvider)), kept);
    }

    void chips_data() {
        QTest::addColumn<QStringList>("chips");
        QTest::addColumn<QStringList>("kept");
        // Chip text matches parts of the metadata value "A Red Fox" regardless of case.
        QTest::newRow("a metadata value") << QStringList({"red fox"}) << QStringList({"Hero"});
        QTest::newRow("chips in capitals") << QStringList({"RED", "FOX"}) << QStringList({"Hero"});
        // The seed value 42 is searched as well as the prompt value.
        QTest::newRow("a later metadata value") << QStringList({"42"}) << QStringList({"Hero"});
        // Metadata keys are not part of the searched text.
        QTest::newRow("a metadata key") << QStringList({"prompt"}) << QStringList();
        // "shots" appears only in the qref, and the qref is not searched.
        QTest::newRow("only the qref") << QStringList({"shots"}) << QStringList();
        // "ann" matches the author Ann and "ADA" the user name ada, each regardless of case.
        QTest::newRow("author and user name")
            << QStringList({"ann", "ADA"}) << QStringList({"Hero"});
        // plain has only a name and a qref ending in .image, yet it matches. Since the qref text
        // alone does not match (row above), the match comes from the kind.
        QTest::newRow("the kind") << QStringList({"image"}) << QStringList({"Hero", "plain"});
        // "ada a red" spans the user name ada and the start of the prompt value, so neighbouring
        // texts are searched as one text joined by a space.
        QTest::newRow("across neighbouring texts")
            << QStringList({"ada a red"}) << QStringList({"Hero"});
        // "hero" matches the name but "cat" matches nothing, so no row is kept.
        QTest::newRow("every chip must match") << QStringList({"hero", "cat"}) << QStringList();
    }
    void chips() {
        QFETCH(QStringList, chips);
        QFETCH(QStringList, kept);
        const std::vector<ListedItem> items{
            {.qref = spaceQref("hero"),
             .itemName = "Hero",
             .createdAt = localText(listNow()),
             .author = "Ann",
             .username = "ada",
             .metadata = {{"prompt", "A Red Fox"}, {"seed", "42"}}},
            {.qref = spaceQref("plain"), .itemName = "plain"},
        };
        // Both records are listed before the chips are set, so the chips act on an existing list.
        QCOMPARE(listedInSpace(items).size(), 2);
        f_->setChips(chips);
        QCOMPARE(namesOf(f_->settled(itemsListProvider)), kept);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestListViewItems)
#include "test_list_view_items.moc"
