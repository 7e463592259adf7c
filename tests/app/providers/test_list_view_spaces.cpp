// The child spaces of the list mode and the rows they make with the items,
// over the fake asset service.
#include <QtTest>

#include <map>
#include <mutex>

#include "app/providers/list_view_entries_provider.h"
#include "app/providers/list_view_items_provider.h"
#include "app/providers/list_view_spaces_provider.h"
#include "app/providers/navigation_providers.h"
#include "platform/log/debug_log.h"
#include "tests/app/providers/list_view_fixture.h"

using namespace quovex::app;
using quovex::platform::LogCapture;
using quovex::platform::state::AsyncValue;
using quovex::test::itemsOf;
using quovex::test::ListViewFixture;

// Registers the status code type so it can serve as a QTest data column in the failure rows.
Q_DECLARE_METATYPE(grpc::StatusCode)

namespace {

// Fields of one child space as the fake service returns it. Fields left unset reach the response
// as empty strings.
struct SpaceSpec {
    std::string path;
    std::string author;
    std::string username;
    std::string createdAt;
};

// Child spaces answered by parent path; GetSpace answers the path it was asked for.
class SpaceService {
  public:
    // GetSpace answers with the very path it was asked for. The child-space handler captures its
    // own copy of the shared pointer, so lists given later through answer() are seen, and they
    // stay reachable even after this object is replaced.
    explicit SpaceService(quovex::test::FakeAssetService& fake) {
        fake.setHandler<quovex::GetSpaceRequest>(
            [](const quovex::GetSpaceRequest& request, quovex::SpaceResponse* out) {
                out->set_path(request.path_or_qref());
                return grpc::Status::OK;
            });
        fake.setHandler<quovex::GetChildSpacesRequest>(
            [children = children_](const quovex::GetChildSpacesRequest& request,
                                   quovex::GetChildSpacesResponse* out) {
                // The mutex guards the map, which answer() writes while the handler reads it.
                std::lock_guard lock(children->mutex);
                // A parent with no answer is inserted with an empty list, so the reply holds no
                // spaces.
                for (const SpaceSpec& spec : children->byParent[request.parent_path()]) {
                    quovex::SpaceResponse* space = out->add_spaces();
                    space->set_path(spec.path);
                    // Every space carries the same name here, yet the tests expect names such as
                    // "shots". The listed name therefore comes from the path, not from this field.
                    space->set_name("service name");
                    space->set_author(spec.author);
                    space->set_username(spec.username);
                    space->set_created_at(spec.createdAt);
                }
                return grpc::Status::OK;
            });
    }

    // Replaces whatever was answered before for this parent; earlier answers are not merged.
    void answer(const std::string& parent, std::vector<SpaceSpec> spaces) {
        std::lock_guard lock(children_->mutex);
        children_->byParent[parent] = std::move(spaces);
    }

  private:
    struct Children {
        std::mutex mutex;
        std::map<std::string, std::vector<SpaceSpec>> byParent;
    };
    // Shared between this object and the handler installed on the fake, so the handler never
    // outlives the map it reads.
    std::shared_ptr<Children> children_ = std::make_shared<Children>();
};

// Builds specs with only a path; author, user and date stay empty.
std::vector<SpaceSpec> pathsOnly(const QStringList& paths) {
    std::vector<SpaceSpec> spaces;
    for (const QString& path : paths) {
        spaces.push_back({.path = path.toStdString()});
    }
    return spaces;
}

QStringList namesOf(const QList<SpaceListEntry>& entries) {
    QStringList names;
    for (const SpaceListEntry& entry : entries) {
        names.append(entry.name());
    }
    return names;
}

}  // namespace

class TestListViewSpaces : public QObject {
    Q_OBJECT

    std::unique_ptr<ListViewFixture> f_;
    // Made only by start(), after the fixture has started the list, and rebuilt in the failure
    // test to reinstall the answering handlers.
    std::unique_ptr<SpaceService> spaces_;

    // The fixture's list is started first, and only then are the space handlers installed on its
    // fake service.
    void start() {
        f_->startList();
        spaces_ = std::make_unique<SpaceService>(f_->fake);
    }

  private slots:
    void init() { f_ = std::make_unique<ListViewFixture>(); }
    void cleanup() {
        f_.reset();
        spaces_.reset();
    }

    void whichSpacesAreListed_data() {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QStringList>("children");
        QTest::addColumn<QStringList>("names");
        // At the root, only direct children of the project are kept. The nested
        // "/demo/shots/seq010" and "/demo" itself are dropped, leaving "assets" before "shots".
        QTest::newRow("at the root only those directly in the project")
            << QStringList() << "/demo"
            << QStringList({"/demo/shots", "/demo/shots/seq010", "/demo/assets", "/demo"})
            << QStringList({"assets", "shots"});
        // Below the root, nothing is dropped. "take1", two levels down, and "/elsewhere/x",
        // outside the project, are both listed under their last path segment.
        QTest::newRow("below the root as the service gives them")
            << QStringList({"shots"}) << "/demo/shots"
            << QStringList({"/demo/shots/seq020", "/demo/shots/seq010/take1", "/elsewhere/x"})
            << QStringList({"seq020", "take1", "x"});
        // A trailing slash is ignored, so "take2/" lists as "take2". "///" keeps its whole text as
        // its name and sorts first, because '/' is a lower code unit than 't'.
        QTest::newRow("nested below the root")
            << QStringList({"shots", "seq010"}) << "/demo/shots/seq010"
            << QStringList({"/demo/shots/seq010/take2/", "///"}) << QStringList({"///", "take2"});
        // Comparison is on the lower-cased names, yet the displayed names keep their case.
        // "_drafts" (0x5F) comes before "alpha" (0x61), and "alpha" is a prefix of "alpha2", so
        // "Alpha" comes before it.
        QTest::newRow("names in lower case, code-unit order")
            << QStringList() << "/demo"
            << QStringList({"/demo/beta", "/demo/Alpha", "/demo/alpha2", "/demo/_drafts"})
            << QStringList({"_drafts", "Alpha", "alpha2", "beta"});
    }
    void whichSpacesAreListed() {
        QFETCH(QStringList, path);
        QFETCH(QString, parent);
        QFETCH(QStringList, children);
        QFETCH(QStringList, names);
        start();
        // The answer is set before the path is selected, so the first request already finds it.
        spaces_->answer(parent.toStdString(), pathsOnly(children));
        f_->selectPath(path);
        QCOMPARE(namesOf(f_->settled(childSpacesListProvider)), names);
        // Exactly one child-space request is made, and it asks for the parent given in the row.
        const auto asked = f_->fake.requests<quovex::GetChildSpacesRequest>();
        QCOMPARE(asked.size(), 1u);
        QCOMPARE(QString::fromStdString(asked[0].parent_path()), parent);
        // At the root no GetSpace call is checked. Below it, the last GetSpace call asks for the
        // same parent path.
        if (!path.isEmpty()) {
            QCOMPARE(QString::fromStdString(
                         f_->fake.requests<quovex::GetSpaceRequest>().back().path_or_qref()),
                     parent);
        }
    }

    void anEntryCarriesTheSpacesFields() {
        start();
        // The second space's date is not a valid timestamp, so its entry ends up with no dates at
        // all.
        spaces_->answer("/demo", {{.path = "/demo/shots",
                                   .author = "Ann",
                                   .username = "ann",
                                   .createdAt = "2024-06-01T08:00:00.000Z"},
                                  {.path = "/demo/assets", .createdAt = "someday"}});
        const QList<SpaceListEntry> entries = f_->settled(childSpacesListProvider);
        QCOMPARE(namesOf(entries), QStringList({"assets", "shots"}));
        // Entries come sorted by name, so "shots" is at index 1, after "assets".
        const SpaceListEntry& shots = entries[1];
        QCOMPARE(shots.path(), "/demo/shots");
        QCOMPARE(shots.author(), "Ann");
        QCOMPARE(shots.username(), "ann");
        QCOMPARE(shots.createdAt(), DateTime::parse(u"2024-06-01T08:00:00.000Z"));
        // The response sets no update time, and the entry reports the creation time in its place.
        QCOMPARE(shots.updatedAt(), shots.createdAt());
        QVERIFY(!entries[0].createdAt());
        QVERIFY(!entries[0].updatedAt());
    }

    void chips_data() {
        QTest::addColumn<QStringList>("chips");
        QTest::addColumn<QStringList>("names");
        // Chips match regardless of case: "SHO" finds "shots".
        QTest::newRow("the name, in capitals") << QStringList({"SHO"}) << QStringList({"shots"});
        QTest::newRow("the author") << QStringList({"ann"}) << QStringList({"shots"});
        // The user name is searched, with "bob" matching "Bob" on the assets space.
        QTest::newRow("the user name") << QStringList({"bob"}) << QStringList({"assets"});
        // One chip can span two fields, so the name and the author must be searched as one joined
        // text.
        QTest::newRow("across name and author")
            << QStringList({"shots ann"}) << QStringList({"shots"});
        // "demo" appears only in the paths, so a path is not part of the searched text.
        QTest::newRow("only the path") << QStringList({"demo"}) << QStringList();
        // Every chip must match. "s" matches both spaces, but "bob" only matches assets.
        QTest::newRow("every chip") << QStringList({"s", "bob"}) << QStringList({"assets"});
    }
    void chips() {
        QFETCH(QStringList, chips);
        QFETCH(QStringList, names);
        start();
        spaces_->answer("/demo", {{.path = "/demo/shots", .author = "Ann"},
                                  {.path = "/demo/assets", .username = "Bob"}});
        // Both spaces are listed before any chip is set, so the later result comes from filtering
        // alone.
        QCOMPARE(f_->settled(childSpacesListProvider).size(), 2);
        f_->setChips(chips);
        QCOMPARE(namesOf(f_->settled(childSpacesListProvider)), names);
    }

    // A failure is the provider's failure, said by the list's failure
    // provider with the items still listed, and gone with the next refresh
    // that passes; an expired token is not refreshed here.
    void failuresAreSaidAndARefreshListsAgain_data() {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<grpc::StatusCode>("code");
        QTest::addColumn<bool>("spaceFails");
        // Each row fails either the child-space call or, with spaceFails, the GetSpace call for
        // the space itself. In the latter case, the child spaces are never asked for.
        const auto expired = grpc::StatusCode::UNAUTHENTICATED;
        const auto unavailable = grpc::StatusCode::UNAVAILABLE;
        QTest::newRow("root, unavailable") << QStringList() << unavailable << false;
        QTest::newRow("root, expired token: no refresh") << QStringList() << expired << false;
        QTest::newRow("below, children unavailable")
            << QStringList({"shots"}) << unavailable << false;
        QTest::newRow("below, the space itself") << QStringList({"shots"}) << unavailable << true;
    }
    void failuresAreSaidAndARefreshListsAgain() {
        QFETCH(QStringList, path);
        QFETCH(grpc::StatusCode, code);
        QFETCH(bool, spaceFails);
        start();
        // The root lists under "/demo" and the "shots" path under "/demo/shots". In each case one
        // child named "a" is answered.
        const std::string parent = path.isEmpty() ? "/demo" : "/demo/shots";
        spaces_->answer(parent, pathsOnly({QString::fromStdString(parent) + "/a"}));
        // One item is answered, so the entries below the root can be shown to list it despite the
        // space failure.
        f_->fake.setResponse<quovex::ItemSearchRequest>(itemsOf(
            {{.qref = "qref://demo/shots/i.image", .itemName = "i", .createdAt = "2024-01-01"}}));
        if (spaceFails) {
            f_->fake.setStatus<quovex::GetSpaceRequest>(code, "refused");
        } else {
            f_->fake.setStatus<quovex::GetChildSpacesRequest>(code, "refused");
        }
        // The capture starts before the path is selected, so it sees the one failure line the
        // fetch logs.
        LogCapture log;
        f_->selectPath(path);
        QVERIFY(f_->failed(childSpacesListProvider).contains("refused"));
        f_->keepListening(listViewSpacesFailureProvider);
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines()[0].startsWith("Failed to fetch spaces: "), qPrintable(log.lines()[0]));
        QVERIFY(log.lines()[0].contains("refused"));
        // When GetSpace fails, the child spaces are never requested; otherwise they are requested
        // exactly once.
        QCOMPARE(f_->fake.calls("GetChildSpaces").size(), spaceFails ? 0u : 1u);
        QVERIFY(
            f_->container->read(listViewSpacesFailureProvider).value_or("").contains("refused"));
        if (!path.isEmpty()) {
            // The items of a space are listed without its spaces.
            QCOMPARE(f_->settled(listViewEntriesProvider).size(), 1);
        }

        // Answering again: a refresh (the list's "Try again") lists them.
        spaces_ = std::make_unique<SpaceService>(f_->fake);
        // Reinstalling the handlers makes the calls answer again, so the next refresh succeeds.
        spaces_->answer(parent, pathsOnly({QString::fromStdString(parent) + "/a"}));
        f_->refresh();
        QCOMPARE(namesOf(f_->settled(childSpacesListProvider)), QStringList({"a"}));
        // Once a refresh has passed, the failure provider holds no value again.
        QVERIFY(quovex::test::waitUntil(
            [&] { return !f_->container->read(listViewSpacesFailureProvider); }));
    }

    // Changing the answer alone does not change the list. Only the refresh asks again and picks up
    // "b" in place of "a".
    void theRefreshTriggerListsAgain() {
        start();
        spaces_->answer("/demo", pathsOnly({"/demo/a"}));
        QCOMPARE(namesOf(f_->settled(childSpacesListProvider)), QStringList({"a"}));
        spaces_->answer("/demo", pathsOnly({"/demo/b"}));
        f_->refresh();
        QCOMPARE(namesOf(f_->settled(childSpacesListProvider)), QStringList({"b"}));
    }

    void entriesAreTheSpacesThenTheItems() {
        start();
        // Spaces are answered out of order, as "b" then "a", and items as old then new.
        spaces_->answer("/demo/shots", pathsOnly({"/demo/shots/b", "/demo/shots/a"}));
        f_->fake.setResponse<quovex::ItemSearchRequest>(
            itemsOf({{.qref = "qref://demo/shots/old.image",
                      .itemName = "old",
                      .createdAt = "2024-01-01T00:00:00Z"},
                     {.qref = "qref://demo/shots/new.image",
                      .itemName = "new",
                      .createdAt = "2024-06-01T00:00:00Z"}}));
        f_->selectPath({"shots"});
        QStringList rows;
        for (const ListViewEntry& entry : f_->settled(listViewEntriesProvider)) {
            if (const auto* space = std::get_if<SpaceEntry>(&entry)) {
                rows.append("space " + space->entry.name());
            } else {
                rows.append("item " + std::get<ItemEntry>(entry).entry.itemName());
            }
        }
        // The rows list the spaces first, sorted by name, then the items, newest first: the June
        // item before the January one.
        QCOMPARE(rows, QStringList({"space a", "space b", "item new", "item old"}));
    }

    void aFailingProjectReachesTheRows() {
        // The project provider is overridden with an error, so nothing that depends on the project
        // can load.
        f_->startList({}, false,
                      {selectedProjectProvider.overrideWithValue(
                          AsyncValue<std::optional<quovex::sdk::Project>>::error(
                              std::make_exception_ptr(std::runtime_error("no projects"))))});
        // Keeps the provider listened to, then waits until it holds an error and is no longer
        // loading.
        const auto failed = [this](const auto& provider) {
            f_->keepListening(provider);
            return quovex::test::waitUntil([&] {
                const auto value = f_->container->read(provider);
                return value.hasError() && !value.isLoading();
            });
        };
        QVERIFY(failed(listViewEntriesProvider));
        // The project's error text reaches the rows unchanged.
        QCOMPARE(f_->container->read(listViewEntriesProvider).errorText(), "no projects");
        QVERIFY(failed(itemsListProvider));
        QVERIFY(failed(childSpacesListProvider));
    }
};

QTEST_GUILESS_MAIN(TestListViewSpaces)
#include "test_list_view_spaces.moc"
