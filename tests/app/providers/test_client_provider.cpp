// The session and the client provider: anonymous browsing with its start-up
// grace and back-off, and the signed-in client against the Authentication
// emulator, over a fake control plane and a fake asset service on loopback.
#include <QtTest>

#include "app/providers/client_provider.h"
#include "platform/log/debug_log.h"
#include "tests/app/providers/session_fixture.h"
#include "tests/app/providers/signed_in_user.h"

using namespace quovex::app;
using namespace quovex::platform;
using namespace quovex::platform::state;
using namespace std::chrono_literals;
using quovex::sdk::QuovexClient;
using quovex::test::awaitTask;
using quovex::test::RecordedCall;
using quovex::test::SessionFixture;
using quovex::test::waitUntil;

namespace {

// Gives the client the provider holds now, or null while it is loading or has no value, so callers
// treat "not ready" and "no client" alike.
std::shared_ptr<QuovexClient> currentClient(ProviderContainer& c) {
    const auto value = c.read(quovexClientProvider);
    return value.hasValue() ? *value.valueOrNull() : nullptr;
}

// Raises the token refresh trigger by one; the tests use this as the prompt for the client
// provider to try again without changing any setting.
void bumpTokenTrigger(ProviderContainer& c) {
    c.read(authTokenRefreshTriggerProvider.notifier()).update([](int n) { return n + 1; });
}

// One call through the client; gives the call as the service received it.
RecordedCall callThrough(SessionFixture& f, QuovexClient& client) {
    // Clearing first makes the first recorded call the getProjects just sent, so its metadata
    // shows exactly what this client attaches.
    f.service.clearRecordings();
    awaitTask(client.getProjects());
    return f.service.calls().at(0);
}

}  // namespace

class ClientProviderTest : public QObject {
    Q_OBJECT
  private slots:
    void anonymousBrowsingWaitsThreeSecondsThenRetriesOncePerMinute() {
        SessionFixture f;
        // Only the first discovery is answered with this 503, so the first anonymous attempt fails
        // and a later one can succeed.
        f.controlPlane.enqueue({503, QByteArrayLiteral("{\"error\":\"maintenance\"}")});
        f.setPreference(QStringLiteral("settings_anonymous_tenant_id"), QStringLiteral("studio"));
        // Firebase enabled, nobody signed in.
        f.start({firebaseAuthProvider.overrideWithValue(nullptr)});
        ProviderContainer& c = f.container();
        auto watch = c.listen(quovexClientProvider, [](const auto&, const auto&) {});
        awaitTask(c.read(settingsProvider.notifier()).flush());
        processPendingEvents();
        // One millisecond short of the three-second grace: no discovery request may have gone out
        // yet.
        f.clock.advance(2999ms);
        processPendingEvents();
        QCOMPARE(f.controlPlane.requestCount(), 0);
        QVERIFY(!currentClient(c));

        LogCapture log;
        // The last millisecond reaches 3000 ms, so the discovery runs, meets the queued 503 and
        // logs exactly one failure line.
        f.clock.advance(1ms);
        QVERIFY(waitUntil([&] { return log.contains("Failed to create anonymous client: "); }));
        QCOMPARE(log.lines(),
                 QStringList({"Failed to create anonymous client: ControlPlaneException: Public "
                              "discovery failed: maintenance"}));
        QCOMPARE(f.controlPlane.requestCount(), 1);
        QVERIFY(!currentClient(c));

        // 59999 ms after the failure is still inside the minute of back-off, so the trigger bump
        // sends no second request.
        f.clock.advance(59999ms);
        bumpTokenTrigger(c);
        processPendingEvents();
        QCOMPARE(f.controlPlane.requestCount(), 1);

        // At 60000 ms the bump retries; the control plane's default answer lets the client come up
        // on the second request.
        f.clock.advance(1ms);
        bumpTokenTrigger(c);
        QVERIFY(waitUntil([&] { return currentClient(c) != nullptr; }));
        QCOMPARE(f.controlPlane.requestCount(), 2);
        const RecordedCall call = callThrough(f, *currentClient(c));
        // An anonymous client names its caller by tenant header only, with no authorization
        // metadata.
        QCOMPARE(call.metadataValue("x-tenant-id"), "studio");
        QCOMPARE(call.metadataCount("authorization"), 0);
    }

    void withFirebaseDisabledTheTenantIsDiscoveredAtOnceAndKept() {
        SessionFixture f;
        f.startAnonymous();
        ProviderContainer& c = f.container();
        const std::shared_ptr<QuovexClient> client = f.awaitClient();
        QCOMPARE(f.controlPlane.requestCount(), 1);
        // The tenant id from the preference is sent to discovery as the hint.
        QCOMPARE(f.controlPlane.requests().at(0).body,
                 QByteArrayLiteral("{\"tenant_hint\":\"studio\"}"));
        QCOMPARE(c.read(_quovexClientSignatureProvider), QStringLiteral("anon|studio"));

        // Neither a token bump nor an unrelated setting change may build another client: the
        // pointer and the request count stay the same.
        bumpTokenTrigger(c);
        c.read(settingsProvider.notifier()).setDarkTheme(false);
        processPendingEvents();
        QVERIFY(waitUntil([&] { return !c.read(quovexClientProvider).isLoading(); }));
        QCOMPARE(currentClient(c), client);
        QCOMPARE(f.controlPlane.requestCount(), 1);

        // Nobody may browse any more: the cache goes.
        c.read(settingsProvider.notifier()).setAnonymousTenantId(std::nullopt);
        QVERIFY(waitUntil([&] {
            const auto value = c.read(quovexClientProvider);
            return !value.isLoading() && !currentClient(c);
        }));
        // Both internal providers are emptied as well, so nothing of the old tenant survives to be
        // reused.
        QVERIFY(!c.read(_quovexClientInstanceProvider));
        QCOMPARE(c.read(_quovexClientSignatureProvider), std::nullopt);
    }

    // ---- Signed in, against the emulator ----

    void theSignedInClientIsKeptPerAuthorityAndCarriesTheCurrentToken() {
        auto auth = quovex::test::signedInAuth();
        if (!auth) {
            QSKIP(qPrintable(quovex::test::FirebaseAuthEmulator::unavailableReason()));
        }
        SessionFixture f;
        // The cached record points at the fake service, so the signed-in client connects there
        // without asking the control plane.
        f.setCachedRecord(quovex::test::recordServedAt(f.serviceAuthority()));
        f.start({firebaseAuthProvider.overrideWithValue(auth)});
        ProviderContainer& c = f.container();
        const std::shared_ptr<QuovexClient> client = f.awaitClient();
        QCOMPARE(c.read(_quovexClientSignatureProvider), "auth|" + f.serviceAuthority());
        // A signed-in client carries no tenant id; the bearer token names the caller instead.
        QCOMPARE(client->tenantId(), std::nullopt);
        // The current token is read without forcing a refresh, to compare with what the client
        // sends.
        const QString token = awaitTask(auth->currentUser()->getIdToken(false), 15s);
        const RecordedCall first = callThrough(f, *client);
        QCOMPARE(first.metadataValue("authorization"), ("Bearer " + token).toStdString());
        QCOMPARE(f.controlPlane.requestCount(), 0);  // the record came from the preferences

        // A token refresh puts the current token on the same client and channel.
        client->setToken(QStringLiteral("stale"));
        bumpTokenTrigger(c);
        QVERIFY(waitUntil([&] { return client->token() != QStringLiteral("stale"); }, 15s));
        QCOMPARE(currentClient(c), client);
        const RecordedCall second = callThrough(f, *client);
        QCOMPARE(second.metadataValue("authorization"), ("Bearer " + token).toStdString());
        // An equal peer shows the call went over the same channel as before.
        QCOMPARE(second.peer, first.peer);

        // Another authority (the same service, written as a URL) is another client.
        const QString asUrl = "http://" + f.serviceAuthority();
        auto moved = quovex::test::recordServedAt(f.serviceAuthority());
        moved["region"]["grpc_authority"] = asUrl.toStdString();
        f.setCachedRecord(moved);
        // The theme write only prompts the providers to look again; the new client comes from the
        // cached authority now being written differently.
        c.read(settingsProvider.notifier()).setDarkTheme(false);
        QVERIFY(waitUntil([&] { return currentClient(c) && currentClient(c) != client; }, 15s));
        QCOMPARE(c.read(_quovexClientSignatureProvider), "auth|" + asUrl);
        const RecordedCall third = callThrough(f, *currentClient(c));
        // A different peer shows the new client opened its own channel.
        QVERIFY(third.peer != first.peer);

        // Signing out clears the cache.
        awaitTask(auth->signOut());
        QVERIFY(waitUntil(
            [&] { return !c.read(quovexClientProvider).isLoading() && !currentClient(c); }));
        QVERIFY(!c.read(_quovexClientInstanceProvider));
        QCOMPARE(c.read(_quovexClientSignatureProvider), std::nullopt);
    }

    void aSessionWithoutRecordGivesNoClient() {
        auto auth = quovex::test::signedInAuth();
        if (!auth) {
            QSKIP(qPrintable(quovex::test::FirebaseAuthEmulator::unavailableReason()));
        }
        SessionFixture f;
        // Every control plane request is refused, so discovery cannot find a tenant.
        f.controlPlane.setDefaultAnswer({403, QByteArrayLiteral("not linked")});
        // Points the discovery cache at a file in the fixture's directory, so discovery has to ask
        // the control plane.
        qputenv("QUOVEX_DISCOVERY_CACHE_FILE", f.dir.filePath("no-cache.json").toUtf8());
        f.start({firebaseAuthProvider.overrideWithValue(auth)});
        ProviderContainer& c = f.container();
        LogCapture log;
        auto watch = c.listen(quovexClientProvider, [](const auto&, const auto&) {});
        QVERIFY(waitUntil([&] { return log.contains("║ Tenant discovery failed!"); }, 15s));
        QVERIFY(waitUntil([&] {
            const auto value = c.read(quovexSessionProvider);
            return value.hasValue() && !value.isLoading();
        }));
        // The session resolves with a value, but that value holds no discovery record.
        QVERIFY(!c.read(quovexSessionProvider).valueOrNull()->value().discoveryRecord());
        QVERIFY(waitUntil([&] {
            const auto value = c.read(quovexClientProvider);
            return value.hasValue() && !value.isLoading();
        }));
        QVERIFY(!currentClient(c));
        // Even the refused discovery request carried the user's bearer token.
        QCOMPARE(f.controlPlane.requests().at(0).headers.value("authorization").left(7), "Bearer ");
        // The variable is process-wide, so it is cleared for the tests that follow.
        qunsetenv("QUOVEX_DISCOVERY_CACHE_FILE");
    }
};

// Runs the tests under a non-GUI application object.
QTEST_GUILESS_MAIN(ClientProviderTest)
#include "test_client_provider.moc"
