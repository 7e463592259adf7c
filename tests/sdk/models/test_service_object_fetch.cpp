/*
 * Tests how service objects and the client fetch from a fake asset service, checking both the
 * requests sent and how answers and failures come back. Each test gets a fresh fake and a shared
 * client from init. It sets canned responses, statuses or delays per request type on the fake. It
 * then runs the fetch coroutine to completion with runTask, or starts it with startTask and polls.
 * Objects from objectsOf stand in for what the views hold, so fetches started from them go through
 * the client they were built with, and the fake's call log shows afterwards what was sent.
 */
#include <QtTest>

#include <functional>
#include <memory>
#include <string>

#include "quovex/quovex_client.h"
#include "tests/sdk/qref/validation_outcome.h"
#include "tests/support/fake_asset_service.h"
#include "tests/support/sole_call.h"
#include "tests/support/task_outcome.h"
#include "tests/support/task_success.h"
#include "tests/support/wire_text.h"

using quovex::sdk::Artifact;
using quovex::sdk::Item;
using quovex::sdk::PagedList;
using quovex::sdk::Project;
using quovex::sdk::QrefValidationError;
using quovex::sdk::QuovexClient;
using quovex::sdk::QuovexError;
using quovex::sdk::Revision;
using quovex::sdk::Space;
using quovex::sdk::testing::kFormat;
using quovex::sdk::testing::rejection;
using quovex::test::FakeAssetService;
using quovex::test::fromText;
using quovex::test::runTask;
using quovex::test::soleCallMismatch;
using quovex::test::startTask;
using quovex::test::succeeds;

namespace {

// One object of each kind that fetches, as the views would hold them.
struct Objects {
    Project project;
    Space space;
    Item item;
    Revision revision;
};

// The Revision gets an item qref as well as its own, since a Revision without one is rejected on
// copy (see the revision rows of the copying tests). The fetch rows expect request fields derived
// from these values, such as 'demo' as the project name and '/demo/shots' as the space path.
Objects objectsOf(const std::shared_ptr<QuovexClient>& client) {
    return {
        Project(fromText<quovex::ProjectResponse>("project_id: 'p-1' name: 'demo'"), client),
        Space(fromText<quovex::SpaceResponse>("path: '/demo/shots'"), client),
        Item(fromText<quovex::ItemResponse>("qref { uri: 'qref://demo/shots/sh010.image' }"),
             client),
        Revision(fromText<quovex::RevisionResponse>(
                     "qref { uri: 'qref://demo/shots/sh010.image?r=2' } "
                     "item_qref { uri: 'qref://demo/shots/sh010.image' } number: 2"),
                 client),
    };
}

// A fetch started from the objects; true when it succeeded.
using Fetch = std::function<QCoro::Task<bool>(const Objects&)>;

// Yields the message only when error holds a QrefValidationError; no error, or an error of any
// other type, gives nullopt, so a row expecting a rejection message fails on those instead of
// passing.
std::optional<QString> qrefFailure(const std::exception_ptr& error) {
    if (!error) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(error);
    } catch (const QrefValidationError& e) {
        return e.message();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

// Registering Fetch lets a lambda travel through a QTest data column and come back out through
// QFETCH.
Q_DECLARE_METATYPE(Fetch)

class ServiceObjectFetchTest : public QObject {
    Q_OBJECT

  private:
    // Recreated by init before each test, so canned responses, statuses, delays and the call log
    // start empty every time.
    std::unique_ptr<FakeAssetService> fake;
    // Shared so the objects built from it can hold their own reference; some tests drop this one
    // to check that those references keep the client alive.
    std::shared_ptr<QuovexClient> client;

    // Lists the pairs in the given order in one GetProjectsResponse and installs it as the fake's
    // answer to GetProjectsRequest; repeated names stay separate projects.
    void serveProjects(std::initializer_list<std::pair<const char*, const char*>> namesAndIds) {
        quovex::GetProjectsResponse response;
        for (const auto& [name, id] : namesAndIds) {
            quovex::ProjectResponse* project = response.add_projects();
            project->set_name(name);
            project->set_project_id(id);
        }
        fake->setResponse<quovex::GetProjectsRequest>(response);
    }

  private slots:
    void init() {
        fake = std::make_unique<FakeAssetService>();
        client = std::make_shared<QuovexClient>(fake->host(), fake->port(), false);
    }

    // Releases the client before the fake it was built to reach; resetting a pointer a test
    // already emptied does nothing.
    void cleanup() {
        client.reset();
        fake.reset();
    }

    // The service order zeta, alpha, mid must come back unchanged, not sorted by name or id, and
    // each project must carry the client that fetched it.
    void projectsComeInServiceOrder() {
        serveProjects({{"zeta", "p-3"}, {"alpha", "p-1"}, {"mid", "p-2"}});
        const auto outcome = runTask(client->projects());
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.value->size(), size_t(3));
        QStringList names;
        for (const Project& project : *outcome.value) {
            names << project.name();
            QCOMPARE(project.client(), client);
        }
        QCOMPARE(names, QStringList({"zeta", "alpha", "mid"}));
    }

    // The service lists 'demo' p-1 and two 'Demo' entries, p-2 and p-3: 'Demo' must pick p-2, the
    // first exact match, while 'DEMO' and 'Dem' show that matching is case-sensitive and
    // whole-name only.
    void projectByExactName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("id");  // null: not found
        QTest::newRow("Demo") << "Demo"
                              << "p-2";
        QTest::newRow("demo") << "demo"
                              << "p-1";
        QTest::newRow("other case") << "DEMO" << QString();
        QTest::newRow("prefix") << "Dem" << QString();
    }

    void projectByExactName() {
        QFETCH(QString, name);
        QFETCH(QString, id);
        serveProjects({{"demo", "p-1"}, {"Demo", "p-2"}, {"Demo", "p-3"}});

        const auto outcome = runTask(client->project(name));
        QVERIFY(outcome.finished);
        if (!id.isNull()) {
            QVERIFY(!outcome.error);
            QCOMPARE(outcome.value->projectId(), id);
            QCOMPARE(outcome.value->name(), name);
            return;
        }
        // A miss ends in a QuovexError whose message and text form both name the project that was
        // asked for.
        QVERIFY(outcome.error);
        try {
            std::rethrow_exception(outcome.error);
        } catch (const QuovexError& error) {
            QCOMPARE(error.message(), "Project not found: " + name);
            QCOMPARE(error.toString(), "QuovexError: Project not found: " + name);
        }
        // A miss costs only the single listing call, with no second lookup.
        QCOMPARE(fake->calls().size(), size_t(1));
    }

    // The path given to space() must go out unchanged in path_or_qref, and the answer's name comes
    // back on a Space holding the same client.
    void spaceAsksForThePath() {
        fake->setResponse<quovex::GetSpaceRequest>(
            fromText<quovex::SpaceResponse>("path: '/demo/shots' name: 'shots'"));
        const auto outcome = runTask(client->space("/demo/shots"));
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.value->name(), "shots");
        QCOMPARE(outcome.value->client(), client);
        QCOMPARE(fake->requests<quovex::GetSpaceRequest>().at(0).path_or_qref(),
                 std::string("/demo/shots"));
    }

    // A client on the stack, owned by no shared_ptr, cannot share itself with the objects it
    // makes: the fetch ends with std::bad_weak_ptr and the fake records no call.
    void conveniencesNeedSharedOwnership() {
        QuovexClient unshared(fake->host(), fake->port(), false);
        const auto outcome = runTask(unshared.projects());
        QVERIFY(outcome.finished);
        QVERIFY(outcome.error);
        QVERIFY_THROWS_EXCEPTION(std::bad_weak_ptr, std::rethrow_exception(outcome.error));
        QVERIFY(fake->calls().empty());
    }

    // Each row pairs a fetch with the method and text-format request the fake must see. getItems
    // sends the project name as context_filter; its arguments run kind, name, page size, cursor,
    // include flag, so getItems("image", "sh", 20) gives kind_filter 'image' and item_name_filter
    // 'sh'.
    void fetchSendsItsRequest_data() {
        QTest::addColumn<Fetch>("fetch");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("request");  // text format
        auto row = [](const char* name, Fetch fetch, const char* method, const char* request) {
            QTest::newRow(name) << fetch << QString(method) << QString(request);
        };
        row(
            "getItems without arguments",
            [](const Objects& o) { return succeeds(o.project.getItems()); }, "ItemSearch",
            "context_filter: 'demo' item_name_filter: '' kind_filter: '' "
            "include_deprecated: false");
        row(
            "getItems with filters and a page size",
            [](const Objects& o) { return succeeds(o.project.getItems("image", "sh", 20)); },
            "ItemSearch",
            "context_filter: 'demo' item_name_filter: 'sh' kind_filter: 'image' "
            "pagination { page_size: 20 cursor: '' }");
        row(
            "getItems with a cursor, deprecated included",
            [](const Objects& o) {
                // A cursor without a page size still sends a pagination block, with page_size 100.
                return succeeds(o.project.getItems({}, {}, std::nullopt, "next", true));
            },
            "ItemSearch",
            "context_filter: 'demo' pagination { page_size: 100 cursor: 'next' } "
            "include_deprecated: true");
        // A project's spaces are asked for under parent_path '/demo', its name behind a slash,
        // with recursive false; Space.getChildSpaces sends its own path instead.
        row(
            "Project.getSpaces", [](const Objects& o) { return succeeds(o.project.getSpaces()); },
            "GetChildSpaces", "parent_path: '/demo' recursive: false");
        row(
            "Space.getChildSpaces",
            [](const Objects& o) { return succeeds(o.space.getChildSpaces()); }, "GetChildSpaces",
            "parent_path: '/demo/shots'");
        row(
            "Item.getRevisions", [](const Objects& o) { return succeeds(o.item.getRevisions()); },
            "GetRevisions", "item_qref { uri: 'qref://demo/shots/sh010.image' }");
        row(
            "Revision.getArtifacts",
            [](const Objects& o) { return succeeds(o.revision.getArtifacts()); }, "GetArtifacts",
            "revision_qref { uri: 'qref://demo/shots/sh010.image?r=2' }");
    }

    void fetchSendsItsRequest() {
        QFETCH(Fetch, fetch);
        QFETCH(QString, method);
        QFETCH(QString, request);
        const Objects objects = objectsOf(client);

        const auto outcome = runTask(fetch(objects));
        QVERIFY(outcome.finished);
        QVERIFY(!outcome.error);
        const auto calls = fake->calls();
        // A null result is the pass condition; otherwise its text becomes the failure message.
        const QString mismatch = soleCallMismatch(calls, method, request);
        QVERIFY2(mismatch.isNull(), qPrintable(mismatch));
    }

    void getItemsKeepsThePagingAnswer_data() {
        QTest::addColumn<bool>("paged");
        QTest::newRow("paging answer") << true;
        QTest::newRow("no paging answer") << false;
    }

    // Items must stay in service order, b before a, each carrying the client; nextCursor and
    // totalCount are set only when the answer has a pagination block, and stay absent rather than
    // empty or zero otherwise.
    void getItemsKeepsThePagingAnswer() {
        QFETCH(bool, paged);
        auto response = fromText<quovex::GetItemsResponse>(
            "items { qref { uri: 'qref://demo/b.image' } name: 'b' } "
            "items { qref { uri: 'qref://demo/a.image' } name: 'a' }");
        if (paged) {
            response.mutable_pagination()->set_next_cursor("c-2");
            response.mutable_pagination()->set_total_count(7);
        }
        fake->setResponse<quovex::ItemSearchRequest>(response);
        const Objects objects = objectsOf(client);

        const auto outcome = runTask(objects.project.getItems({}, {}, 2));
        QVERIFY(!outcome.error);
        const PagedList<Item>& page = *outcome.value;
        QCOMPARE(page.size(), size_t(2));
        QCOMPARE(page[0].name(), "b");
        QCOMPARE(page[1].qref().uri(), "qref://demo/a.image");
        QCOMPARE(page[1].client(), client);
        QCOMPARE(page.nextCursor, paged ? std::optional<QString>("c-2") : std::nullopt);
        QCOMPARE(page.totalCount, paged ? std::optional<int>(7) : std::nullopt);
    }

    // Each row starts a fetch whose answer holds one bad record among ten and names the rejection
    // the fetch must end with.
    void oneBadRecordFailsTheWholeFetch_data() {
        QTest::addColumn<Fetch>("fetch");
        QTest::addColumn<QString>("message");
        QTest::newRow("revisions, fourth qref bad")
            << Fetch([](const Objects& o) { return succeeds(o.item.getRevisions()); })
            << rejection(u"bad", kFormat);
        QTest::newRow("artifacts, fourth item qref sent empty")
            << Fetch([](const Objects& o) { return succeeds(o.revision.getArtifacts()); })
            << rejection(u"", kFormat);
        // A listing skips such a row instead (see the item search tests).
    }

    // All three responses are installed on every run so whichever fetch the row starts finds its
    // answer; record four is the bad one in each list.
    void oneBadRecordFailsTheWholeFetch() {
        QFETCH(Fetch, fetch);
        QFETCH(QString, message);
        quovex::GetRevisionsResponse revisions;
        quovex::GetArtifactsResponse artifacts;
        quovex::GetItemsResponse items;
        for (int i = 1; i <= 10; ++i) {
            const std::string uri = "qref://demo/sh010.image?r=" + std::to_string(i);
            quovex::RevisionResponse* revision = revisions.add_revisions();
            revision->mutable_qref()->set_uri(i == 4 ? "bad" : uri);
            revision->mutable_item_qref()->set_uri("qref://demo/sh010.image");
            quovex::ArtifactResponse* artifact = artifacts.add_artifacts();
            artifact->mutable_qref()->set_uri(uri + "&a=f.png");
            artifact->mutable_revision_qref()->set_uri(uri);
            // Calling mutable_item_qref() alone makes the field present but empty, which an
            // artifact rejects, unlike an absent item qref.
            if (i == 4) {
                artifact->mutable_item_qref();
            }
            quovex::ItemResponse* item = items.add_items();
            if (i != 4) {
                item->mutable_qref()->set_uri("qref://demo/sh0" + std::to_string(i) + ".image");
            }
        }
        fake->setResponse<quovex::GetRevisionsRequest>(revisions);
        fake->setResponse<quovex::GetArtifactsRequest>(artifacts);
        fake->setResponse<quovex::ItemSearchRequest>(items);
        const Objects objects = objectsOf(client);

        const auto outcome = runTask(fetch(objects));
        QVERIFY(outcome.finished);
        // No partial list comes back: one bad record fails the whole fetch, so no value is set.
        QVERIFY(!outcome.value);
        QCOMPARE(qrefFailure(outcome.error), message);
    }

    // An UNAUTHENTICATED status from the fake must surface as a gRPC error with that code, after
    // exactly one call.
    void serviceFailureFailsTheFetch() {
        fake->setStatus<quovex::GetChildSpacesRequest>(grpc::StatusCode::UNAUTHENTICATED,
                                                       "expired");
        const Objects objects = objectsOf(client);
        const auto outcome = runTask(objects.project.getSpaces());
        QVERIFY(outcome.grpcError());
        QCOMPARE(outcome.grpcError()->code(), grpc::StatusCode::UNAUTHENTICATED);
        QCOMPARE(fake->calls().size(), size_t(1));
    }

    // The application swaps clients while the old client's objects are shown.
    void objectsKeepTheirClientAlive() {
        serveProjects({{"demo", "p-1"}});
        const auto listed = runTask(client->projects());
        QVERIFY(!listed.error);
        const Project project = listed.value->front();
        // The weak pointer lets the test see whether the client survives its own reset, which it
        // must while the Project holds it.
        const std::weak_ptr<QuovexClient> watched = client;
        client.reset();
        QVERIFY(!watched.expired());

        fake->setResponse<quovex::GetChildSpacesRequest>(
            fromText<quovex::GetChildSpacesResponse>("spaces { path: '/demo/a' }"));
        const auto spaces = runTask(project.getSpaces());
        QVERIFY(!spaces.error);
        QCOMPARE(spaces.value->at(0).path(), "/demo/a");
        // Spaces fetched later get the same client the project kept.
        QCOMPARE(spaces.value->at(0).client(), project.client());
    }

    // The reply is delayed by 100 ms, and the objects and the test's client are destroyed while
    // the revisions fetch is pending. The task must still finish with the revision. QTRY_VERIFY
    // runs the event loop until finished turns true or its timeout passes.
    void fetchOutlivesTheObjectThatStartedIt() {
        fake->setDelay<quovex::GetRevisionsRequest>(std::chrono::milliseconds(100));
        fake->setResponse<quovex::GetRevisionsRequest>(fromText<quovex::GetRevisionsResponse>(
            "revisions { qref { uri: 'qref://demo/sh010.image?r=1' } "
            "            item_qref { uri: 'qref://demo/sh010.image' } number: 1 }"));
        auto objects = std::make_unique<Objects>(objectsOf(client));
        const auto pending = startTask(objects->item.getRevisions());
        objects.reset();
        client.reset();

        QTRY_VERIFY(pending->finished);
        QVERIFY(!pending->error);
        QCOMPARE(pending->value->at(0).number(), 1);
    }
};

QTEST_GUILESS_MAIN(ServiceObjectFetchTest)
#include "test_service_object_fetch.moc"
