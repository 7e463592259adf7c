// The transport rules of the identity service's client, against a loopback
// server standing in for the service.
#include <QtTest>

#include "platform/identity/firebase_auth.h"
#include "platform/identity/firebase_auth_exception.h"
#include "platform/identity/identity_rest_client.h"
#include "platform/net/http_rules.h"
#include "platform/prefs/in_memory_secure_store.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_control_plane.h"

using namespace quovex::platform;
using namespace quovex::platform::identity;
using quovex::test::FakeControlPlane;

namespace {

const FirebaseOptions OPTIONS{QStringLiteral("test-api-key"), QStringLiteral("demo-quovex")};

// The smallest successful sign-in answer, whose user id u1 the size test checks for.
const QByteArray SIGNED_IN = R"({"localId":"u1","idToken":"a.b.c","refreshToken":"r"})";

QString hostOf(const FakeControlPlane& server) {
    return server.baseUrl().mid(QStringLiteral("http://").size());
}

// The exception a sign-in against `service` ended with.
FirebaseAuthException signInFailure(FakeControlPlane& service) {
    // If the sign-in succeeds, the sentinel "no-failure" code is returned, so comparisons with an
    // expected code fail.
    IdentityRestClient client(OPTIONS, hostOf(service));
    try {
        quovex::test::awaitTask(client.signInWithPassword("ada@example.com", "secret"));
    } catch (const FirebaseAuthException& error) {
        return error;
    }
    return FirebaseAuthException("no-failure", "the sign-in succeeded");
}

}  // namespace

class IdentityRestClientTest : public QObject {
    Q_OBJECT
  private slots:
    void theEmulatorMustRunOnThisMachine_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("loopback address") << "127.0.0.1:9099" << true;
        QTest::newRow("localhost") << "localhost:9099" << true;
        QTest::newRow("IPv6 loopback") << "[::1]:9099" << true;
        QTest::newRow("another host") << "auth.example:9099" << false;
        QTest::newRow("another address") << "10.0.0.5:9099" << false;
        // The whole host name is compared, so a name that only begins with "localhost" is refused.
        QTest::newRow("a name that starts like localhost") << "localhost.example:9099" << false;
    }
    void theEmulatorMustRunOnThisMachine() {
        QFETCH(QString, host);
        QFETCH(bool, allowed);
        QProcessEnvironment environment;
        environment.insert("FIREBASE_AUTH_EMULATOR_HOST", host);
        const auto start = [&] {
            return FirebaseAuth::create(OPTIONS, std::make_shared<InMemorySecureStore>(),
                                        systemClock(), environment);
        };
        if (allowed) {
            QVERIFY(start());
            // An accepted host is kept exactly as it was given.
            QCOMPARE(IdentityRestClient(OPTIONS, host).emulatorHost(), host);
        } else {
            // Both creating FirebaseAuth from the environment and building the client directly
            // refuse a host that is not loopback.
            QVERIFY_THROWS_EXCEPTION(InsecureTransportError, start());
            QVERIFY_THROWS_EXCEPTION(InsecureTransportError, IdentityRestClient(OPTIONS, host));
        }
    }

    void aRedirectIsAFailedAnswerAndNotFollowed() {
        FakeControlPlane service;
        FakeControlPlane elsewhere;
        QVERIFY(service.listen() && elsewhere.listen());
        service.answerEveryPath();
        elsewhere.answerEveryPath();
        elsewhere.setDefaultAnswer({200, SIGNED_IN});
        // A 307 whose Location points at the second server, which would answer with a successful
        // sign-in.
        service.enqueue(
            {.status = 307,
             .body = "{}",
             .headers = {{"Location", (elsewhere.baseUrl() + "/v1/accounts").toUtf8()}}});
        QCOMPARE(signInFailure(service).code(), QStringLiteral("unknown"));
        // Only the first server was contacted, so the redirect was never followed.
        QCOMPARE(service.requestCount(), 1);
        QCOMPARE(elsewhere.requestCount(), 0);
    }

    void anAnswerPastOneMegabyteIsRefused() {
        FakeControlPlane service;
        QVERIFY(service.listen());
        service.answerEveryPath();
        QByteArray padded = SIGNED_IN;
        // The body is padded with spaces to 1048577 bytes, one more than 1024 × 1024.
        padded += QByteArray(1024 * 1024 + 1 - padded.size(), ' ');
        service.enqueue({200, padded});
        const FirebaseAuthException failure = signInFailure(service);
        QCOMPARE(failure.code(), QStringLiteral("internal-error"));
        QCOMPARE(failure.message(), QStringLiteral("The answer is larger than 1 MB"));

        // At exactly 1048576 bytes the answer is accepted, so the limit includes 1 MB itself.
        service.enqueue({200, padded.chopped(1)});
        IdentityRestClient client(OPTIONS, hostOf(service));
        const PasswordSignIn signIn =
            quovex::test::awaitTask(client.signInWithPassword("ada@example.com", "secret"));
        QCOMPARE(signIn.info.uid, QStringLiteral("u1"));
    }
};

QTEST_GUILESS_MAIN(IdentityRestClientTest)
#include "test_identity_rest_client.moc"
