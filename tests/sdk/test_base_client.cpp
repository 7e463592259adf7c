/*
 * Tests QuovexClient's construction rules, the metadata it attaches to calls, and its behaviour
 * when dropped or shut down. Several tests run against a FakeAssetService that records each call's
 * metadata and deadline. QUOVEX_REQUIRE_TLS is set per test and restored by cleanup() after every
 * test function, so one test's setting cannot reach the next. Injected WallClock functions fix the
 * time readings, which makes correlation ids predictable. The same readings go both to
 * generateCorrelationId and to a client, so both paths must agree.
 */
#include <QRegularExpression>
#include <QtTest>

#include <memory>
#include <stdexcept>

#include "quovex/quovex_client.h"
#include "sdk/src/correlation_id.h"
#include "tests/support/fake_asset_service.h"
#include "tests/support/output_capture.h"
#include "tests/support/task_outcome.h"

using quovex::sdk::CallOptions;
using quovex::sdk::generateCorrelationId;
using quovex::sdk::Metadata;
using quovex::sdk::QuovexClient;
using quovex::sdk::WallClock;
using quovex::test::FakeAssetService;
using quovex::test::OutputCapture;
using quovex::test::runTask;

using std::chrono::microseconds;
using std::chrono::system_clock;

namespace {

const char* const kRequireTls = "QUOVEX_REQUIRE_TLS";

system_clock::time_point atMicroseconds(long long sinceEpoch) {
    return system_clock::time_point(microseconds(sinceEpoch));
}

// Every reading returns the same instant.
WallClock fixedClock(long long microsecondsSinceEpoch) {
    return [t = atMicroseconds(microsecondsSinceEpoch)] { return t; };
}

// Answers the given readings one after the other, then repeats the last.
WallClock sequenceClock(std::vector<long long> readings) {
    // The counter sits in a shared_ptr, so copies of the returned clock advance one shared
    // position; the readings themselves are captured by value.
    auto next = std::make_shared<size_t>(0);
    return [readings, next] {
        // Clamping to the last index makes reads past the list repeat the final reading.
        const size_t i = std::min(*next, readings.size() - 1);
        ++*next;
        return atMicroseconds(readings[i]);
    };
}

// Keys come back in the metadata's own order, which the tests compare as lists.
QStringList keysOf(const Metadata& metadata) {
    QStringList keys;
    for (const auto& entry : metadata) {
        keys << QString::fromStdString(entry.first);
    }
    return keys;
}

// A null QVariant means no value at all, while an empty string stays an empty string, which the
// "empty token and tenant" row relies on.
std::optional<QString> optionalText(const QVariant& value) {
    if (value.isNull()) {
        return std::nullopt;
    }
    return value.toString();
}

}  // namespace

class BaseClientTest : public QObject {
    Q_OBJECT

  private:
    // The variable's value from before the tests ran, or nothing when it was unset.
    std::optional<QByteArray> savedRequireTls;

  private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsSet(kRequireTls)) {
            savedRequireTls = qgetenv(kRequireTls);
        }
    }

    // Runs after each test function, restoring the saved value or removing the variable.
    void cleanup() {
        if (savedRequireTls) {
            qputenv(kRequireTls, *savedRequireTls);
        } else {
            qunsetenv(kRequireTls);
        }
    }

    void tlsRule_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QVariant>("requireTls");  // null: unset
        QTest::addColumn<bool>("secure");
        QTest::addColumn<QString>("outcome");  // "silent", "warning" or "refused"

        // Three spellings of the local machine, one of them in mixed case, and one remote host;
        // only the remote host can be warned about or refused.
        const QStringList hosts = {"LocalHost", "127.0.0.1", "::1", "assets.example.com"};
        const QList<QVariant> values = {QVariant(), "no", " TRUE ", "yes"};
        for (const QString& host : hosts) {
            const bool local = host != "assets.example.com";
            for (const QVariant& value : values) {
                // The rows require TLS when the variable is set to anything other than "no" after
                // trimming and lower-casing, so " TRUE " and "yes" count while "no" and unset do
                // not.
                const bool required =
                    value.isValid() && value.toString().trimmed().toLower() != "no";
                const QString label = value.isValid() ? "\"" + value.toString() + "\"" : "unset";
                // Over plaintext, local hosts stay silent, and a remote host is refused when TLS
                // is required and warned about otherwise.
                QTest::addRow("%s, %s, plaintext", qPrintable(host), qPrintable(label))
                    << host << value << false
                    << QString(local      ? "silent"
                               : required ? "refused"
                                          : "warning");
                // A secure connection is silent for every host and setting.
                QTest::addRow("%s, %s, secure", qPrintable(host), qPrintable(label))
                    << host << value << true << "silent";
            }
        }
    }

    void tlsRule() {
        QFETCH(QString, host);
        QFETCH(QVariant, requireTls);
        QFETCH(bool, secure);
        QFETCH(QString, outcome);
        if (requireTls.isValid()) {
            qputenv(kRequireTls, requireTls.toString().toUtf8());
        } else {
            qunsetenv(kRequireTls);
        }

        // Capture starts before construction so the warning written by the constructor is caught.
        OutputCapture stderrCapture(stderr);
        std::unique_ptr<QuovexClient> client;
        QString refusal;
        try {
            // A refusal arrives as std::invalid_argument from the constructor, and no client is
            // made.
            client = std::make_unique<QuovexClient>(host, 50051, secure);
        } catch (const std::invalid_argument& error) {
            refusal = QString::fromUtf8(error.what());
        }
        const QString written = stderrCapture.text();

        const QString warning = "Warning: Connecting to " + host +
                                " without TLS. Credentials may be transmitted in plaintext. Set "
                                "secure: true for production.\n";
        if (outcome == "refused") {
            QVERIFY(!client);
            QCOMPARE(refusal, "TLS is required but connecting to " + host +
                                  " without TLS. Set secure: true or use "
                                  "QUOVEX_SERVER_USE_TLS=true.");
            QVERIFY(!written.contains("Warning"));
        } else {
            QVERIFY(client);
            QVERIFY(client->channel());
            // The warning must appear exactly once for a warned row and never for a silent one.
            QCOMPARE(written.count(warning), outcome == "warning" ? 1 : 0);
            if (outcome == "silent") {
                QVERIFY(!written.contains("without TLS"));
            }
        }
    }

    // The warning is written per client rather than once per process, so two constructions give
    // two warnings.
    void everyConstructionRepeatsTheWarning() {
        qunsetenv(kRequireTls);
        OutputCapture stderrCapture(stderr);
        QuovexClient first("remote.example.com", 443, false);
        QuovexClient second("remote.example.com", 443, false);
        QCOMPARE(stderrCapture.text().count("Warning: Connecting to remote.example.com"), 2);
    }

    // The variable is read at each construction: "1" refuses, and changing it to "0" lets the next
    // construction through with a warning.
    void requirementIsReadAfresh() {
        qputenv(kRequireTls, "1");
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 QuovexClient("remote.example.com", 1, false));
        qputenv(kRequireTls, "0");
        OutputCapture stderrCapture(stderr);
        QuovexClient accepted("remote.example.com", 1, false);
        QVERIFY(stderrCapture.text().contains("Warning: Connecting to remote.example.com"));
    }

    void serviceSeesCallMetadata_data() {
        QTest::addColumn<QVariant>("token");  // null: absent
        QTest::addColumn<QVariant>("tenant");
        QTest::addColumn<QVariant>("authorization");  // null: not sent
        QTest::addColumn<QVariant>("tenantHeader");
        QTest::newRow("anonymous") << QVariant() << QVariant() << QVariant() << QVariant();
        // An empty token and tenant send neither header, just like absent ones.
        QTest::newRow("empty token and tenant")
            << QVariant("") << QVariant("") << QVariant() << QVariant();
        QTest::newRow("token only")
            << QVariant("id.token") << QVariant() << QVariant("Bearer id.token") << QVariant();
        QTest::newRow("tenant only")
            << QVariant() << QVariant("tenant-7") << QVariant() << QVariant("tenant-7");
        QTest::newRow("both") << QVariant("id.token") << QVariant("tenant-7")
                              << QVariant("Bearer id.token") << QVariant("tenant-7");
    }

    void serviceSeesCallMetadata() {
        QFETCH(QVariant, token);
        QFETCH(QVariant, tenant);
        QFETCH(QVariant, authorization);
        QFETCH(QVariant, tenantHeader);
        FakeAssetService fake;
        QuovexClient client(fake.host(), fake.port(), false, optionalText(tenant),
                            optionalText(token));
        // One real call goes through the stub, and the fake must record exactly that one call,
        // with its metadata.
        QVERIFY(!runTask(client.stub().getProjects({}, client.callOptions())).error);

        const auto calls = fake.calls();
        QCOMPARE(calls.size(), size_t(1));
        const auto& call = calls[0];
        QCOMPARE(call.metadataCount("x-correlation-id"), 1);
        // The id is quovex- followed by at least 15 lowercase hex digits.
        QVERIFY(QRegularExpression("^quovex-[0-9a-f]{15,}$")
                    .match(QString::fromStdString(*call.metadataValue("x-correlation-id")))
                    .hasMatch());
        QCOMPARE(call.metadataCount("authorization"), authorization.isNull() ? 0 : 1);
        if (!authorization.isNull()) {
            QCOMPARE(QString::fromStdString(*call.metadataValue("authorization")),
                     authorization.toString());
        }
        QCOMPARE(call.metadataCount("x-tenant-id"), tenantHeader.isNull() ? 0 : 1);
        if (!tenantHeader.isNull()) {
            QCOMPARE(QString::fromStdString(*call.metadataValue("x-tenant-id")),
                     tenantHeader.toString());
        }
        // Without a timeout, the call carries no deadline.
        QVERIFY(!call.deadline);
    }

    void callOptionsAreBuiltAfreshInOrder() {
        // Each callOptions() takes three clock readings, so the first call sees only 1000 and the
        // second only 2000, which gives two different ids.
        QuovexClient client("127.0.0.1", 1, false, "tenant-7", "tok",
                            sequenceClock({1000, 1000, 1000, 2000, 2000, 2000}));
        const CallOptions first = client.callOptions();
        const CallOptions second = client.callOptions();
        // Metadata keys come in a fixed order: correlation id, then authorization, then tenant.
        QCOMPARE(keysOf(first.metadata),
                 QStringList({"x-correlation-id", "authorization", "x-tenant-id"}));
        QCOMPARE(*first.metadataValue("authorization"), std::string("Bearer tok"));
        QVERIFY(!first.timeout);
        QVERIFY(first.metadataValue("x-correlation-id") !=
                second.metadataValue("x-correlation-id"));
    }

    void tokenChangeAppliesToLaterCalls() {
        FakeAssetService fake;
        QuovexClient client(fake.host(), fake.port(), false, std::nullopt, "old");
        // taken is built before the change and keeps the old token, so a CallOptions holds a
        // snapshot and does not read the token again when sent.
        const CallOptions taken = client.callOptions();
        client.setToken("new");
        QVERIFY(!runTask(client.stub().getSpace({}, client.callOptions())).error);
        // Clearing the token removes the authorization header from later calls.
        client.setToken(std::nullopt);
        QVERIFY(!runTask(client.stub().getSpace({}, client.callOptions())).error);

        QCOMPARE(*taken.metadataValue("authorization"), std::string("Bearer old"));
        const auto calls = fake.calls();
        QCOMPARE(*calls.at(0).metadataValue("authorization"), std::string("Bearer new"));
        QCOMPARE(calls.at(1).metadataCount("authorization"), 0);
    }

    void correlationIdFormat_data() {
        QTest::addColumn<QList<qlonglong>>("readings");  // microseconds since the epoch
        QTest::addColumn<QString>("id");
        // The expected ids read as quovex-, then the milliseconds in hex, then in hex (microsecond
        // within the millisecond × 1000 + millisecond within the second), at least four digits.
        // For example, 1734180000123456 gives 1734180000123 = 0x193c52ed17b, then 456 × 1000 + 123
        // = 456123 = 0x6f5bb.
        QTest::newRow("worked example")
            << QList<qlonglong>{1734180000123456LL} << "quovex-193c52ed17b6f5bb";
        // 1700000000005 ms = 0x18bcfe56805
        QTest::newRow("microsecond 0, millisecond 5")
            << QList<qlonglong>{1700000000005000LL} << "quovex-18bcfe568050005";
        // 999 microseconds and 999 milliseconds give 999 × 1000 + 999 = 999999 = 0xf423f, the
        // largest suffix.
        QTest::newRow("largest second number")
            << QList<qlonglong>{1700000000999999LL} << "quovex-18bcfe56be7f423f";
        // Milliseconds from the first reading, the microsecond from the second,
        // the millisecond within the second from the third.
        QTest::newRow("three readings")
            << QList<qlonglong>{1734180000123456LL, 1734180000124001LL, 1734180000125999LL}
            << "quovex-193c52ed17b0465";
    }

    // In the three-readings row, 1734180000123 ms comes from the first reading, microsecond 1 from
    // the second and millisecond 125 from the third; 1 × 1000 + 125 = 1125 = 0x465, padded to
    // 0465.
    void correlationIdFormat() {
        QFETCH(QList<qlonglong>, readings);
        QFETCH(QString, id);
        const std::vector<long long> sequence(readings.begin(), readings.end());
        // generateCorrelationId gets one clock, and the client below gets a fresh one that starts
        // again at the first reading, so both must produce the same id.
        QCOMPARE(QString::fromStdString(generateCorrelationId(sequenceClock(sequence))), id);

        QuovexClient client("127.0.0.1", 1, false, std::nullopt, std::nullopt,
                            sequenceClock(sequence));
        QCOMPARE(QString::fromStdString(*client.callOptions().metadataValue("x-correlation-id")),
                 id);
    }

    void mergedMetadataReplacesSameKeyInPlace() {
        QuovexClient client("127.0.0.1", 1, false, "tenant-7", "tok",
                            fixedClock(1734180000123456LL));
        // A caller key that is already present keeps its place and takes the caller's value, while
        // new keys follow the client's own.
        CallOptions mine;
        mine.metadata = {{"x-extra", "1"}, {"x-correlation-id", "mine"}};
        const CallOptions merged = client.mergeOptions(mine);
        QCOMPARE(keysOf(merged.metadata),
                 QStringList({"x-correlation-id", "authorization", "x-tenant-id", "x-extra"}));
        QCOMPARE(*merged.metadataValue("x-correlation-id"), std::string("mine"));
        QCOMPARE(*merged.metadataValue("authorization"), std::string("Bearer tok"));
        // With no timeout on either side, the merged timeout stays unset.
        QVERIFY(!merged.timeout);
    }

    void serviceSeesMergedCorrelationId() {
        FakeAssetService fake;
        QuovexClient client(fake.host(), fake.port(), false);
        CallOptions mine;
        mine.metadata = {{"x-correlation-id", "quovex-fixed"}};
        // The caller's id reaches the service exactly once, replacing the generated id rather than
        // sitting beside it.
        QVERIFY(!runTask(client.stub().getProjects({}, client.mergeOptions(mine))).error);
        const auto call = fake.calls().at(0);
        QCOMPARE(call.metadataCount("x-correlation-id"), 1);
        QCOMPARE(*call.metadataValue("x-correlation-id"), std::string("quovex-fixed"));
    }

    void mergedTimeoutEndsSlowCall() {
        FakeAssetService fake;
        // The fake holds GetProjects answers for ten seconds, far past the 200 ms timeout.
        fake.setDelay<quovex::GetProjectsRequest>(std::chrono::seconds(10));
        QuovexClient client(fake.host(), fake.port(), false);
        CallOptions timeout;
        timeout.timeout = std::chrono::milliseconds(200);
        const CallOptions merged = client.mergeOptions(timeout);
        QCOMPARE(merged.timeout, timeout.timeout);

        const auto outcome = runTask(client.stub().getProjects({}, merged));
        QVERIFY(outcome.finished);
        QVERIFY(outcome.grpcError());
        QCOMPARE(outcome.grpcError()->code(), grpc::StatusCode::DEADLINE_EXCEEDED);
        // 4 is the numeric gRPC code for DEADLINE_EXCEEDED.
        QCOMPARE(int(outcome.grpcError()->code()), 4);
        // The merged timeout reaches the server as a deadline.
        QVERIFY(fake.calls().at(0).deadline.has_value());
    }

    void droppedClientLetsCallsInFlightFinish() {
        FakeAssetService fake;
        fake.setDelay<quovex::GetProjectsRequest>(std::chrono::milliseconds(200));
        auto client = std::make_unique<QuovexClient>(fake.host(), fake.port(), false);
        auto task = client->stub().getProjects({}, client->callOptions());
        auto stream = client->stub().eventStream({}, client->callOptions());
        int events = 0;
        connect(stream.get(), &quovex::sdk::EventStream::eventReceived, this, [&] { ++events; });
        // Waits until the fake sees the stream open, so the stream is in flight when the client is
        // dropped.
        QTRY_COMPARE(fake.openStreamCount(), 1);
        client.reset();

        // The call started before the reset still completes without error, and the stream still
        // delivers an event pushed afterwards.
        const auto outcome = runTask(std::move(task));
        QVERIFY(outcome.finished);
        QVERIFY(!outcome.error);
        fake.pushEvent(quovex::Event());
        QTRY_COMPARE(events, 1);
    }

    void shutdownRefusesNewCallsAndLetsRunningOnesFinish() {
        FakeAssetService fake;
        fake.setDelay<quovex::GetProjectsRequest>(std::chrono::milliseconds(300));
        QuovexClient client(fake.host(), fake.port(), false);

        const auto running =
            quovex::test::startTask(client.stub().getProjects({}, client.callOptions()));
        // Waits until the call has reached the fake, so it counts as running when shutdown() is
        // called.
        QTRY_COMPARE(fake.calls().size(), size_t(1));

        // After shutdown the channel is gone, and new unary calls and streams fail with
        // UNAVAILABLE.
        client.shutdown();
        QVERIFY(!client.channel());
        const auto refused = runTask(client.stub().getSpace({}, client.callOptions()));
        QVERIFY(refused.grpcError());
        QCOMPARE(refused.grpcError()->code(), grpc::StatusCode::UNAVAILABLE);

        auto stream = client.stub().eventStream({}, client.callOptions());
        std::optional<grpc::StatusCode> streamFailure;
        connect(stream.get(), &quovex::sdk::EventStream::failed, this,
                [&](const quovex::sdk::GrpcError& error) { streamFailure = error.code(); });
        QTRY_VERIFY(streamFailure.has_value());
        QCOMPARE(*streamFailure, grpc::StatusCode::UNAVAILABLE);

        // The call started before shutdown finishes without error, and the fake still saw only
        // that one call, so the refused calls never reached it.
        QTRY_VERIFY(running->finished);
        QVERIFY(!running->error);
        QCOMPARE(fake.calls().size(), size_t(1));
    }
};

QTEST_GUILESS_MAIN(BaseClientTest)
#include "test_base_client.moc"
