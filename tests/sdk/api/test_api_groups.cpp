/*
 * Tests QuovexClient against an in-process FakeAssetService: init gives each test a new fake and a
 * client connected to it, and cleanup removes both. Each operation is driven to its end with
 * runTask. The test then checks the one request the fake recorded, or checks how the answer the
 * fake was told to give is returned. The areas covered are request text and call metadata, paging
 * fields, turning records into objects (including bad qrefs and decoding large answers off the
 * waiting thread), the debug lines getRevision writes to stdout, refused or failed statuses, and
 * the event stream's lifetime.
 */
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/log/debug_log.h"
#include "quovex/quovex_client.h"
#include "sdk/src/item_search_answer.h"
#include "sdk/src/unary_call.h"
#include "tests/support/fake_asset_service.h"
#include "tests/support/output_capture.h"
#include "tests/support/sole_call.h"
#include "tests/support/task_outcome.h"
#include "tests/support/task_success.h"
#include "tests/support/wire_text.h"

using quovex::sdk::EventStream;
using quovex::sdk::QuovexClient;
using quovex::test::FakeAssetService;
using quovex::test::fromText;
using quovex::test::OutputCapture;
using quovex::test::runTask;
using quovex::test::soleCallMismatch;
using quovex::test::succeeds;

namespace {

// One operation of the client, run to its end; true when it succeeded.
using Operation = std::function<QCoro::Task<bool>(QuovexClient&)>;

// An empty text leaves the item without a qref.
quovex::GetItemsResponse itemsWithQrefs(std::initializer_list<std::string> uris) {
    // Builds one record per text, in the order given.
    quovex::GetItemsResponse response;
    for (const std::string& uri : uris) {
        quovex::ItemResponse* item = response.add_items();
        // The empty check decides whether a record gets a qref at all, so the tests can tell an
        // absent qref from a malformed one.
        if (!uri.empty()) {
            item->mutable_qref()->set_uri(uri);
        }
    }
    return response;
}

}  // namespace

// These declarations let an Operation and a status code be stored as QTest data columns and read
// back with QFETCH.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(grpc::StatusCode)

class ApiGroupsTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<FakeAssetService> fake;
    // Shared, because items built from answers keep hold of this same client, as
    // itemSearchItemsHoldEveryField checks.
    std::shared_ptr<QuovexClient> client;

  private slots:
    void init() {
        // init runs before every test function and every data row, so no recorded call or preset
        // answer carries over between them.
        fake = std::make_unique<FakeAssetService>();
        // The tenant and token given here are what operationSendsItsRequest expects to find in the
        // x-tenant-id and authorization metadata.
        client = std::make_shared<QuovexClient>(fake->host(), fake->port(), false,
                                                QString("tenant-7"), QString("id-token"));
    }

    void cleanup() {
        // The client is released first, so the fake it talks to is still there while the client
        // shuts down.
        client.reset();
        fake.reset();
    }

    void operationSendsItsRequest_data() {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("request");  // text format

        const QString q = "qref://demo/shots/sh010.image";
        // The revision form of q, with the revision query appended.
        const QString rev = q + "?r=3";
        // Each row holds the operation to run, the RPC method it must call and the expected
        // request in protobuf text format.
        auto row = [](const char* name, Operation op, const char* method, const char* request) {
            QTest::newRow(name) << op << QString(method) << QString(request);
        };
        row(
            "getProjects", [](QuovexClient& c) { return succeeds(c.getProjects()); }, "GetProjects",
            "");
        row(
            "getSpace", [](QuovexClient& c) { return succeeds(c.getSpace("/demo/shots")); },
            "GetSpace", "path_or_qref: '/demo/shots'");
        row(
            "getChildSpaces", [](QuovexClient& c) { return succeeds(c.getChildSpaces("/demo")); },
            "GetChildSpaces", "parent_path: '/demo' recursive: false");
        // Without the flag, getChildSpaces sends recursive: false.
        row(
            "getChildSpaces recursive",
            [](QuovexClient& c) { return succeeds(c.getChildSpaces("/demo", true)); },
            "GetChildSpaces", "parent_path: '/demo' recursive: true");
        row(
            "itemSearch without paging",
            [](QuovexClient& c) { return succeeds(c.itemSearch("demo", "sh", "image")); },
            "ItemSearch", "context_filter: 'demo' item_name_filter: 'sh' kind_filter: 'image'");
        // A cursor on its own still sends pagination, with a page size of 100.
        row(
            "itemSearch cursor only",
            [](QuovexClient& c) {
                return succeeds(c.itemSearch("demo", "", "", std::nullopt, "abc"));
            },
            "ItemSearch", "context_filter: 'demo' pagination { page_size: 100 cursor: 'abc' }");
        // An empty cursor does not drop the pagination block; the page size of 100 is still sent.
        row(
            "itemSearch empty cursor still pages",
            [](QuovexClient& c) {
                return succeeds(c.itemSearch("demo", "", "", std::nullopt, ""));
            },
            "ItemSearch", "context_filter: 'demo' pagination { page_size: 100 }");
        // A page size on its own sends pagination with an empty cursor.
        row(
            "itemSearch page size only",
            [](QuovexClient& c) { return succeeds(c.itemSearch("demo", "", "", 50)); },
            "ItemSearch", "context_filter: 'demo' pagination { page_size: 50 cursor: '' }");
        row(
            "itemSearch both and deprecated",
            [](QuovexClient& c) {
                return succeeds(c.itemSearch("demo/shots", "", "video", 25, "c2", true));
            },
            "ItemSearch",
            "context_filter: 'demo/shots' kind_filter: 'video' "
            "pagination { page_size: 25 cursor: 'c2' } include_deprecated: true");
        // itemSearchItems uses the same ItemSearch call and request as itemSearch.
        row(
            "itemSearchItems",
            [](QuovexClient& c) {
                return succeeds(c.itemSearchItems("demo/shots", "sh", "video", 25, "c2", true));
            },
            "ItemSearch",
            "context_filter: 'demo/shots' item_name_filter: 'sh' kind_filter: 'video' "
            "pagination { page_size: 25 cursor: 'c2' } include_deprecated: true");
        row(
            "deleteItem", [q](QuovexClient& c) { return succeeds(c.deleteItem(q)); }, "DeleteItem",
            "qref { uri: 'qref://demo/shots/sh010.image' } force: false");
        row(
            "deleteItem forced", [q](QuovexClient& c) { return succeeds(c.deleteItem(q, true)); },
            "DeleteItem", "qref { uri: 'qref://demo/shots/sh010.image' } force: true");
        row(
            "setDeprecated true",
            [q](QuovexClient& c) { return succeeds(c.setDeprecated(q, true)); }, "SetDeprecated",
            "qref { uri: 'qref://demo/shots/sh010.image' } deprecated: true");
        row(
            "setDeprecated false restores",
            [rev](QuovexClient& c) { return succeeds(c.setDeprecated(rev, false)); },
            "SetDeprecated", "qref { uri: 'qref://demo/shots/sh010.image?r=3' } deprecated: false");
        row(
            "getRevisions", [q](QuovexClient& c) { return succeeds(c.getRevisions(q)); },
            "GetRevisions", "item_qref { uri: 'qref://demo/shots/sh010.image' }");
        // getRevisionObjects uses the same GetRevisions call as getRevisions.
        row(
            "getRevisionObjects",
            [q](QuovexClient& c) { return succeeds(c.getRevisionObjects(q)); }, "GetRevisions",
            "item_qref { uri: 'qref://demo/shots/sh010.image' }");
        row(
            "getRevision", [rev](QuovexClient& c) { return succeeds(c.getRevision(rev)); },
            "GetRevision", "qref { uri: 'qref://demo/shots/sh010.image?r=3' }");
        row(
            "deleteRevision", [rev](QuovexClient& c) { return succeeds(c.deleteRevision(rev)); },
            "DeleteRevision", "qref { uri: 'qref://demo/shots/sh010.image?r=3' } force: false");
        row(
            "deleteRevision forced",
            [rev](QuovexClient& c) { return succeeds(c.deleteRevision(rev, true)); },
            "DeleteRevision", "qref { uri: 'qref://demo/shots/sh010.image?r=3' } force: true");
        row(
            "getArtifacts", [rev](QuovexClient& c) { return succeeds(c.getArtifacts(rev)); },
            "GetArtifacts", "revision_qref { uri: 'qref://demo/shots/sh010.image?r=3' }");
        // Without an explicit direction, getEdges asks for both directions.
        row(
            "getEdges in both directions",
            [rev](QuovexClient& c) { return succeeds(c.getEdges(rev)); }, "GetEdges",
            "qref { uri: 'qref://demo/shots/sh010.image?r=3' } direction: BOTH");
        // The client sends a malformed qref as it is; the request carries the string exactly as
        // given.
        row(
            "qref sent unchecked",
            [](QuovexClient& c) { return succeeds(c.deleteItem("QREF://a/../b c")); }, "DeleteItem",
            "qref { uri: 'QREF://a/../b c' }");
    }

    void operationSendsItsRequest() {
        QFETCH(Operation, operation);
        QFETCH(QString, method);
        QFETCH(QString, request);

        // runTask drives the coroutine until it ends. finished means it ended, and error holds any
        // failure it raised.
        const auto outcome = runTask(operation(*client));
        QVERIFY(outcome.finished);
        QVERIFY(!outcome.error);

        const auto calls = fake->calls();
        // A null text means the fake saw exactly one call, with this method and this request.
        // Anything else describes what differed.
        const QString mismatch = soleCallMismatch(calls, method, request);
        QVERIFY2(mismatch.isNull(), qPrintable(mismatch));
        // Every call carries the client's options, built afresh.
        QCOMPARE(calls[0].metadataValue("authorization"), std::string("Bearer id-token"));
        QCOMPARE(calls[0].metadataValue("x-tenant-id"), std::string("tenant-7"));
        // Only the presence of a correlation id is checked, since its value is not fixed.
        QVERIFY(calls[0].metadataValue("x-correlation-id"));
        // No deadline is set on the call.
        QVERIFY(!calls[0].deadline);
    }

    void itemSearchReportsPaging_data() {
        // A null text means the answer has no pagination message. An empty text means the message
        // is present with every field at its default.
        QTest::addColumn<QString>("pagination");  // text format; null: none sent
        QTest::addColumn<QVariant>("nextCursor");
        QTest::addColumn<QVariant>("totalCount");
        QTest::newRow("none") << QString() << QVariant() << QVariant();
        // A present but empty pagination message still yields a cursor of "" and a total of 0, not
        // absent values.
        QTest::newRow("present but empty") << QString("") << QVariant("") << QVariant(0);
        QTest::newRow("present") << QString("next_cursor: 'p2' has_more: false total_count: 42")
                                 << QVariant("p2") << QVariant(42);
    }

    void itemSearchReportsPaging() {
        QFETCH(QString, pagination);
        QFETCH(QVariant, nextCursor);
        QFETCH(QVariant, totalCount);
        // Wire records come back as sent, bad qrefs included.
        quovex::GetItemsResponse response =
            itemsWithQrefs({"qref://demo/b.image", "not a qref", ""});
        // isNull rather than isEmpty, so the "present but empty" row still sets an empty
        // pagination message.
        if (!pagination.isNull()) {
            *response.mutable_pagination() = fromText<quovex::PaginationResponse>(pagination);
        }
        fake->setResponse<quovex::ItemSearchRequest>(response);

        // The page size of 2 does not trim the answer: all three records the fake returns come
        // back.
        const auto outcome = runTask(client->itemSearch("demo", "", "", 2));
        QVERIFY(outcome.finished);
        QVERIFY(!outcome.error);
        const auto& page = *outcome.value;
        QCOMPARE(page.size(), size_t(3));
        QCOMPARE(page[0].qref().uri(), std::string("qref://demo/b.image"));
        QCOMPARE(page[1].qref().uri(), std::string("not a qref"));
        // The third record was built without a qref, and it stays without one.
        QCOMPARE(page[2].has_qref(), false);
        // Whether each field is present follows whether the answer had a pagination message.
        QCOMPARE(page.nextCursor.has_value(), nextCursor.isValid());
        QCOMPARE(page.totalCount.has_value(), totalCount.isValid());
        // The rows give cursor and total together or neither, so one check guards both.
        if (nextCursor.isValid()) {
            QCOMPARE(*page.nextCursor, nextCursor.toString());
            QCOMPARE(*page.totalCount, totalCount.toInt());
        }
    }

    // The objects are made while the answer is read, with texts that repeat
    // shared between them: each must still hold its own record's values.
    void itemSearchItemsHoldEveryField() {
        // The first record repeats the key width, and the second record repeats the value 1080.
        const auto response = fromText<quovex::GetItemsResponse>(
            "items { qref { uri: 'qref://demo/s/a.image' } name: 'a.image' item_name: 'a' "
            "  kind: 'image' created_at: '2024-05-01T10:00:00Z' modified_at: 'm' author: 'ann@x' "
            "  username: 'ann' deprecated: true metadata { key: 'width' value: '1920' } "
            "  metadata { key: 'prompt' value: 'a prompt longer than sixteen bytes' } "
            "  metadata { key: 'width' value: '1080' } } "
            "items { qref { uri: 'qref://demo/s/b.video' } name: 'b.video' item_name: 'b' "
            "  kind: 'video' author: 'bob@x' username: 'bob' "
            "  metadata { key: 'width' value: '1080' } metadata { key: 'height' value: '' } } "
            "items { qref { uri: 'qref://demo/s/c.image' } name: 'c.image' kind: 'image' "
            "  author: 'ann@x' username: 'ann' metadata { key: 'prompt' value: 'é' } } "
            "pagination { next_cursor: 'n' total_count: 3 }");
        fake->setResponse<quovex::ItemSearchRequest>(response);

        const auto outcome = runTask(client->itemSearchItems("demo", "", ""));
        QVERIFY(!outcome.error);
        const quovex::sdk::PagedList<quovex::sdk::Item>& page = *outcome.value;
        QCOMPARE(page.size(), std::size_t(3));
        QCOMPARE(page[0].kind(), "image");
        QCOMPARE(page[0].createdAt(), std::optional<QString>("2024-05-01T10:00:00Z"));
        // Keys keep the order in which they first appear, and the later value of a repeated key
        // wins, so width reads 1080 and not 1920.
        QCOMPARE(page[0].metadata().keys(), QStringList({"width", "prompt"}));
        QCOMPARE(page[0].metadata().value(u"width"), std::optional<QString>("1080"));
        QCOMPARE(page[1].author(), "bob@x");
        QCOMPARE(page[1].metadata().value(u"width"), std::optional<QString>("1080"));
        // The third record has no created_at, and it reads as absent rather than as an empty text.
        QCOMPARE(page[2].createdAt(), std::nullopt);
        QCOMPARE(page[2].metadata().value(u"prompt"), std::optional<QString>("é"));
        for (int i = 0; i < response.items_size(); ++i) {
            // Each record is also turned into an Item one at a time, and every field of the batch
            // result must match it.
            const quovex::sdk::Item expected(response.items(i), client);
            const quovex::sdk::Item& item = page[std::size_t(i)];
            QCOMPARE(item.qref(), expected.qref());
            QCOMPARE(item.name(), expected.name());
            QCOMPARE(item.itemName(), expected.itemName());
            QCOMPARE(item.kind(), expected.kind());
            QCOMPARE(item.createdAt(), expected.createdAt());
            QCOMPARE(item.author(), expected.author());
            QCOMPARE(item.username(), expected.username());
            QCOMPARE(item.deprecated(), expected.deprecated());
            QVERIFY(item.metadata().entries() == expected.metadata().entries());
            // Each item refers to the same client that made the request.
            QCOMPARE(item.client(), client);
        }
        QCOMPARE(page.nextCursor, std::optional<QString>("n"));
        QCOMPARE(page.totalCount, std::optional<int>(3));
    }

    // One row with a bad qref costs only itself, with one line naming it.
    void itemSearchItemsSkipsARowWithABadQref() {
        fake->setResponse<quovex::ItemSearchRequest>(itemsWithQrefs(
            {"qref://demo/a.image", "qref://demo/../b.image", "qref://demo/c.image"}));
        // LogCapture keeps the log lines written while it exists, so the lines read at 432 are the
        // ones this search produced.
        quovex::platform::LogCapture captured;
        const auto outcome = runTask(client->itemSearchItems("demo", "", ""));
        QVERIFY(outcome.finished);
        QVERIFY(!outcome.error);
        const quovex::sdk::PagedList<quovex::sdk::Item>& page = *outcome.value;
        // The record with the traversal qref is dropped, and the other two keep their order.
        QCOMPARE(page.size(), std::size_t(2));
        QCOMPARE(page[0].qref().uri(), "qref://demo/a.image");
        QCOMPARE(page[1].qref().uri(), "qref://demo/c.image");
        const QStringList skipped = captured.lines().filter("Skipped an item of the listing");
        // Exactly one line is logged for the skipped row, and it names the row's qref and the
        // reason.
        QCOMPARE(skipped.size(), 1);
        QVERIFY(skipped[0].contains("qref://demo/../b.image"));
        QVERIFY(skipped[0].contains("path traversal"));
    }

    // A large answer is read away from the waiting thread, which only gets
    // the finished objects: the window never stalls on a big listing.
    void aLargeAnswerIsReadOnAWorkerThread() {
        quovex::GetItemsResponse response;
        const std::string prompt(200, 'p');
        // 2000 records, each with a prompt of more than 200 bytes, make an answer of several
        // hundred kilobytes.
        for (int i = 0; i < 2000; ++i) {
            quovex::ItemResponse* item = response.add_items();
            item->mutable_qref()->set_uri("qref://demo/s/i" + std::to_string(i) + ".image");
            item->set_kind("image");
            auto* entry = item->add_metadata();
            entry->set_key("prompt");
            entry->set_value(prompt + std::to_string(i));
        }
        // This assertion ensures the answer is past the worker threshold, so the test cannot pass
        // by taking the small, same-thread path.
        QVERIFY(response.ByteSizeLong() >= quovex::sdk::detail::kDecodeOnWorkerFrom);
        fake->setResponse<quovex::ItemSearchRequest>(response);

        // The counters are atomic because take may run on a thread other than this one.
        std::atomic<int> onWaitingThread = 0;
        std::atomic<int> elsewhere = 0;
        QThread* const waiting = QThread::currentThread();
        // expect is given a count and ignores it. take records, for each record, which thread
        // handled it.
        quovex::sdk::detail::ItemRecordHandler handler{
            .expect = [](std::size_t) {},
            .take =
                [&](const quovex::ItemResponse&) {
                    (QThread::currentThread() == waiting ? onWaitingThread : elsewhere)++;
                },
        };
        // The stub is called directly with the client's own options, so the handler is invoked for
        // each record.
        const auto outcome = runTask(client->stub().itemSearch(
            quovex::ItemSearchRequest(), client->callOptions(), std::move(handler)));
        QVERIFY(!outcome.error);
        QCOMPARE(onWaitingThread.load(), 0);
        // All 2000 records were handled on another thread, and none on the thread that waits for
        // the result.
        QCOMPARE(elsewhere.load(), 2000);

        // Building the item objects through the full path also keeps every record, up to the last
        // one with index 1999.
        const auto items = runTask(client->itemSearchItems("demo", "", ""));
        QVERIFY(!items.error);
        QCOMPARE(items.value->size(), std::size_t(2000));
        QCOMPARE((*items.value)[1999].qref().uri(), "qref://demo/s/i1999.image");
        QCOMPARE((*items.value)[1999].metadata().value(u"prompt"),
                 std::optional<QString>(QString::fromStdString(prompt) + "1999"));
    }

    void listsComeBackInServiceOrder() {
        quovex::GetRevisionsResponse revisions;
        // The numbers are deliberately out of order, and revision 1 gets a malformed qref.
        for (int number : {3, 1, 2}) {
            quovex::RevisionResponse* revision = revisions.add_revisions();
            revision->set_number(number);
            revision->mutable_qref()->set_uri(number == 1 ? "bad" : "qref://p/i.x?r=1");
        }
        fake->setResponse<quovex::GetRevisionsRequest>(revisions);
        const auto outcome = runTask(client->getRevisions("qref://p/i.x"));
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.value->size(), size_t(3));
        QCOMPARE(outcome.value->at(0).number(), 3);
        QCOMPARE(outcome.value->at(1).number(), 1);
        // The raw list keeps the service's order and keeps the malformed qref instead of rejecting
        // it.
        QCOMPARE(outcome.value->at(1).qref().uri(), std::string("bad"));
        QCOMPARE(outcome.value->at(2).number(), 2);
    }

    // The revisions as objects, from an answer large enough to be read on
    // the decoder thread: every one, in the service's order, texts whole.
    void revisionObjectsHoldTheWholeAnswer() {
        quovex::GetRevisionsResponse revisions;
        // Three prompts of 300 KiB each push the answer past kDecodeOnWorkerFrom, which 509
        // asserts.
        const std::string prompt(300 * 1024, 'p');
        for (int number : {3, 1, 2}) {
            quovex::RevisionResponse* revision = revisions.add_revisions();
            revision->set_number(number);
            revision->mutable_qref()->set_uri("qref://p/i.x?r=" + std::to_string(number));
            revision->mutable_item_qref()->set_uri("qref://p/i.x");
            auto* entry = revision->add_metadata();
            entry->set_key("prompt");
            entry->set_value(prompt + std::to_string(number));
        }
        QVERIFY(revisions.ByteSizeLong() >= quovex::sdk::detail::kDecodeOnWorkerFrom);
        fake->setResponse<quovex::GetRevisionsRequest>(revisions);
        const auto outcome = runTask(client->getRevisionObjects("qref://p/i.x"));
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.value->size(), size_t(3));
        for (std::size_t i = 0; i < 3; ++i) {
            const int number = revisions.revisions(int(i)).number();
            // The objects keep the order 3, 1, 2, and each prompt keeps its full length plus its
            // number suffix.
            QCOMPARE(outcome.value->at(i).number(), number);
            QCOMPARE(outcome.value->at(i).qref().uri(),
                     QStringLiteral("qref://p/i.x?r=%1").arg(number));
            QCOMPARE(
                outcome.value->at(i).metadata().value(u"prompt"),
                std::optional<QString>(QString::fromStdString(prompt) + QString::number(number)));
        }
    }

    void getEdgesReturnsTheWholeAnswer() {
        const auto response = fromText<quovex::GetEdgesResponse>(
            "edges { source_qref { uri: 'qref://p/a.x?r=1' } "
            "        target_qref { uri: 'qref://p/b.x?r=2' } "
            "        edge_type: 'derived' metadata { key: 'k' value: 'v' } } "
            "revision_qrefs { uri: 'qref://p/a.x?r=1' } revision_qrefs { uri: 'qref://p/b.x?r=2' } "
            "pagination { next_cursor: 'n' has_more: true total_count: 9 }");
        fake->setResponse<quovex::GetEdgesRequest>(response);
        const auto outcome = runTask(client->getEdges("qref://p/a.x?r=1"));
        QVERIFY(!outcome.error);
        // The two encodings must be byte for byte equal, so every field passes through, pagination
        // and revision_qrefs included.
        QCOMPARE(outcome.value->SerializeAsString(), response.SerializeAsString());
    }

    void getRevisionWritesDebugLines_data() {
        QTest::addColumn<QVariant>("defaultArtifact");  // null: field absent
        QTest::addColumn<QString>("lines");
        // The expected block lists the fields in the order they are printed.
        QTest::newRow("present") << QVariant("main.png")
                                 << "DEBUG getRevision response:\n"
                                    "  name: \"shot 10\"\n"
                                    "  username: \"ana\"\n"
                                    "  defaultArtifact: \"main.png\"\n"
                                    "  hasDefaultArtifact(): true\n";
        // A default artifact that is set but empty prints as "" with hasDefaultArtifact() true.
        QTest::newRow("present but empty") << QVariant("")
                                           << "DEBUG getRevision response:\n"
                                              "  name: \"shot 10\"\n"
                                              "  username: \"ana\"\n"
                                              "  defaultArtifact: \"\"\n"
                                              "  hasDefaultArtifact(): true\n";
        // An absent default artifact also prints as "", so only hasDefaultArtifact() tells it
        // apart from the empty case.
        QTest::newRow("absent") << QVariant()
                                << "DEBUG getRevision response:\n"
                                   "  name: \"shot 10\"\n"
                                   "  username: \"ana\"\n"
                                   "  defaultArtifact: \"\"\n"
                                   "  hasDefaultArtifact(): false\n";
    }

    void getRevisionWritesDebugLines() {
        QFETCH(QVariant, defaultArtifact);
        QFETCH(QString, lines);
        quovex::RevisionResponse revision;
        revision.set_name("shot 10");
        revision.set_username("ana");
        revision.set_number(3);
        // An invalid QVariant leaves the field unset, which is the absent row.
        if (defaultArtifact.isValid()) {
            revision.set_default_artifact(defaultArtifact.toString().toStdString());
        }
        // getRevision is answered through the QrefRequest type.
        fake->setResponse<quovex::QrefRequest>(revision);

        // stdout is captured only while stdoutCapture exists, so its text is read right after the
        // call.
        OutputCapture stdoutCapture(stdout);
        const auto outcome = runTask(client->getRevision("qref://p/i.x?r=3"));
        const QString written = stdoutCapture.text();

        QVERIFY(!outcome.error);
        QCOMPARE(outcome.value->number(), 3);
        QCOMPARE(outcome.value->has_default_artifact(), defaultArtifact.isValid());
        QVERIFY2(written.contains(lines), qPrintable(written));
        // The block is written exactly once for each call.
        QCOMPARE(written.count("DEBUG getRevision response:"), 1);
    }

    // The revision as an object, from a small answer and from one large
    // enough to be read on the decoder thread: texts whole, the same debug
    // lines; a bad qref fails it.
    void revisionObjectHoldsTheAnswerAndWritesTheDebugLines_data() {
        QTest::addColumn<int>("promptBytes");
        QTest::addColumn<QString>("qref");
        QTest::newRow("small") << 100 << "qref://p/i.x?r=3";
        QTest::newRow("large") << 300 * 1024 << "qref://p/i.x?r=3";
        // A malformed qref arrives in a large answer, so rejecting it also takes the decoder
        // thread path.
        QTest::newRow("large, bad qref") << 300 * 1024 << "bad";
    }
    void revisionObjectHoldsTheAnswerAndWritesTheDebugLines() {
        QFETCH(int, promptBytes);
        QFETCH(QString, qref);
        const std::string prompt(std::size_t(promptBytes), 'p');
        quovex::RevisionResponse revision;
        revision.set_name("shot 10");
        revision.set_username("ana");
        revision.set_number(3);
        revision.set_default_artifact("main.png");
        revision.mutable_qref()->set_uri(qref.toStdString());
        revision.mutable_item_qref()->set_uri("qref://p/i.x");
        auto* entry = revision.add_metadata();
        entry->set_key("prompt");
        entry->set_value(prompt);
        fake->setResponse<quovex::QrefRequest>(revision);

        OutputCapture stdoutCapture(stdout);
        const auto outcome = runTask(client->getRevisionObject("qref://p/i.x?r=3"));
        const QString written = stdoutCapture.text();

        // The debug lines are written even when the object cannot be built, as in the bad qref
        // row.
        QCOMPARE(written.count("DEBUG getRevision response:"), 1);
        QVERIFY2(written.contains("  name: \"shot 10\"\n"
                                  "  username: \"ana\"\n"
                                  "  defaultArtifact: \"main.png\"\n"
                                  "  hasDefaultArtifact(): true\n"),
                 qPrintable(written));
        // A malformed qref fails the object, even though the call itself succeeded.
        if (qref == "bad") {
            QVERIFY(outcome.error);
            return;
        }
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.value->number(), 3);
        QCOMPARE(outcome.value->qref().uri(), qref);
        QCOMPARE(outcome.value->defaultArtifact(), std::optional<QString>("main.png"));
        // The full 300 KiB prompt must arrive unchanged through either decoding path.
        QCOMPARE(outcome.value->metadata().value(u"prompt"),
                 std::optional<QString>(QString::fromStdString(prompt)));
    }

    void failedGetRevisionWritesNothing() {
        // The fake answers the getRevision call with NOT_FOUND.
        fake->setStatus<quovex::QrefRequest>(grpc::StatusCode::NOT_FOUND, "gone");
        OutputCapture stdoutCapture(stdout);
        const auto outcome = runTask(client->getRevision("qref://p/i.x?r=3"));
        QVERIFY(outcome.grpcError());
        // A failed call writes no debug block.
        QVERIFY(!stdoutCapture.text().contains("getRevision"));
    }

    void refusedStatusStillCompletes_data() {
        QTest::addColumn<Operation>("operation");
        // Each operation returns true only when the answer reports success false, so a true result
        // shows that the refusal reached the caller.
        QTest::newRow("deleteItem") << Operation([](QuovexClient& c) -> QCoro::Task<bool> {
            co_return !(co_await c.deleteItem("qref://p/i.x")).success();
        });
        QTest::newRow("setDeprecated") << Operation([](QuovexClient& c) -> QCoro::Task<bool> {
            co_return !(co_await c.setDeprecated("qref://p/i.x", true)).success();
        });
        QTest::newRow("deleteRevision") << Operation([](QuovexClient& c) -> QCoro::Task<bool> {
            co_return !(co_await c.deleteRevision("qref://p/i.x?r=1")).success();
        });
    }

    void refusedStatusStillCompletes() {
        QFETCH(Operation, operation);
        quovex::StatusResponse refused;
        refused.set_success(false);
        refused.set_message("refused");
        // All three request types get the refusal, since each row uses a different call.
        fake->setResponse<quovex::DeleteItemRequest>(refused);
        fake->setResponse<quovex::SetDeprecatedRequest>(refused);
        fake->setResponse<quovex::DeleteRevisionRequest>(refused);

        const auto outcome = runTask(operation(*client));
        QVERIFY(outcome.finished);
        // A refusal in the answer's body is not raised as an error: the task completes with a
        // value.
        QVERIFY(!outcome.error);
        QVERIFY(*outcome.value);  // the answer said success false
    }

    void grpcErrorSurfacesWithItsCode_data() {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<grpc::StatusCode>("code");
        QTest::newRow("getProjects unauthenticated")
            << Operation([](QuovexClient& c) { return succeeds(c.getProjects()); })
            << grpc::StatusCode::UNAUTHENTICATED;
        QTest::newRow("itemSearch unavailable")
            << Operation([](QuovexClient& c) { return succeeds(c.itemSearch("demo", "", "", 10)); })
            << grpc::StatusCode::UNAVAILABLE;
        QTest::newRow("deleteItem permission denied")
            << Operation([](QuovexClient& c) { return succeeds(c.deleteItem("qref://p/i.x")); })
            << grpc::StatusCode::PERMISSION_DENIED;
        QTest::newRow("getEdges not found")
            << Operation([](QuovexClient& c) { return succeeds(c.getEdges("qref://p/i.x")); })
            << grpc::StatusCode::NOT_FOUND;
    }

    void grpcErrorSurfacesWithItsCode() {
        QFETCH(Operation, operation);
        QFETCH(grpc::StatusCode, code);
        // All four request types fail with the row's code, so whichever call the row makes gets
        // it.
        fake->setStatus<quovex::GetProjectsRequest>(code, "no");
        fake->setStatus<quovex::ItemSearchRequest>(code, "no");
        fake->setStatus<quovex::DeleteItemRequest>(code, "no");
        fake->setStatus<quovex::GetEdgesRequest>(code, "no");

        const auto outcome = runTask(operation(*client));
        QVERIFY(outcome.finished);
        const auto error = outcome.grpcError();
        QVERIFY(error);
        QCOMPARE(error->code(), code);
        QCOMPARE(error->message(), std::string("no"));
        // No retry: the one failed call is all that was sent.
        QCOMPARE(fake->calls().size(), size_t(1));
    }

    void eventStreamSendsFilterOnlyWhenGiven_data() {
        QTest::addColumn<QString>("filter");
        // A null filter must leave the request with no fields set.
        QTest::newRow("empty") << QString();
        QTest::newRow("a qref") << QString("qref://demo/shots");
    }

    void eventStreamSendsFilterOnlyWhenGiven() {
        QFETCH(QString, filter);
        const std::unique_ptr<EventStream> stream = client->eventStream(filter);
        // The stream opens asynchronously, so the test waits until the fake sees it open.
        QTRY_COMPARE(fake->openStreamCount(), 1);

        const auto sent = fake->requests<quovex::EventStreamRequest>();
        QCOMPARE(sent.size(), size_t(1));
        // No start position is chosen, so the fake gets no replay instruction.
        QCOMPARE(sent[0].start_position_case(), quovex::EventStreamRequest::START_POSITION_NOT_SET);
        quovex::EventStreamRequest expected;
        if (!filter.isEmpty()) {
            expected.set_qref_filter(filter.toStdString());
        }
        QCOMPARE(sent[0].SerializeAsString(), expected.SerializeAsString());
        if (filter.isEmpty()) {
            // With no filter, the request encodes to zero bytes.
            QCOMPARE(sent[0].ByteSizeLong(), size_t(0));
        }
    }

    void eventStreamIsLiveUntilCancelled() {
        const std::unique_ptr<EventStream> stream = client->eventStream("");
        // The spy is attached before any event is pushed, so both are counted.
        QSignalSpy received(stream.get(), &EventStream::eventReceived);
        QTRY_COMPARE(fake->openStreamCount(), 1);

        quovex::Event event;
        event.set_routing_key("item.created");
        fake->pushEvent(event);
        fake->pushEvent(event);
        QTRY_COMPARE(received.count(), 2);

        // After cancel, the fake sees one cancelled stream and none left open.
        stream->cancel();
        QTRY_COMPARE(fake->cancelledStreamCount(), 1);
        QCOMPARE(fake->openStreamCount(), 0);
    }
};

// The client tests need no widgets, so they run without a GUI application.
QTEST_GUILESS_MAIN(ApiGroupsTest)
#include "test_api_groups.moc"
