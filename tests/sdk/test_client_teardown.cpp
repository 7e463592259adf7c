// Clients are rebuilt whole whenever the endpoint changes, often with calls
// and a stream still in flight. Whatever order the drops and gRPC's
// completions come in, the last reference to a call, and with it to the
// channel, must be released on the client's own thread: released on one of
// gRPC's threads, it aborts inside gRPC or frees memory still in use (run
// this under the sanitizer build to see the latter).
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <chrono>
#include <memory>
#include <optional>

#include "quovex/quovex_client.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_asset_service.h"
#include "tests/support/task_outcome.h"

using quovex::sdk::CallOptions;
using quovex::sdk::QuovexClient;
using quovex::test::FakeAssetService;

Q_DECLARE_METATYPE(std::chrono::milliseconds)

namespace {

constexpr int kRounds = 300;

// Accepts connections and never sends a byte back.
class SilentPeer {
  public:
    SilentPeer() {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        server_.listen(QHostAddress::LocalHost);
    }
    int port() const { return server_.serverPort(); }

  private:
    QTcpServer server_;
};

int closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

}  // namespace

class ClientTeardownTest : public QObject {
    Q_OBJECT

  private slots:
    void droppingClientsWithCallsInFlight_data() {
        QTest::addColumn<QString>("peer");
        // A time-out of its own ends the unary call when nobody answers.
        QTest::addColumn<std::chrono::milliseconds>("timeout");
        QTest::newRow("answering service") << "service" << std::chrono::milliseconds(10000);
        QTest::newRow("unreachable endpoint") << "unreachable" << std::chrono::milliseconds(10000);
        QTest::newRow("peer that never answers") << "silent" << std::chrono::milliseconds(20);
    }

    void droppingClientsWithCallsInFlight() {
        QFETCH(QString, peer);
        QFETCH(std::chrono::milliseconds, timeout);
        std::optional<FakeAssetService> service;
        std::optional<SilentPeer> silent;
        int port = 0;
        if (peer == "service") {
            service.emplace();
            quovex::GetProjectsResponse projects;
            projects.add_projects()->set_name("demo");
            service->setResponse<quovex::GetProjectsRequest>(projects);
            port = service->port();
        } else if (peer == "silent") {
            silent.emplace();
            port = silent->port();
        } else {
            port = closedPort();
        }
        QVERIFY(port != 0);

        CallOptions withTimeout;
        withTimeout.timeout = timeout;
        for (int round = 0; round < kRounds; ++round) {
            auto client = std::make_shared<QuovexClient>("127.0.0.1", port, false);
            const std::weak_ptr<grpc::Channel> channel = client->channel();
            const auto call = quovex::test::startTask(
                client->stub().getProjects({}, client->mergeOptions(withTimeout)));
            auto stream = client->eventStream(QString());
            // Alternate which goes first; the call may already be done or not.
            if (round % 2 == 0) {
                client.reset();
                stream.reset();
            } else {
                stream.reset();
                client.reset();
            }
            // A spinning wait, so completions are picked up the moment they are posted.
            QVERIFY2(quovex::test::waitUntil([&] { return call->finished && channel.expired(); },
                                             std::chrono::seconds(10)),
                     qPrintable(QString("round %1 did not let go of its channel").arg(round)));
            if (peer == "service") {
                QVERIFY2(!call->error, qPrintable(QString("round %1 failed").arg(round)));
            } else {
                QVERIFY(call->grpcError());
            }
        }
    }
};

QTEST_GUILESS_MAIN(ClientTeardownTest)
#include "test_client_teardown.moc"
