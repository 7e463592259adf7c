// Large answers: where they are decoded and built, and what becomes of an
// answer whose caller has given up.
#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "quovex/quovex_client.h"
#include "sdk/src/unary_call.h"
#include "tests/support/fake_asset_service.h"
#include "tests/support/task_outcome.h"

using quovex::sdk::CallOptions;
using quovex::sdk::QuovexClient;
using quovex::test::FakeAssetService;
using quovex::test::runTask;
using quovex::test::startTask;

namespace {

using Artifacts = std::vector<quovex::sdk::Artifact>;

// Far above what any machine needs; the suite's own time-out is the guard.
constexpr int kLongWaitMs = 120'000;

// `count` artifacts whose answer is at least `bytes` long together.
quovex::GetArtifactsResponse artifactsOf(int count, std::size_t bytes) {
    quovex::GetArtifactsResponse answer;
    const std::string padding(bytes / std::size_t(count) + 1, 'x');
    for (int i = 0; i < count; ++i) {
        quovex::ArtifactResponse* artifact = answer.add_artifacts();
        artifact->mutable_qref()->set_uri("qref://p/s/i.image?r=1&a=f" + std::to_string(i) +
                                          ".png");
        artifact->mutable_revision_qref()->set_uri("qref://p/s/i.image?r=1");
        artifact->set_location("https://cdn.example/" + padding);
    }
    return answer;
}

quovex::GetItemsResponse itemsOf(int count, std::size_t bytes) {
    quovex::GetItemsResponse answer;
    const std::string padding(bytes / std::size_t(count) + 1, 'x');
    for (int i = 0; i < count; ++i) {
        quovex::ItemResponse* item = answer.add_items();
        item->mutable_qref()->set_uri("qref://p/s/i" + std::to_string(i) + ".image");
        auto* prompt = item->add_metadata();
        prompt->set_key("prompt");
        prompt->set_value(padding);
    }
    return answer;
}

// Keeps the decoder thread busy until released, so answers queue behind it.
class BlockedDecoder {
  public:
    BlockedDecoder() {
        quovex::sdk::detail::largeAnswerDecoder()->start([gates = gates_] {
            gates->running.release();
            gates->released.tryAcquire(1, kLongWaitMs);
        });
        gates_->running.acquire();
    }
    ~BlockedDecoder() { gates_->released.release(); }

  private:
    // Shared with the job, which may outlive this object by a moment.
    struct Gates {
        QSemaphore running;
        QSemaphore released;
    };
    std::shared_ptr<Gates> gates_ = std::make_shared<Gates>();
};

}  // namespace

class LargeAnswersTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<FakeAssetService> fake;
    std::shared_ptr<QuovexClient> client;

  private slots:
    void init() {
        fake = std::make_unique<FakeAssetService>();
        client = std::make_shared<QuovexClient>(fake->host(), fake->port(), false);
    }

    void cleanup() {
        client.reset();
        fake.reset();
    }

    // What is built from an answer is built where it is decoded: on the
    // decoder thread from the large-answer size on, on the waiting thread
    // below it.
    void largeAnswersAreBuiltOnTheDecoderThread_data() {
        QTest::addColumn<std::size_t>("bytes");
        QTest::addColumn<bool>("onWaitingThread");
        QTest::newRow("small") << std::size_t(1000) << true;
        QTest::newRow("large") << quovex::sdk::detail::kDecodeOnWorkerFrom << false;
    }

    void largeAnswersAreBuiltOnTheDecoderThread() {
        QFETCH(std::size_t, bytes);
        QFETCH(bool, onWaitingThread);
        fake->setResponse<quovex::GetArtifactsRequest>(artifactsOf(10, bytes));
        QThread* builtOn = nullptr;
        const auto outcome =
            runTask(client->stub().getArtifacts<Artifacts>(
                        {}, {},
                        [&builtOn, this](quovex::GetArtifactsResponse& answer) {
                            builtOn = QThread::currentThread();
                            return quovex::sdk::detail::toObjects<quovex::sdk::Artifact>(
                                answer.artifacts(), client);
                        }),
                    kLongWaitMs);
        QVERIFY(outcome.finished);
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.value->size(), std::size_t(10));
        QCOMPARE(builtOn == QThread::currentThread(), onWaitingThread);
    }

    // The SDK's objects of a large answer come whole, in the service's order.
    void largeAnswersBecomeObjects() {
        fake->setResponse<quovex::GetArtifactsRequest>(
            artifactsOf(2000, quovex::sdk::detail::kDecodeOnWorkerFrom));
        quovex::GetRevisionsResponse revisions;
        auto* revision = revisions.add_revisions();
        revision->mutable_qref()->set_uri("qref://p/s/i.image?r=1");
        revision->mutable_item_qref()->set_uri("qref://p/s/i.image");
        revision->set_number(1);
        revision->add_metadata()->set_value(
            std::string(quovex::sdk::detail::kDecodeOnWorkerFrom, 'p'));
        fake->setResponse<quovex::GetRevisionsRequest>(revisions);

        quovex::ItemResponse record;
        record.mutable_qref()->set_uri("qref://p/s/i.image");
        const quovex::sdk::Item item(record, client);
        const auto revisionsOut = runTask(item.getRevisions(), kLongWaitMs);
        QVERIFY(!revisionsOut.error);
        QCOMPARE(revisionsOut.value->size(), std::size_t(1));
        const auto artifacts = runTask(revisionsOut.value->front().getArtifacts(), kLongWaitMs);
        QVERIFY(!artifacts.error);
        QCOMPARE(artifacts.value->size(), std::size_t(2000));
        QCOMPARE(artifacts.value->back().qref().uri(),
                 QString("qref://p/s/i.image?r=1&a=f1999.png"));
    }

    // What building throws on the decoder thread fails the task.
    void aFailureWhileBuildingFailsTheTask() {
        fake->setResponse<quovex::GetArtifactsRequest>(
            artifactsOf(10, quovex::sdk::detail::kDecodeOnWorkerFrom));
        const auto outcome = runTask(client->stub().getArtifacts<Artifacts>(
                                         {}, {},
                                         [](quovex::GetArtifactsResponse&) -> Artifacts {
                                             throw quovex::sdk::QuovexError("no such artifact");
                                         }),
                                     kLongWaitMs);
        QVERIFY(outcome.finished);
        QVERIFY(outcome.error);
        try {
            std::rethrow_exception(outcome.error);
        } catch (const quovex::sdk::QuovexError& error) {
            QCOMPARE(error.message(), QString("no such artifact"));
        } catch (...) {
            QFAIL("another failure");
        }
    }

    // A caller that gives up (its stop requested) gets CANCELLED, and a large
    // answer is never decoded or built, whether it had not come yet or had
    // come and waited for the decoder thread.
    void aGivenUpAnswerIsDroppedUnbuilt_data() {
        QTest::addColumn<int>("records");
        QTest::addColumn<std::size_t>("bytes");
        QTest::addColumn<bool>("answeredFirst");
        QTest::newRow("large, not answered yet")
            << 2000 << quovex::sdk::detail::kDecodeOnWorkerFrom * 4 << false;
        QTest::newRow("large, answered")
            << 2000 << quovex::sdk::detail::kDecodeOnWorkerFrom * 4 << true;
    }

    void aGivenUpAnswerIsDroppedUnbuilt() {
        QFETCH(int, records);
        QFETCH(std::size_t, bytes);
        QFETCH(bool, answeredFirst);
        fake->setResponse<quovex::ItemSearchRequest>(itemsOf(records, bytes));
        if (!answeredFirst) {
            fake->setDelay<quovex::ItemSearchRequest>(std::chrono::milliseconds(kLongWaitMs));
        }
        std::atomic<int> built = 0;
        quovex::sdk::detail::ItemRecordHandler handler{
            .expect = [](std::size_t) {},
            .take = [&built](const quovex::ItemResponse&) { ++built; },
        };
        std::stop_source caller;
        CallOptions options;
        options.stop = caller.get_token();
        auto blocked = std::make_unique<BlockedDecoder>();
        const auto outcome = startTask(client->stub().itemSearch({}, options, std::move(handler)));
        QVERIFY(QTest::qWaitFor([&] { return !fake->calls("ItemSearch").empty(); }, kLongWaitMs));
        if (answeredFirst) {
            // A call sent after it and answered: the answer before it has come too.
            QVERIFY(!runTask(client->stub().getProjects({}, {}), kLongWaitMs).error);
        }
        caller.request_stop();
        blocked.reset();
        QVERIFY(QTest::qWaitFor([&] { return outcome->finished; }, kLongWaitMs));
        QVERIFY(outcome->grpcError());
        QCOMPARE(outcome->grpcError()->code(), grpc::StatusCode::CANCELLED);
        // Whatever the decoder thread still had queued has run.
        QSemaphore drained;
        quovex::sdk::detail::largeAnswerDecoder()->start([&drained] { drained.release(); });
        drained.acquire();
        QCOMPARE(built.load(), 0);
    }

    // A stop requested before the call gives it up at once; one never
    // requested changes nothing.
    void aStopOnlyActsWhenRequested() {
        fake->setResponse<quovex::GetArtifactsRequest>(artifactsOf(3, 100));
        std::stop_source early;
        early.request_stop();
        const auto stopped =
            runTask(client->getArtifacts("qref://p/s/i.image?r=1", early.get_token()), kLongWaitMs);
        QVERIFY(stopped.grpcError());
        QCOMPARE(stopped.grpcError()->code(), grpc::StatusCode::CANCELLED);
        std::stop_source never;
        const auto answered =
            runTask(client->getArtifacts("qref://p/s/i.image?r=1", never.get_token()), kLongWaitMs);
        QVERIFY(!answered.error);
        QCOMPARE(answered.value->size(), std::size_t(3));
    }
};

QTEST_GUILESS_MAIN(LargeAnswersTest)
#include "test_large_answers.moc"
