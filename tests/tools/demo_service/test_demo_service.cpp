/*
 * Exercises the demo tools end to end. Before each test function, init() loads kTenant into a
 * fresh DemoAssetService and points a QuovexClient at its port, so every gRPC test starts from the
 * same data. Those tests cover listings, search filters and paging, revisions, artifacts, edges,
 * mutations, the event stream and error codes. The remaining tests call the tenant-file parser,
 * the depth-limited JSON reader, the demo control plane's public and signed-in discovery, and the
 * media file server directly. Helper ok() runs a client task to completion and fails the test on
 * any error, so a test can read the value in the same expression.
 */
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <grpcpp/create_channel.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

#include "app/services/control_plane_service.h"
#include "quovex.grpc.pb.h"
#include "quovex/quovex_client.h"
#include "tests/support/task_outcome.h"
#include "tests/support/wire_text.h"
#include "tools/demo_service/demo_asset_service.h"
#include "tools/demo_service/demo_control_plane.h"
#include "tools/demo_service/limited_json.h"
#include "tools/demo_service/media_file_server.h"
#include "tools/demo_service/tenant_file.h"

using quovex::demo::DemoAssetService;
using quovex::demo::DemoControlPlane;
using quovex::demo::JsonInputError;
using quovex::demo::MediaFileServer;
using quovex::demo::parseLimitedJson;
using quovex::demo::parseTenant;
using quovex::demo::TenantFileError;
using quovex::sdk::QuovexClient;
using quovex::test::differenceFromText;
using quovex::test::runTask;

namespace {

const quovex::demo::MediaRoots kMedia{"http://127.0.0.1:9/media", "/data/media"};

// Two projects whose names share a prefix, nested spaces, a deprecated item,
// three revisions (the middle one deprecated) and edges in both directions.
constexpr const char* kTenant = R"({
  "tenant_id": "demo", "tenant_name": "Demo",
  "projects": [
    {"project_id": "p1", "name": "alpha", "description": "first", "created_at": "2026-01-01T00:00:00.000Z"},
    {"project_id": "p2", "name": "alpha-two"}
  ],
  "spaces": [
    {"path": "/alpha/shots", "name": "shots", "type": "folder", "metadata": {"z": "1", "a": "2"}},
    {"path": "/alpha/shots/seq010", "name": "seq010"},
    {"path": "/alpha/shots/seq010/takes", "name": "takes"},
    {"path": "/alpha/props", "name": "props"}
  ],
  "items": [
    {"qref": "qref://alpha/hero.image", "item_name": "hero", "kind": "image"},
    {"qref": "qref://alpha/shots/sh010.video", "item_name": "sh010", "kind": "video",
     "created_at": "2026-02-01T10:00:00.000Z", "metadata": {"b": "1", "a": "2"},
     "revisions": [
       {"number": 1, "tags": ["draft"], "artifacts": [{"name": "clip.mp4", "location": "${MEDIA_URL}/videos/a.mp4"}]},
       {"number": 3, "tags": ["latest", "approved"], "default_artifact": "clip.webm",
        "metadata": {"prompt": "a shot", "seed": "7"},
        "artifacts": [
          {"name": "clip.webm", "location": "${MEDIA_DIR}/videos/b.webm"},
          {"name": "poster.png", "location": "${MEDIA_URL}/images/p.png", "deprecated": true}]},
       {"number": 2, "deprecated": true}
     ]},
    {"qref": "qref://alpha/shots/seq010/takes/t1.image", "item_name": "t1", "kind": "image",
     "revisions": [{"number": 1, "artifacts": [{"name": "t1.png", "location": "/abs/t1.png"}]}]},
    {"qref": "qref://alpha/props/old.model", "item_name": "old", "kind": "model", "deprecated": true},
    {"qref": "qref://alpha-two/other.image", "item_name": "other", "kind": "image"}
  ],
  "edges": [
    {"source": "qref://alpha/shots/sh010.video?r=3", "target": "qref://alpha/hero.image?r=1", "edge_type": "CREATED_FROM"},
    {"source": "qref://alpha/shots/seq010/takes/t1.image?r=1", "target": "qref://alpha/shots/sh010.video?r=3", "edge_type": "DERIVED_FROM"},
    {"source": "qref://alpha/shots/sh010.video?r=1", "target": "qref://alpha/props/old.model?r=1", "edge_type": "DEPENDS_ON"}
  ]
})";

// The video item's qref with no revision; tests append ?r=N to name a revision and &a=NAME to name
// one of its artifacts, e.g. kVideo + "?r=3&a=clip.webm".
const QString kVideo = "qref://alpha/shots/sh010.video";

// Item names of a listing, in the service's order.
QStringList names(const std::vector<quovex::ItemResponse>& items) {
    QStringList result;
    for (const auto& item : items) {
        result << QString::fromStdString(item.item_name());
    }
    return result;
}

// One call of the client; the task gives true when the call succeeded.
using ClientCall = std::function<QCoro::Task<bool>(QuovexClient&, QString)>;

// Turns a task of any result type into a Task<bool>, so every client method fits the ClientCall
// column. The value is dropped, while an exception from the awaited task still propagates, so a
// failing call reaches runTask as an error rather than as false.
template <typename T>
QCoro::Task<bool> discard(QCoro::Task<T> task) {
    co_await std::move(task);
    co_return true;
}

}  // namespace

// Registered so QTest data columns and QFETCH can carry these types in the tables below.
Q_DECLARE_METATYPE(ClientCall)
Q_DECLARE_METATYPE(grpc::StatusCode)
Q_DECLARE_METATYPE(quovex::EdgeDirection)

class DemoServiceTest : public QObject {
    Q_OBJECT

  private:
    // Rebuilt by init() before each test function, so mutations made by one test never reach the
    // next.
    std::unique_ptr<DemoAssetService> service;
    std::shared_ptr<QuovexClient> client;

    // Runs the task to completion. On an unfinished or failed task it records a failure, with the
    // gRPC message when there is one, and returns a default T. QTest::qFail does not leave the
    // test function, so the caller goes on with that empty value until its next check.
    template <typename T>
    T ok(QCoro::Task<T> task) {
        auto outcome = runTask(std::move(task));
        if (!outcome.finished || outcome.error) {
            const auto grpc = outcome.grpcError();
            QTest::qFail(grpc ? grpc->what() : "the call did not succeed", __FILE__, __LINE__);
            return T{};
        }
        return *outcome.value;
    }

    // An unpaged search: page size and cursor are left empty, so the service answers with the
    // whole listing and gives neither cursor nor total.
    std::vector<quovex::ItemResponse> search(QString context, bool deprecated = false,
                                             QString name = "", QString kind = "") {
        return ok(client->itemSearch(context, name, kind, std::nullopt, std::nullopt, deprecated))
            .items;
    }

  private slots:
    void init() {
        service = std::make_unique<DemoAssetService>(parseTenant(kTenant, kMedia));
        client = std::make_shared<QuovexClient>("127.0.0.1", service->port(), false,
                                                QString("demo"), QString());
    }

    // The client is released before the service it talks to.
    void cleanup() {
        client.reset();
        service.reset();
    }

    void projectsAndSpaces() {
        const auto projects = ok(client->getProjects());
        QCOMPARE(projects.size(), 2u);
        QCOMPARE(differenceFromText(projects[0],
                                    "project_id: 'p1' name: 'alpha' description: 'first' "
                                    "created_at: '2026-01-01T00:00:00.000Z'"),
                 QString());

        QCOMPARE(differenceFromText(ok(client->getSpace("/alpha/shots")),
                                    "path: '/alpha/shots' name: 'shots' type: 'folder' "
                                    "metadata { key: 'z' value: '1' } "
                                    "metadata { key: 'a' value: '2' }"),
                 QString());
        // The qref form names the same space as the path /alpha/shots/seq010.
        QCOMPARE(ok(client->getSpace("qref://alpha/shots/seq010")).name(), "seq010");

        // Only direct children of /alpha appear, in tenant-file order; seq010 lies a level deeper
        // and is left out.
        QStringList children;
        for (const auto& space : ok(client->getChildSpaces("/alpha"))) {
            children << QString::fromStdString(space.path());
        }
        QCOMPARE(children, QStringList({"/alpha/shots", "/alpha/props"}));
        // With true, deeper spaces count too: seq010 and seq010/takes make two, where direct
        // children alone would be one.
        QCOMPARE(ok(client->getChildSpaces("/alpha/shots", true)).size(), 2u);
        QCOMPARE(ok(client->getChildSpaces("/alpha/props")).size(), 0u);
    }

    void itemSearchFilters_data() {
        QTest::addColumn<QString>("context");
        QTest::addColumn<bool>("deprecated");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("project root holds its spaces, not alpha-two")
            << "alpha" << false << ""
            << "" << QStringList({"hero", "sh010", "t1"});
        QTest::newRow("deprecated included") << "alpha" << true << ""
                                             << "" << QStringList({"hero", "sh010", "t1", "old"});
        QTest::newRow("space and below") << "alpha/shots/" << false << ""
                                         << "" << QStringList({"sh010", "t1"});
        QTest::newRow("deepest space") << "alpha/shots/seq010/takes/" << false << ""
                                       << "" << QStringList({"t1"});
        QTest::newRow("qref form") << "qref://alpha/shots/" << false << ""
                                   << "" << QStringList({"sh010", "t1"});
        QTest::newRow("partial segment matches nothing") << "alpha/sho" << false << ""
                                                         << "" << QStringList();
        QTest::newRow("kind, any case") << "alpha" << false << ""
                                        << "VIDEO" << QStringList({"sh010"});
        QTest::newRow("name part") << "" << false << "H0"
                                   << "" << QStringList({"sh010"});
        QTest::newRow("whole tenant") << "" << false << ""
                                      << "" << QStringList({"hero", "sh010", "t1", "other"});
    }

    void itemSearchFilters() {
        QFETCH(QString, context);
        QFETCH(bool, deprecated);
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QStringList, expected);
        // Lists are compared in order, so the service's ordering is part of what is checked.
        QCOMPARE(names(search(context, deprecated, name, kind)), expected);
    }

    // Pages through all five items, deprecated included, three at a time. The first page holds
    // hero, sh010 and t1 with a cursor; the second holds old and other with an empty cursor, which
    // ends the loop. totalCount is 5 on each page.
    void itemSearchPages() {
        const auto whole = ok(client->itemSearch("", "", ""));
        // Without a page size, the reply carries neither cursor nor total.
        QVERIFY(!whole.nextCursor && !whole.totalCount);

        QStringList seen;
        // An empty cursor asks for the first page.
        std::optional<QString> cursor = QString();
        int pages = 0;
        while (cursor) {
            auto page = ok(client->itemSearch("", "", "", 3, *cursor, true));
            QCOMPARE(page.totalCount, std::optional<int>(5));
            seen << names(page.items);
            // An empty next cursor marks the last page; the dereference expects every paged reply
            // to carry one.
            cursor = page.nextCursor->isEmpty() ? std::nullopt : page.nextCursor;
            // Bounds the loop in case the service keeps returning cursors.
            QVERIFY(++pages <= 2);
        }
        QCOMPARE(seen, QStringList({"hero", "sh010", "t1", "old", "other"}));
    }

    void revisionsAndArtifacts() {
        const auto revisions = ok(client->getRevisions(kVideo));
        // Revisions come back ordered by number, although the file lists 1, 3, 2. Index 2 is r=3,
        // the one marked latest and given a default artifact, and index 1 is the deprecated r=2.
        QCOMPARE(revisions.size(), 3u);
        QCOMPARE(revisions[0].number(), 1);
        QCOMPARE(differenceFromText(
                     revisions[2],
                     "qref { uri: 'qref://alpha/shots/sh010.video?r=3' } "
                     "item_qref { uri: 'qref://alpha/shots/sh010.video' } number: 3 "
                     "tags: 'latest' tags: 'approved' metadata { key: 'prompt' value: 'a shot' } "
                     "metadata { key: 'seed' value: '7' } latest: true "
                     "default_artifact: 'clip.webm'"),
                 QString());
        // r=1 is neither latest nor given a default artifact, since the file names none for it.
        QVERIFY(!revisions[0].latest() && !revisions[0].has_default_artifact());
        QVERIFY(revisions[1].deprecated());

        QCOMPARE(ok(client->getRevision(kVideo + "?r=3")).number(), 3);

        // Each artifact qref is its revision's qref plus &a=NAME, and each location has the media
        // placeholder replaced (see kMedia).
        const auto artifacts = ok(client->getArtifacts(kVideo + "?r=3"));
        QCOMPARE(artifacts.size(), 2u);
        QCOMPARE(
            differenceFromText(artifacts[0],
                               "qref { uri: 'qref://alpha/shots/sh010.video?r=3&a=clip.webm' } "
                               "location: '/data/media/videos/b.webm' "
                               "revision_qref { uri: 'qref://alpha/shots/sh010.video?r=3' } "
                               "item_qref { uri: 'qref://alpha/shots/sh010.video' } "
                               "name: 'clip.webm'"),
            QString());
        QCOMPARE(artifacts[1].location(), "http://127.0.0.1:9/media/images/p.png");
        // Deprecated artifacts are still listed, but flagged.
        QVERIFY(artifacts[1].deprecated());
    }

    // For r=3, CREATED_FROM leaves it and DERIVED_FROM arrives at it, while r=1 only has
    // DEPENDS_ON. A qref without a revision gathers the edges of all the item's revisions, so all
    // three appear.
    void edgesInEveryDirection_data() {
        QTest::addColumn<QString>("qref");
        QTest::addColumn<quovex::EdgeDirection>("direction");
        QTest::addColumn<QStringList>("expected");
        const QString r3 = kVideo + "?r=3";
        QTest::newRow("outgoing") << r3 << quovex::OUTGOING << QStringList({"CREATED_FROM"});
        QTest::newRow("incoming") << r3 << quovex::INCOMING << QStringList({"DERIVED_FROM"});
        QTest::newRow("both") << r3 << quovex::BOTH
                              << QStringList({"CREATED_FROM", "DERIVED_FROM"});
        QTest::newRow("other revision")
            << kVideo + "?r=1" << quovex::BOTH << QStringList({"DEPENDS_ON"});
        QTest::newRow("item: all its revisions")
            << kVideo << quovex::BOTH
            << QStringList({"CREATED_FROM", "DERIVED_FROM", "DEPENDS_ON"});
    }

    void edgesInEveryDirection() {
        QFETCH(QString, qref);
        QFETCH(quovex::EdgeDirection, direction);
        QFETCH(QStringList, expected);
        // The SDK always asks for both directions; the stub asks for each.
        auto stub = quovex::QuovexService::NewStub(grpc::CreateChannel(
            "127.0.0.1:" + std::to_string(service->port()), grpc::InsecureChannelCredentials()));
        quovex::GetEdgesRequest request;
        request.mutable_qref()->set_uri(qref.toStdString());
        request.set_direction(direction);
        quovex::GetEdgesResponse response;
        grpc::ClientContext context;
        QVERIFY(stub->GetEdges(&context, request, &response).ok());
        QStringList types;
        for (const auto& edge : response.edges()) {
            types << QString::fromStdString(edge.edge_type());
        }
        QCOMPARE(types, expected);
        // Each edge comes with one revision qref.
        QCOMPARE(response.revision_qrefs_size(), response.edges_size());

        // Checked only for BOTH rows, the one direction the client's getEdges uses.
        if (direction == quovex::BOTH) {
            QCOMPARE(ok(client->getEdges(qref)).edges_size(), expected.size());
        }
    }

    void deprecateRestoreDeleteChangeTheTenant() {
        ok(client->setDeprecated("qref://alpha/hero.image", true));
        // A deprecated item drops out of the default search and returns once restored.
        QCOMPARE(names(search("alpha")), QStringList({"sh010", "t1"}));
        ok(client->setDeprecated("qref://alpha/hero.image", false));
        QCOMPARE(names(search("alpha")), QStringList({"hero", "sh010", "t1"}));

        ok(client->setDeprecated(kVideo + "?r=3", true));
        QVERIFY(ok(client->getRevision(kVideo + "?r=3")).deprecated());
        ok(client->setDeprecated(kVideo + "?r=3&a=clip.webm", true));
        QVERIFY(ok(client->getArtifacts(kVideo + "?r=3"))[0].deprecated());

        // Deleting r=1 removes that revision and its DEPENDS_ON edge, leaving CREATED_FROM and
        // DERIVED_FROM on r=3.
        ok(client->deleteRevision(kVideo + "?r=1"));
        QCOMPARE(ok(client->getRevisions(kVideo)).size(), 2u);
        QCOMPARE(ok(client->getEdges(kVideo)).edges_size(), 2);  // DEPENDS_ON left with r=1

        // Deleting the item removes its remaining revisions and every edge touching them. Hero's
        // CREATED_FROM from r=3 goes too, and asking for the item's revisions afterwards gives
        // NOT_FOUND.
        ok(client->deleteItem(kVideo));
        QCOMPARE(names(search("alpha")), QStringList({"hero", "t1"}));
        QCOMPARE(runTask(client->getRevisions(kVideo)).grpcError()->code(),
                 grpc::StatusCode::NOT_FOUND);
        QCOMPARE(ok(client->getEdges("qref://alpha/hero.image?r=1")).edges_size(), 0);
    }

    void eventStreamCarriesChangesUnderItsFilter() {
        const auto stream = client->eventStream("qref://alpha/shots/**");
        QSignalSpy events(stream.get(), &quovex::sdk::EventStream::eventReceived);
        // Mutations wait until the service counts the open stream; otherwise their events could be
        // sent before the subscription exists.
        QVERIFY(QTest::qWaitFor([this] { return service->openStreamCount() == 1; }));

        ok(client->setDeprecated("qref://alpha/hero.image", true));  // outside the filter
        ok(client->setDeprecated(kVideo, true));
        service->addLiveRevision("2026-03-01T00:00:00.000Z");  // the first item with artifacts
        // Exactly two events are expected: the deprecation of kVideo, which lies under
        // alpha/shots, and the new revision r=2 of t1. Hero's deprecation falls outside the
        // filter.
        QVERIFY(QTest::qWaitFor([&events] { return events.size() == 2; }));
        const auto first = events[0][0].value<quovex::Event>();
        QCOMPARE(first.routing_key(), "item.deprecated");
        QCOMPARE(first.qref().uri(), kVideo.toStdString());
        QCOMPARE(first.tenant_id(), "demo");
        const auto second = events[1][0].value<quovex::Event>();
        QCOMPARE(second.routing_key(), "revision.created");
        QCOMPARE(second.qref().uri(), "qref://alpha/shots/seq010/takes/t1.image?r=2");

        const auto revisions = ok(client->getRevisions("qref://alpha/shots/seq010/takes/t1.image"));
        QCOMPARE(revisions.size(), 2u);
        // The new revision becomes latest, and the earlier one stops being so.
        QVERIFY(revisions[1].latest() && !revisions[0].latest());
        QCOMPARE(
            ok(client->getArtifacts(QString::fromStdString(second.qref().uri())))[0].qref().uri(),
            "qref://alpha/shots/seq010/takes/t1.image?r=2&a=t1.png");
        // A pause to show that no third event, such as one for hero, follows late.
        QTest::qWait(100);
        QCOMPARE(events.size(), 2);
    }

    // Each ClientCall wraps one client method in discard(), so calls with different results share
    // a column. The loop adds four rows per qref-taking method: empty, not a qref, path traversal
    // and unknown item. Single rows follow for cases that only one method has.
    void badRequests_data() {
        QTest::addColumn<ClientCall>("call");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<grpc::StatusCode>("code");
        const auto row = [](const char* name, ClientCall call, QString argument,
                            grpc::StatusCode code) {
            QTest::newRow(name) << call << argument << code;
        };
        const ClientCall revisions = [](QuovexClient& c, QString q) {
            return discard(c.getRevisions(q));
        };
        const ClientCall revision = [](QuovexClient& c, QString q) {
            return discard(c.getRevision(q));
        };
        const ClientCall artifacts = [](QuovexClient& c, QString q) {
            return discard(c.getArtifacts(q));
        };
        const ClientCall edges = [](QuovexClient& c, QString q) { return discard(c.getEdges(q)); };
        const ClientCall deprecate = [](QuovexClient& c, QString q) {
            return discard(c.setDeprecated(q, true));
        };
        const ClientCall deleteItem = [](QuovexClient& c, QString q) {
            return discard(c.deleteItem(q));
        };
        const ClientCall deleteRevision = [](QuovexClient& c, QString q) {
            return discard(c.deleteRevision(q));
        };
        const ClientCall space = [](QuovexClient& c, QString q) { return discard(c.getSpace(q)); };
        const ClientCall children = [](QuovexClient& c, QString q) {
            return discard(c.getChildSpaces(q));
        };
        // This call takes the row's argument as a search cursor, not as a qref.
        const ClientCall page = [](QuovexClient& c, QString cursor) {
            return discard(c.itemSearch("alpha", "", "", 10, cursor));
        };
        using grpc::StatusCode;
        for (const auto& [name, call] : {std::pair{"GetRevisions", revisions},
                                         {"GetRevision", revision},
                                         {"GetArtifacts", artifacts},
                                         {"GetEdges", edges},
                                         {"SetDeprecated", deprecate},
                                         {"DeleteItem", deleteItem},
                                         {"DeleteRevision", deleteRevision}}) {
            row(qPrintable(QString(name) + " empty qref"), call, "", StatusCode::INVALID_ARGUMENT);
            row(qPrintable(QString(name) + " not a qref"), call, "alpha/hero.image",
                StatusCode::INVALID_ARGUMENT);
            row(qPrintable(QString(name) + " traversal"), call, "qref://alpha/../x.image?r=1",
                StatusCode::INVALID_ARGUMENT);
            // DeleteItem refuses a revision qref (a row below), the others take one.
            const QString unknown =
                QString("qref://alpha/nope.image") + (QString(name) == "DeleteItem" ? "" : "?r=1");
            row(qPrintable(QString(name) + " unknown item"), call, unknown, StatusCode::NOT_FOUND);
        }
        row("GetRevision without revision", revision, kVideo, StatusCode::INVALID_ARGUMENT);
        row("GetArtifacts unknown revision", artifacts, kVideo + "?r=9", StatusCode::NOT_FOUND);
        row("DeleteItem of a revision", deleteItem, kVideo + "?r=1", StatusCode::INVALID_ARGUMENT);
        row("SetDeprecated unknown artifact", deprecate, kVideo + "?r=3&a=none.png",
            StatusCode::NOT_FOUND);
        row("GetSpace relative path", space, "alpha/shots", StatusCode::INVALID_ARGUMENT);
        row("GetSpace bad qref", space, "qref://alpha/sh ots", StatusCode::INVALID_ARGUMENT);
        row("GetSpace unknown", space, "/alpha/nowhere", StatusCode::NOT_FOUND);
        row("GetChildSpaces empty", children, "", StatusCode::INVALID_ARGUMENT);
        row("GetChildSpaces unknown", children, "/nowhere", StatusCode::NOT_FOUND);
        // A cursor that is not a number is refused, and so is 99, far beyond the end of alpha's
        // few items.
        row("ItemSearch bad cursor", page, "x1", StatusCode::INVALID_ARGUMENT);
        row("ItemSearch cursor past the end", page, "99", StatusCode::INVALID_ARGUMENT);
    }

    void badRequests() {
        QFETCH(ClientCall, call);
        QFETCH(QString, argument);
        QFETCH(grpc::StatusCode, code);
        // The call must finish with a gRPC error of the row's code.
        const auto outcome = runTask(call(*client, argument));
        QVERIFY(outcome.finished);
        QVERIFY(outcome.grpcError());
        QCOMPARE(outcome.grpcError()->code(), code);
        // The service goes on answering.
        QCOMPARE(ok(client->getProjects()).size(), 2u);
    }

    void badEventFilterIsRefused() {
        // A traversal segment in the filter must make the stream report failed with
        // INVALID_ARGUMENT.
        const auto stream = client->eventStream("qref://alpha/../**");
        std::optional<grpc::StatusCode> code;
        connect(stream.get(), &quovex::sdk::EventStream::failed, this,
                [&code](const quovex::sdk::GrpcError& error) { code = error.code(); });
        QVERIFY(QTest::qWaitFor([&code] { return code.has_value(); }));
        QCOMPARE(*code, grpc::StatusCode::INVALID_ARGUMENT);
    }

    // Each row's reason is a substring that the error message must contain. Path-like reasons such
    // as items[0].qref show that errors name the offending field.
    void tenantFileFaults_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("reason");
        // Single quotes stand for double quotes.
        const auto row = [](const char* name, const char* text, const char* reason) {
            QTest::newRow(name) << QByteArray(text).replace('\'', '"') << QString(reason);
        };
        // 100000 opening brackets must be refused by the nesting limit, with its "nested deeper"
        // message.
        QTest::newRow("deep nesting") << QByteArray(100000, '[') << "nested deeper";
        // The byte \xff never occurs in valid UTF-8, so this text fails as JSON before any tenant
        // check.
        row("bad UTF-8", "{'tenant_id': 'd\xff'}", "not JSON");
        row("not an object", "[]", "not an object");
        row("no tenant id", "{}", "has no 'tenant_id'");
        row("wrong type", "{'tenant_id': 'd', 'items': [{'qref': 7}]}", "items[0].qref");
        row("bad qref", "{'tenant_id': 'd', 'items': [{'qref': 'qref://a/../b.c'}]}",
            "path traversal");
        row("artifact name",
            "{'tenant_id': 'd', 'items': [{'qref': 'qref://a/b.c', "
            "'revisions': [{'number': 1, 'artifacts': [{'name': 'a b'}]}]}]}",
            "revisions[0].artifacts[0].name");
        row("item twice",
            "{'tenant_id': 'd', 'items': [{'qref': 'qref://a/b.c'}, {'qref': 'qref://a/b.c'}]}",
            "listed twice");
    }

    void tenantFileFaults() {
        QFETCH(QByteArray, text);
        QFETCH(QString, reason);
        try {
            // Any accepted text reaches QFAIL; only a TenantFileError counts as a refusal.
            parseTenant(std::string_view(text.constData(), text.size()), kMedia);
            QFAIL("the tenant was accepted");
        } catch (const TenantFileError& error) {
            // The reason is unquoted the same way as the text before the substring check.
            QVERIFY2(QString(error.what()).contains(QString(reason).replace('\'', '"')),
                     error.what());
        }
    }

    // Nesting is counted by containers open at once, never by brackets
    // inside strings, escaped quotes included.
    void jsonNestingLimit_data() {
        // With a limit of 4, four nested arrays pass and five fail, and five nested objects fail
        // as well. Brackets inside a string do not count, even after an escaped quote. Three
        // sibling arrays of depth three inside one array reach only depth 4, although ten brackets
        // open in all.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("accepted");
        const auto nested = [](int depth, const QByteArray& inner) {
            return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
        };
        QTest::newRow("at the limit") << nested(4, "1") << true;
        QTest::newRow("one past the limit") << nested(5, "1") << false;
        QTest::newRow("objects count too")
            << QByteArray("{'a':{'b':{'c':{'d':{}}}}}").replace('\'', '"') << false;
        QTest::newRow("brackets in a string") << nested(1, "'[[[[{{{{'").replace('\'', '"') << true;
        // The string holds \" followed by brackets; the escaped quote must not end the string
        // early.
        QTest::newRow("escaped quote in a string")
            << nested(1, "'\\'[[[[{{{{'").replace('\'', '"') << true;
        QTest::newRow("closed before the next opens")
            << QByteArray("[[[[1]]],[[[1]]],[[[1]]]]") << true;
    }

    void jsonNestingLimit() {
        QFETCH(QByteArray, text);
        QFETCH(bool, accepted);
        try {
            // 4 is the depth limit, and the error text must name it.
            parseLimitedJson(std::string_view(text.constData(), text.size()), 4);
            QVERIFY2(accepted, "accepted");
        } catch (const JsonInputError& error) {
            QVERIFY2(!accepted, error.what());
            QVERIFY(QString(error.what()).contains("nested deeper than 4 levels"));
        }
    }

    void controlPlaneAnswersThePublicDiscovery() {
        DemoControlPlane controlPlane("demo", "Demo", service->port());
        QVERIFY(controlPlane.listen());
        quovex::app::ControlPlaneService discovery({.controlPlaneUrl = controlPlane.baseUrl()});

        const auto found = runTask(discovery.discoverPublicTenant("demo"));
        QVERIFY(found.value);
        QCOMPARE(found.value->tenantId(), "demo");
        const QString endpoint = QString("127.0.0.1:%1").arg(service->port());
        QCOMPARE(found.value->region().grpcAuthority(), std::optional<QString>(endpoint));
        QCOMPARE(found.value->region().serverUrl(), "http://" + endpoint);
        // A fresh answer needs no refresh.
        QVERIFY(!found.value->cacheControl().shouldRefresh());

        const auto missing = runTask(discovery.discoverPublicTenant("someone-else"));
        // An unknown tenant yields a ControlPlaneException carrying the tenant_not_found reason.
        QVERIFY(missing.error);
        try {
            std::rethrow_exception(missing.error);
        } catch (const quovex::app::ControlPlaneException& error) {
            QCOMPARE(error.message(), "Public discovery failed: tenant_not_found");
        }
        // discover() is called directly here; a body of 5000 '{' gets status 400, the first member
        // of the answered pair.
        QCOMPARE(controlPlane.discover(QByteArray(5000, '{')).first, 400);
    }

    // a.png holds the ten bytes 0123456789. Ranges are inclusive: bytes=2-4 gives 234, and
    // bytes=-3 gives the last three, 789. A start at 20 lies past the end and gets 416. HEAD
    // returns no body but still reports the length. The encoded .. segment must not reach
    // secret.txt beside the media directory.
    void mediaServer_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("get") << QByteArray("GET") << "/media/images/a.png" << QByteArray() << 200
                             << QByteArray("0123456789");
        QTest::newRow("head") << QByteArray("HEAD") << "/media/images/a.png" << QByteArray() << 200
                              << QByteArray();
        QTest::newRow("range") << QByteArray("GET") << "/media/images/a.png"
                               << QByteArray("bytes=2-4") << 206 << QByteArray("234");
        QTest::newRow("tail range") << QByteArray("GET") << "/media/images/a.png"
                                    << QByteArray("bytes=-3") << 206 << QByteArray("789");
        QTest::newRow("range past the end") << QByteArray("GET") << "/media/images/a.png"
                                            << QByteArray("bytes=20-") << 416 << QByteArray();
        QTest::newRow("missing") << QByteArray("GET") << "/media/images/b.png" << QByteArray()
                                 << 404 << QByteArray();
        QTest::newRow("outside the directory") << QByteArray("GET") << "/media/%2E%2E/secret.txt"
                                               << QByteArray() << 404 << QByteArray();
        QTest::newRow("post") << QByteArray("POST") << "/media/images/a.png" << QByteArray() << 405
                              << QByteArray();
    }

    void mediaServer() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("media/images"));
        QFile file(dir.filePath("media/images/a.png"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("0123456789") == 10);
        file.close();
        // secret.txt lies outside the served media directory, as the target of the traversal row.
        QFile secret(dir.filePath("secret.txt"));
        QVERIFY(secret.open(QIODevice::WriteOnly) && secret.write("secret") == 6);
        secret.close();

        MediaFileServer server(dir.filePath("media"));
        QVERIFY(server.listen());
        QNetworkAccessManager http;
        // Row paths start with /media, so the base URL loses its last six characters before the
        // path is joined. fromEncoded takes the path's percent escapes as already encoded.
        QNetworkRequest request(QUrl::fromEncoded((server.baseUrl().chopped(6) + path).toLatin1()));
        if (!range.isEmpty()) {
            request.setRawHeader("Range", range);
        }
        std::unique_ptr<QNetworkReply> reply(http.sendCustomRequest(request, method));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        // Bodies are compared only for successful answers.
        if (status < 300) {
            QCOMPARE(reply->readAll(), body);
        }
        if (method == "HEAD") {
            QCOMPARE(reply->header(QNetworkRequest::ContentLengthHeader).toInt(), 10);
        }
    }

    // The signed-in discovery answers only the demo account's fresh token.
    void signedInDiscovery_data() {
        // The email matches regardless of case, the audience must be demo-quovex and the token
        // must be unexpired. A hint naming another tenant gets 404 rather than 401.
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("audience");
        QTest::addColumn<qint64>("expiresIn");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("the demo account")
            << "Demo@Example.com"
            << "demo-quovex" << qint64(3600) << QByteArray("{}") << 200;
        QTest::newRow("with the tenant as hint")
            << "demo@example.com"
            << "demo-quovex" << qint64(3600) << QByteArray(R"({"tenant_hint":"demo"})") << 200;
        QTest::newRow("another tenant as hint")
            << "demo@example.com"
            << "demo-quovex" << qint64(3600) << QByteArray(R"({"tenant_hint":"x"})") << 404;
        QTest::newRow("another account")
            << "eve@example.com"
            << "demo-quovex" << qint64(3600) << QByteArray("{}") << 401;
        QTest::newRow("another project") << "demo@example.com"
                                         << "other" << qint64(3600) << QByteArray("{}") << 401;
        QTest::newRow("an expired token")
            << "demo@example.com"
            << "demo-quovex" << qint64(-60) << QByteArray("{}") << 401;
        QTest::newRow("not a token") << ""
                                     << "" << qint64(0) << QByteArray("{}") << 401;
    }
    void signedInDiscovery() {
        QFETCH(QString, email);
        QFETCH(QString, audience);
        QFETCH(qint64, expiresIn);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // discover() is called directly, so nothing listens on this port.
        DemoControlPlane controlPlane("demo", "Demo", 5555);
        controlPlane.allowSignedIn("demo@example.com", "demo-quovex");
        // Kept for the last row: a string that is not a token must get 401.
        QByteArray token = "garbage";
        if (!email.isEmpty()) {
            const nlohmann::json claims = {{"email", email.toStdString()},
                                           {"aud", audience.toStdString()},
                                           {"exp", QDateTime::currentSecsSinceEpoch() + expiresIn}};
            const auto part = [](const QByteArray& bytes) {
                return bytes.toBase64(QByteArray::Base64UrlEncoding |
                                      QByteArray::OmitTrailingEquals);
            };
            // An unsigned token: the base64url header {"alg":"none"} and the claims, with an empty
            // signature after the final dot.
            token = part(R"({"alg":"none"})") + '.' +
                    part(QByteArray::fromStdString(claims.dump())) + '.';
        }
        const auto [answered, answer] = controlPlane.discover(body, "Bearer " + token);
        QCOMPARE(answered, status);
        if (status == 200) {
            QVERIFY(answer.contains(R"("tenant_id":"demo")"));
        }
        // Without a bearer the public discovery is unchanged: a hint is needed.
        QCOMPARE(controlPlane.discover("{}").first, 404);
        // With a hint naming the demo tenant, the public answer succeeds.
        QCOMPARE(controlPlane.discover(R"({"tenant_hint":"demo"})").first, 200);
    }
};

// Creates a QCoreApplication rather than a GUI one; the tests use no widgets.
QTEST_GUILESS_MAIN(DemoServiceTest)
#include "test_demo_service.moc"
