/*
 * Drives the SDK's QuovexServiceClient stub against an in-process FakeAssetService. It checks each
 * unary operation's request, reply, error mapping and threading, and the EventStream's delivery,
 * failure and cancellation. Before every test, init builds a fresh fake service and a QuovexClient
 * pointed at its host and port, and cleanup drops both, so no test sees another's handlers,
 * recorded requests or open streams. Unary calls are coroutines run through runTask, whose
 * TaskOutcome carries finished, error and value, and StreamLog records stream signals as they
 * arrive. The fake is primed with setResponse, setRawResponse, setStatus, setDelay or pushEvent,
 * and afterwards queried for what it received.
 */
#include <QTcpServer>
#include <QtTest>

#include <functional>
#include <memory>
#include <thread>

#include "quovex/quovex_client.h"
#include "tests/support/fake_asset_service.h"
#include "tests/support/task_outcome.h"
#include "tests/support/task_success.h"
#include "tests/support/wire_text.h"

using quovex::sdk::CallOptions;
using quovex::sdk::EventStream;
using quovex::sdk::GrpcError;
using quovex::sdk::QuovexClient;
using quovex::test::FakeAssetService;
using quovex::test::fromText;
using quovex::test::runTask;
using quovex::test::succeeds;
using quovex::test::TaskOutcome;

// Registers grpc::StatusCode with Qt's meta-type system so failingStatusReachesCaller_data can
// hold it in a test-data column and QFETCH can read it back.
Q_DECLARE_METATYPE(grpc::StatusCode)

namespace {

// Builds an event that carries only a cursor; the stream tests push these and then tell each
// delivered event apart by that cursor alone.
quovex::Event eventWithCursor(const std::string& cursor) {
    quovex::Event event;
    event.set_cursor(cursor);
    return event;
}

// Collects what an EventStream delivers, and on which thread.
struct StreamLog {
    // Cursors of the delivered events, in the order the eventReceived slot ran, e.g. c1, c2, c3
    // after three pushes.
    std::vector<std::string> cursors;
    // Counts ended signals, so a test can tell one clean end from none or a repeat.
    int ended = 0;
    // Holds the error of the latest failed signal; it stays empty as long as the stream has not
    // failed.
    std::optional<GrpcError> failure;
    // Latches to true if any event arrives on a thread other than the application's main thread;
    // because of the |= a later on-thread event cannot clear it.
    bool offThread = false;

    // All three lambdas write through this, so the log has to stay alive for as long as the stream
    // can emit.
    void watch(EventStream* stream) {
        QObject::connect(stream, &EventStream::eventReceived, [this](const quovex::Event& e) {
            offThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
            cursors.push_back(e.cursor());
        });
        QObject::connect(stream, &EventStream::ended, [this] { ++ended; });
        QObject::connect(stream, &EventStream::failed,
                         [this](const GrpcError& error) { failure = error; });
    }
};

}  // namespace

class ServiceStubTest : public QObject {
    Q_OBJECT

  private:
    // Recreated by init for every test, so handlers, recorded requests and stream counts always
    // start empty.
    std::unique_ptr<FakeAssetService> fake;
    std::unique_ptr<QuovexClient> client;

    // Shorthand for the client's service wrapper that every test calls through.
    quovex::sdk::QuovexServiceClient& stub() { return client->stub(); }

  private slots:
    // Qt Test runs init before each test function and before each data row, so every row starts
    // with a fresh fake and client.
    void init() {
        fake = std::make_unique<FakeAssetService>();
        client = std::make_unique<QuovexClient>(fake->host(), fake->port(), false);
    }

    // Releases the client before the fake, so the connection is torn down while the service it
    // points at still exists.
    void cleanup() {
        client.reset();
        fake.reset();
    }

    // Checks three things about one unary call: the handler's answer comes back, the coroutine
    // resumes on the thread that awaited it, and the fake received byte for byte the request that
    // was sent.
    void unaryCallDeliversResponseOnCallingThread() {
        fake->setHandler<quovex::ItemSearchRequest>(
            [](const quovex::ItemSearchRequest& request, quovex::GetItemsResponse* response) {
                // Echoes the request's filter, so with context_filter proj/space/ the single item
                // is named found in proj/space/.
                response->add_items()->set_name("found in " + request.context_filter());
                return grpc::Status::OK;
            });
        // Sets a string, a bool and a nested message, so the final byte comparison covers more
        // than one kind of field.
        quovex::ItemSearchRequest request;
        request.set_context_filter("proj/space/");
        request.set_include_deprecated(true);
        request.mutable_pagination()->set_page_size(50);

        QThread* resumedOn = nullptr;
        // The coroutine lambda takes the stub, the request and the thread slot as parameters
        // rather than captures. Parameters are bound into the coroutine frame and stay valid
        // however long the task runs, while captures belong to the lambda object. The request is
        // taken by value so the frame owns its copy.
        auto outcome = runTask([](quovex::sdk::QuovexServiceClient& s, quovex::ItemSearchRequest r,
                                  QThread*& thread) -> QCoro::Task<quovex::GetItemsResponse> {
            auto response = co_await s.itemSearch(r, CallOptions{});
            // Records the thread right after the await resumes; the test expects it to be the
            // thread that started the call.
            thread = QThread::currentThread();
            co_return response;
        }(stub(), request, resumedOn));

        QVERIFY(outcome.finished);
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.value->items_size(), 1);
        QCOMPARE(outcome.value->items(0).name(), std::string("found in proj/space/"));
        QCOMPARE(resumedOn, QThread::currentThread());
        // The fake logs each request it receives, grouped by type; exactly one must have arrived,
        // and its serialization must equal the one that was sent.
        const auto sent = fake->requests<quovex::ItemSearchRequest>();
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(sent[0].SerializeAsString(), request.SerializeAsString());
    }

    // Calls each of the eleven unary operations once, in a fixed order. The fake must log one call
    // per operation, with the matching method name, in the same order.
    void everyOperationSendsItsOwnMethod() {
        using Start = std::function<bool()>;
        // True when the task finished without an error; the answer itself is not examined here.
        auto ok = [](auto task) { return !runTask(std::move(task)).error; };
        // Only GetRevision gets a non-empty request, so the last check can tell its payload apart
        // from a default one.
        quovex::QrefRequest revision;
        revision.mutable_qref()->set_uri("qref://p/s/i.image?r=2");
        const std::vector<std::pair<std::string, Start>> operations = {
            {"GetProjects", [&] { return ok(stub().getProjects({}, {})); }},
            {"GetSpace", [&] { return ok(stub().getSpace({}, {})); }},
            {"GetChildSpaces", [&] { return ok(stub().getChildSpaces({}, {})); }},
            {"ItemSearch", [&] { return ok(stub().itemSearch({}, {})); }},
            {"GetRevisions", [&] { return ok(stub().getRevisions({}, {})); }},
            {"GetRevision", [&] { return ok(stub().getRevision(revision, {})); }},
            {"GetArtifacts", [&] { return ok(stub().getArtifacts({}, {})); }},
            {"GetEdges", [&] { return ok(stub().getEdges({}, {})); }},
            {"SetDeprecated", [&] { return ok(stub().setDeprecated({}, {})); }},
            {"DeleteItem", [&] { return ok(stub().deleteItem({}, {})); }},
            {"DeleteRevision", [&] { return ok(stub().deleteRevision({}, {})); }},
        };
        // QVERIFY2 reports the method name of the first operation that fails and stops the test
        // there.
        for (const auto& [method, start] : operations) {
            QVERIFY2(start(), method.c_str());
        }
        const auto calls = fake->calls();
        QCOMPARE(calls.size(), operations.size());
        // A mismatch at any position means an operation called another operation's method or the
        // calls arrived out of order.
        for (size_t i = 0; i < calls.size(); ++i) {
            QCOMPARE(calls[i].method, operations[i].first);
        }
        // GetRevision is the only operation here that sends a QrefRequest, so the first one logged
        // is its request, and its URI must have arrived intact.
        QCOMPARE(fake->requests<quovex::QrefRequest>().at(0).qref().uri(), revision.qref().uri());
    }

    // A StatusResponse with success false is still an ordinary answer: it comes back as the value
    // with its message, not as an error.
    void statusResponseIsDeliveredWhateverItSays() {
        quovex::StatusResponse refused;
        refused.set_success(false);
        refused.set_message("nope");
        fake->setResponse<quovex::DeleteItemRequest>(refused);
        auto outcome = runTask(stub().deleteItem({}, {}));
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.value->success(), false);
        QCOMPARE(outcome.value->message(), std::string("nope"));
    }

    // Each row pairs a gRPC status code with the full text what() must give; 16, 5 and 14 are the
    // standard numeric values of those codes, and the message is the one the fake is told to
    // return.
    void failingStatusReachesCaller_data() {
        QTest::addColumn<grpc::StatusCode>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("unauthenticated") << grpc::StatusCode::UNAUTHENTICATED
                                         << "gRPC Error (code: 16, codeName: UNAUTHENTICATED, "
                                            "message: token expired)";
        QTest::newRow("not found")
            << grpc::StatusCode::NOT_FOUND
            << "gRPC Error (code: 5, codeName: NOT_FOUND, message: token expired)";
        QTest::newRow("unavailable")
            << grpc::StatusCode::UNAVAILABLE
            << "gRPC Error (code: 14, codeName: UNAVAILABLE, message: token expired)";
    }

    // Primes GetProjects to fail with the row's code. The caller must get a GrpcError with that
    // code, the service's message unchanged, and the formatted what() text.
    void failingStatusReachesCaller() {
        QFETCH(grpc::StatusCode, code);
        QFETCH(QString, text);
        fake->setStatus<quovex::GetProjectsRequest>(code, "token expired");
        auto outcome = runTask(stub().getProjects({}, {}));
        QVERIFY(outcome.finished);
        const auto error = outcome.grpcError();
        QVERIFY(error);
        QCOMPARE(error->code(), code);
        QCOMPARE(error->message(), std::string("token expired"));
        QCOMPARE(QString(error->what()), text);
    }

    // Listening without a port lets the system pick a free local one; closing the probe right away
    // leaves a port with no listener, so the first call to it must finish with UNAVAILABLE.
    void unreachableEndpointFailsOnFirstCall() {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const int port = probe.serverPort();
        probe.close();
        QuovexClient nowhere("127.0.0.1", port, false);
        const auto outcome = runTask(nowhere.stub().getProjects({}, {}));
        QVERIFY(outcome.finished);
        QVERIFY(outcome.grpcError());
        QCOMPARE(outcome.grpcError()->code(), grpc::StatusCode::UNAVAILABLE);
    }

    // Delays only GetProjects by 400 ms, starts it without waiting, then runs GetSpace to
    // completion. The fast call must finish while the slow one is still pending, which shows calls
    // in flight are not queued behind one another.
    void callsInFlightDoNotWaitForEachOther() {
        fake->setDelay<quovex::GetProjectsRequest>(std::chrono::milliseconds(400));
        const auto slow = quovex::test::startTask(stub().getProjects({}, {}));
        const auto fast = runTask(stub().getSpace({}, {}));
        QVERIFY(fast.finished);
        QVERIFY(!slow->finished);
        // QTRY_VERIFY keeps the event loop running until the delayed call finishes, up to Qt
        // Test's default timeout of five seconds.
        QTRY_VERIFY(slow->finished);
    }

    // Builds an answer over 5 MiB: 6000 names of 1000 bytes come to 6,000,000 bytes of names
    // alone, against 5 × 1024 × 1024 = 5,242,880. That is also above gRPC's default 4 MiB receive
    // limit, so the test passes only if the client accepts answers of this size.
    void largeResponseIsAccepted() {
        quovex::GetItemsResponse big;
        const std::string name(1000, 'n');
        for (int i = 0; i < 6000; ++i) {
            big.add_items()->set_name(name);
        }
        // Guards the premise; if the answer shrank below the bound, the test would no longer
        // exercise a large answer.
        QVERIFY(big.ByteSizeLong() > 5u * 1024 * 1024);
        fake->setResponse<quovex::ItemSearchRequest>(big);
        const auto outcome = runTask(stub().itemSearch({}, {}));
        QVERIFY(outcome.finished);
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.value->items_size(), 6000);
    }

    // Metadata is written as seed, prompt, model, cfg, an order that is not sorted by key (cfg
    // would sort first). Getting it back in this order shows the entries keep the order they were
    // sent in.
    void wireMetadataKeepsOrderAsSent() {
        quovex::GetItemsResponse response;
        auto* item = response.add_items();
        for (const char* key : {"seed", "prompt", "model", "cfg"}) {
            auto* entry = item->add_metadata();
            entry->set_key(key);
            entry->set_value(std::string(key) + "-value");
        }
        fake->setResponse<quovex::ItemSearchRequest>(response);
        const auto outcome = runTask(stub().itemSearch({}, {}));
        QVERIFY(!outcome.error);
        const auto& received = outcome.value->items(0).metadata();
        QCOMPARE(received.size(), 4);
        QCOMPARE(received[0].key(), std::string("seed"));
        QCOMPARE(received[1].key(), std::string("prompt"));
        QCOMPARE(received[2].key(), std::string("model"));
        QCOMPARE(received[3].key(), std::string("cfg"));
        QCOMPARE(received[3].value(), std::string("cfg-value"));
    }

    // Checks that presence, and not only value, survives a real call. An empty but present
    // pagination, a present but empty item_qref next to an absent one, and a default_artifact set
    // to the empty string must all still read as present.
    void presenceSurvivesTheWire() {
        quovex::GetItemsResponse emptyPaging;
        // mutable_pagination marks the field present even though the message stays empty.
        emptyPaging.mutable_pagination();
        fake->setResponse<quovex::ItemSearchRequest>(emptyPaging);
        QVERIFY(runTask(stub().itemSearch({}, {})).value->has_pagination());
        // A default response has no pagination at all, which must read as absent rather than as an
        // empty one.
        fake->setResponse<quovex::ItemSearchRequest>({});
        QVERIFY(!runTask(stub().itemSearch({}, {})).value->has_pagination());

        quovex::GetArtifactsResponse artifacts;
        artifacts.add_artifacts()->mutable_item_qref();
        artifacts.add_artifacts();
        fake->setResponse<quovex::GetArtifactsRequest>(artifacts);
        const auto received = *runTask(stub().getArtifacts({}, {})).value;
        QVERIFY(received.artifacts(0).has_item_qref());
        QVERIFY(!received.artifacts(1).has_item_qref());

        quovex::RevisionResponse revision;
        // Setting the empty string still marks the field present, so presence here does not depend
        // on the value.
        revision.set_default_artifact("");
        // GetRevision takes a QrefRequest, so its answer is primed under that request type.
        fake->setResponse<quovex::QrefRequest>(revision);
        QVERIFY(runTask(stub().getRevision({}, {})).value->has_default_artifact());
    }

    // Gives each of the eleven unary methods three rows: a valid one-record answer that must
    // decode, garbage alone, and the same record followed by garbage. The third row shows that a
    // decodable start does not rescue an answer whose trailing bytes fail.
    void undecodableAnswerFailsTheCall_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("decodes");
        const QByteArray garbage = QByteArray::fromHex("ff7f");
        // Turns a message into its wire bytes so the rows can hold answers as QByteArray.
        const auto bytes = [](const google::protobuf::Message& message) {
            return QByteArray::fromStdString(message.SerializeAsString());
        };
        using namespace quovex;
        // Each record is written in protobuf text format through fromText and then serialized,
        // giving a valid answer with one non-default field of that method's response type.
        const std::vector<std::pair<const char*, QByteArray>> oneRecord = {
            {"GetProjects", bytes(fromText<GetProjectsResponse>("projects { name: 'demo' }"))},
            {"GetSpace", bytes(fromText<SpaceResponse>("path: '/demo'"))},
            {"GetChildSpaces", bytes(fromText<GetChildSpacesResponse>("spaces { path: '/d/a' }"))},
            {"ItemSearch", bytes(fromText<GetItemsResponse>("items { name: 'a.image' }"))},
            {"GetRevisions", bytes(fromText<GetRevisionsResponse>("revisions { number: 1 }"))},
            {"GetRevision", bytes(fromText<RevisionResponse>("number: 1"))},
            {"GetArtifacts", bytes(fromText<GetArtifactsResponse>("artifacts { name: 'a' }"))},
            {"GetEdges", bytes(fromText<GetEdgesResponse>("edges { edge_type: 'derived' }"))},
            {"SetDeprecated", bytes(fromText<StatusResponse>("success: true"))},
            {"DeleteItem", bytes(fromText<StatusResponse>("success: true"))},
            {"DeleteRevision", bytes(fromText<StatusResponse>("success: true"))},
        };
        for (const auto& [method, record] : oneRecord) {
            // Row tags such as GetSpace: garbage name the method and the case; the method column
            // is what selects the operation in the test.
            QTest::addRow("%s: one record", method) << method << record << true;
            QTest::addRow("%s: garbage", method) << method << garbage << false;
            QTest::addRow("%s: one record, then garbage", method)
                << method << record + garbage << false;
        }
    }

    // Sends the row's raw bytes as the chosen method's answer. The call must reach the service
    // exactly once and then either succeed or fail with INTERNAL and a message that names the
    // method.
    void undecodableAnswerFailsTheCall() {
        QFETCH(QString, method);
        QFETCH(QByteArray, answer);
        QFETCH(bool, decodes);
        // request is used only for its type, which picks the fake's response slot; start makes the
        // call, and succeeds wraps its task so every operation yields the same TaskOutcome<bool>.
        const auto run = [&](auto request, auto start) {
            fake->setRawResponse<decltype(request)>(answer.toStdString());
            return runTask(succeeds(start()));
        };
        using namespace quovex;
        // A std::map keyed by method name; at throws for a name that has no entry, so every method
        // in the data rows must appear here.
        const std::map<QString, std::function<TaskOutcome<bool>()>> operations = {
            {"GetProjects",
             [&] { return run(GetProjectsRequest{}, [&] { return stub().getProjects({}, {}); }); }},
            {"GetSpace",
             [&] { return run(GetSpaceRequest{}, [&] { return stub().getSpace({}, {}); }); }},
            {"GetChildSpaces",
             [&] {
                 return run(GetChildSpacesRequest{}, [&] { return stub().getChildSpaces({}, {}); });
             }},
            {"ItemSearch",
             [&] { return run(ItemSearchRequest{}, [&] { return stub().itemSearch({}, {}); }); }},
            {"GetRevisions",
             [&] {
                 return run(GetRevisionsRequest{}, [&] { return stub().getRevisions({}, {}); });
             }},
            {"GetRevision",
             [&] { return run(QrefRequest{}, [&] { return stub().getRevision({}, {}); }); }},
            {"GetArtifacts",
             [&] {
                 return run(GetArtifactsRequest{}, [&] { return stub().getArtifacts({}, {}); });
             }},
            {"GetEdges",
             [&] { return run(GetEdgesRequest{}, [&] { return stub().getEdges({}, {}); }); }},
            {"SetDeprecated",
             [&] {
                 return run(SetDeprecatedRequest{}, [&] { return stub().setDeprecated({}, {}); });
             }},
            {"DeleteItem",
             [&] { return run(DeleteItemRequest{}, [&] { return stub().deleteItem({}, {}); }); }},
            {"DeleteRevision",
             [&] {
                 return run(DeleteRevisionRequest{}, [&] { return stub().deleteRevision({}, {}); });
             }},
        };
        const TaskOutcome<bool> outcome = operations.at(method)();
        QVERIFY(outcome.finished);
        // Exactly one call at the fake shows the failure came from decoding the answer, not from
        // the request going unsent or being retried.
        QCOMPARE(fake->calls(method.toStdString()).size(), size_t(1));
        if (decodes) {
            QVERIFY(!outcome.error);
            return;
        }
        const auto error = outcome.grpcError();
        QVERIFY(error);
        QCOMPARE(error->code(), grpc::StatusCode::INTERNAL);
        // For example, the GetSpace: garbage row must fail with Could not decode the answer of
        // GetSpace.
        QCOMPARE(error->message(), "Could not decode the answer of " + method.toStdString());
    }

    // Over a real call, the answer read record by record: records and paging
    // come through, and an answer that does not decode fails like any other.
    void itemSearchReadByRecord_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("valid");
        // Two items, one with a nested qref and one marked deprecated, followed by pagination with
        // next_cursor c; the invalid rows are built from these same bytes.
        const QByteArray twoItems = QByteArray::fromStdString(
            fromText<quovex::GetItemsResponse>(
                "items { qref { uri: 'qref://p/s/a.image' } name: 'a.image' } "
                "items { name: 'b' deprecated: true } pagination { next_cursor: 'c' }")
                .SerializeAsString());
        QTest::newRow("two items and paging") << twoItems << true;
        // Empty bytes are a valid answer with no items and no pagination.
        QTest::newRow("empty answer") << QByteArray() << true;
        QTest::newRow("items, then garbage") << twoItems + QByteArray::fromHex("ff7f") << false;
        // Dropping the last three bytes cuts the answer off partway, and that must fail rather
        // than yield the records read so far.
        QTest::newRow("cut short") << twoItems.left(twoItems.size() - 3) << false;
        QTest::newRow("bad UTF-8 in a record") << QByteArray::fromHex(
                                                      "0a04"
                                                      "1202c328")
                                               << false;
    }

    // Calls the ItemSearch overload that hands each item record to a handler. Rebuilding a
    // response from those records and the returned pagination must equal parsing the whole answer
    // at once.
    void itemSearchReadByRecord() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, valid);
        fake->setRawResponse<quovex::ItemSearchRequest>(answer.toStdString());

        quovex::GetItemsResponse seen;
        // expect ignores its size argument; take appends each delivered record to seen, so seen's
        // items follow the order of delivery.
        const quovex::sdk::detail::ItemRecordHandler handler{
            .expect = [](std::size_t) {},
            .take = [&seen](const quovex::ItemResponse& record) { *seen.add_items() = record; },
        };
        const auto outcome = runTask(stub().itemSearch({}, {}, handler));
        QVERIFY(outcome.finished);
        // Invalid rows must fail with the same INTERNAL code and message as answers decoded in one
        // piece.
        if (!valid) {
            QVERIFY(outcome.grpcError());
            QCOMPARE(outcome.grpcError()->code(), grpc::StatusCode::INTERNAL);
            QCOMPARE(outcome.grpcError()->message(),
                     std::string("Could not decode the answer of ItemSearch"));
            return;
        }
        QVERIFY(!outcome.error);
        // The value holds a pagination only when the answer carried one; for the empty answer it
        // is empty, seen gets none, and it still matches whole.
        if (outcome.value->has_value()) {
            *seen.mutable_pagination() = **outcome.value;
        }
        quovex::GetItemsResponse whole;
        QVERIFY(whole.ParseFromString(answer.toStdString()));
        // DebugString covers every field, including the nested qref, the deprecated flag and
        // whether pagination is present.
        QCOMPARE(seen.DebugString(), whole.DebugString());
    }

    // Opens a stream with a qref filter, waits until the fake holds it open, pushes three events
    // and finishes it normally. The log must show all three cursors in order, one end, no failure
    // and no event off the main thread, and the stream must no longer be active.
    void streamDeliversEventsInOrderThenEnds() {
        quovex::EventStreamRequest request;
        request.set_qref_filter("qref://P/**");
        auto stream = stub().eventStream(request, {});
        StreamLog log;
        log.watch(stream.get());
        // Events are pushed only after the fake counts the stream as open, so they have a stream
        // to go to.
        QTRY_COMPARE(fake->openStreamCount(), 1);
        QCOMPARE(fake->requests<quovex::EventStreamRequest>().at(0).qref_filter(),
                 std::string("qref://P/**"));

        for (const char* cursor : {"c1", "c2", "c3"}) {
            fake->pushEvent(eventWithCursor(cursor));
        }
        // Finishing without a status argument must reach the client as ended, not as failed.
        fake->finishStreams();
        QTRY_COMPARE(log.ended, 1);
        QCOMPARE(log.cursors, (std::vector<std::string>{"c1", "c2", "c3"}));
        QVERIFY(!log.failure);
        QVERIFY(!log.offThread);
        QVERIFY(!stream->isActive());
    }

    // One row fails the call before any event; the other fails it after one event has been
    // delivered.
    void streamFailsWithTheCallsError_data() {
        QTest::addColumn<bool>("failAtOnce");
        QTest::newRow("refused at start") << true;
        QTest::newRow("failed while open") << false;
    }

    // In both rows failed carries the call's code and message, ended never fires and the stream
    // becomes inactive; only the open-then-fail row has delivered an event.
    void streamFailsWithTheCallsError() {
        QFETCH(bool, failAtOnce);
        if (failAtOnce) {
            // Setting the status before the stream opens makes the fake refuse it at start, so no
            // event is ever delivered.
            fake->setStatus<quovex::EventStreamRequest>(grpc::StatusCode::UNAUTHENTICATED,
                                                        "expired");
        }
        auto stream = stub().eventStream({}, {});
        StreamLog log;
        log.watch(stream.get());
        if (!failAtOnce) {
            QTRY_COMPARE(fake->openStreamCount(), 1);
            fake->pushEvent(eventWithCursor("before"));
            // The event pushed before this error status must still reach the log, so one cursor is
            // expected.
            fake->finishStreams(grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "expired"));
        }
        QTRY_VERIFY(log.failure.has_value());
        QCOMPARE(log.failure->code(), grpc::StatusCode::UNAUTHENTICATED);
        QCOMPARE(log.failure->message(), std::string("expired"));
        QCOMPARE(log.cursors.size(), failAtOnce ? size_t(0) : size_t(1));
        QCOMPARE(log.ended, 0);
        QVERIFY(!stream->isActive());
    }

    // Two bad payloads: garbage alone, and a valid event followed by garbage, which must still
    // fail as a whole.
    void undecodableEventEndsTheStream_data() {
        QTest::addColumn<QByteArray>("message");
        const QByteArray garbage = QByteArray::fromHex("ff7f");
        QTest::newRow("garbage") << garbage;
        QTest::newRow("an event, then garbage")
            << QByteArray::fromStdString(eventWithCursor("inside").SerializeAsString()) + garbage;
    }

    // Pushes a valid event, an undecodable one, then another valid one. Only the first reaches the
    // log; the stream fails with INTERNAL naming EventStream, ended never fires, and the fake sees
    // its side cancelled.
    void undecodableEventEndsTheStream() {
        QFETCH(QByteArray, message);
        auto stream = stub().eventStream({}, {});
        StreamLog log;
        log.watch(stream.get());
        QTRY_COMPARE(fake->openStreamCount(), 1);
        fake->pushEvent(eventWithCursor("before"));
        fake->pushRawEvent(message.toStdString());
        // The service goes on sending; the client must not wait for it.
        fake->pushEvent(eventWithCursor("after"));
        QTRY_VERIFY(log.failure.has_value());
        QCOMPARE(log.failure->code(), grpc::StatusCode::INTERNAL);
        QCOMPARE(log.failure->message(), std::string("Could not decode the answer of EventStream"));
        // after is never delivered, although the service sent it, because the stream stopped at
        // the bad message.
        QCOMPARE(log.cursors, std::vector<std::string>{"before"});
        QCOMPARE(log.ended, 0);
        QVERIFY(!stream->isActive());
        // The call is over at the service too.
        QTRY_COMPARE(fake->cancelledStreamCount(), 1);
    }

    // Runs the same check for an explicit cancel and for destroying the stream object.
    void cancellingStreamReachesServer_data() {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("cancel") << false;
        QTest::newRow("destroy") << true;
    }

    // One event is delivered and a second is left waiting, then the stream is cancelled or
    // destroyed. That must reach the fake as a cancellation and bring its open count to zero, and
    // nothing more may be delivered: no late event, no end, no failure.
    void cancellingStreamReachesServer() {
        QFETCH(bool, destroy);
        auto stream = stub().eventStream({}, {});
        StreamLog log;
        log.watch(stream.get());
        QTRY_COMPARE(fake->openStreamCount(), 1);
        fake->pushEvent(eventWithCursor("first"));
        QTRY_COMPARE(log.cursors.size(), size_t(1));

        // Give a second event time to reach the client and wait in the queue.
        fake->pushEvent(eventWithCursor("late"));
        // sleep_for does not run the event loop, so nothing queued for the main thread is
        // delivered while it waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (destroy) {
            stream.reset();
        } else {
            stream->cancel();
            // isActive must already be false as soon as cancel returns, before any waiting.
            QVERIFY(!stream->isActive());
        }
        QTRY_COMPARE(fake->cancelledStreamCount(), 1);
        QCOMPARE(fake->openStreamCount(), 0);
        // Spins the event loop briefly, so an event still queued would arrive now and fail the
        // cursor check.
        QTest::qWait(50);
        QCOMPARE(log.cursors, std::vector<std::string>{"first"});
        QCOMPARE(log.ended, 0);
        QVERIFY(!log.failure);
    }

    // The slot releases the stream from inside its own eventReceived emission. The client must
    // survive that, cancel the call at the fake and deliver no further event, so b is never
    // counted.
    void streamMayBeDroppedFromItsOwnSlot() {
        auto stream = stub().eventStream({}, {});
        int received = 0;
        // stream is captured by reference, so resetting it in the slot destroys the very object
        // that is emitting.
        connect(stream.get(), &EventStream::eventReceived, this, [&] {
            ++received;
            stream.reset();
        });
        QTRY_COMPARE(fake->openStreamCount(), 1);
        fake->pushEvent(eventWithCursor("a"));
        fake->pushEvent(eventWithCursor("b"));
        QTRY_COMPARE(fake->cancelledStreamCount(), 1);
        QTest::qWait(50);
        QCOMPARE(received, 1);
    }
};

// Generates a main that runs the class under a QCoreApplication without a GUI, which provides the
// event loop that the QTRY_ macros and qWait spin.
QTEST_GUILESS_MAIN(ServiceStubTest)
#include "test_service_stub.moc"
