// The listing and the project list follow the client when it is replaced:
// signing in and out against the Authentication emulator, and another
// anonymous tenant typed or cleared, over the fake asset service and control
// plane on loopback. Each call is read as the service received it.
#include <QtTest>

#include "app/providers/client_provider.h"
#include "app/providers/paged_items_provider.h"
#include "app/providers/projects_provider.h"
#include "app/providers/refresh_trigger_provider.h"
#include "tests/app/providers/listing_fixture.h"
#include "tests/app/providers/signed_in_user.h"

using namespace quovex::app;
using namespace quovex::platform;
using namespace quovex::platform::state;
using namespace std::chrono_literals;
using quovex::sdk::Project;
using quovex::test::awaitTask;
using quovex::test::itemRecord;
using quovex::test::itemsAnswer;
using quovex::test::ListingFixture;
using quovex::test::projectsNamed;
using quovex::test::RecordedCall;
using quovex::test::waitUntil;

namespace {

QStringList projectNames(ProviderContainer& c) {
    const auto value = c.read(projectsProvider);
    QStringList names;
    if (value.isLoading() || !value.hasValue()) {
        return {QStringLiteral("<loading>")};
    }
    for (const Project& project : *value.valueOrNull()) {
        names.append(project.name());
    }
    return names;
}

// How a call names its caller: "token", "tenant <id>", or both, or "nobody".
QString credentialsOf(const RecordedCall& call) {
    QStringList parts;
    if (call.metadataCount("authorization") > 0) {
        parts.append(QStringLiteral("token"));
    }
    if (const auto tenant = call.metadataValue("x-tenant-id")) {
        parts.append(QStringLiteral("tenant ") + QString::fromStdString(*tenant));
    }
    return parts.isEmpty() ? QStringLiteral("nobody") : parts.join(u'+');
}

// The credentials of every call since the recordings were cleared, one entry
// per distinct value, e.g. {"GetProjects": "token"}.
QMap<QString, QSet<QString>> credentialsByMethod(ListingFixture& f) {
    QMap<QString, QSet<QString>> seen;
    for (const RecordedCall& call : f.service.calls()) {
        seen[QString::fromStdString(call.method)].insert(credentialsOf(call));
    }
    return seen;
}

bool listedAfterwards(ListingFixture& f, const QStringList& ids) {
    return waitUntil(
        [&] {
            const PagedItemsState state = f.state();
            return !f.service.calls("ItemSearch").empty() && !state.isLoading() &&
                   !state.hasMore() && ListingFixture::idsOf(state) == ids;
        },
        60s);
}

const QStringList LISTED{QStringLiteral("qref://demo/a.image")};

// Lists project demo anonymously; with an account's instance, ready for it
// to sign in, its discovery never answered from a cache file.
void listAnonymously(ListingFixture& f,
                     std::shared_ptr<quovex::platform::identity::FirebaseAuth> auth = nullptr) {
    std::vector<Override> overrides;
    if (auth) {
        qputenv("QUOVEX_DISCOVERY_CACHE_FILE", f.dir.filePath("no-cache.json").toUtf8());
        overrides.push_back(firebaseAuthProvider.overrideWithValue(std::move(auth)));
    }
    f.answer("demo", itemsAnswer({itemRecord(LISTED.first())}));
    f.startListing(std::move(overrides));
    f.selectProject("demo");
}

}  // namespace

class ClientSwitchTest : public QObject {
    Q_OBJECT
  private slots:
    void cleanup() { qunsetenv("QUOVEX_DISCOVERY_CACHE_FILE"); }

    void signingInAndOutListsThroughTheNewClientAndFetchesTheProjectsAgain() {
        std::optional<quovex::test::EmulatorAccount> account = quovex::test::emulatorAccount();
        if (!account) {
            QSKIP(qPrintable(quovex::test::FirebaseAuthEmulator::unavailableReason()));
        }
        ListingFixture f;
        listAnonymously(f, account->auth);
        ProviderContainer& c = f.container();
        QVERIFY(listedAfterwards(f, LISTED));
        QCOMPARE(credentialsByMethod(f).value("ItemSearch"), QSet<QString>{"tenant studio"});

        // The signed-in account's tenant holds other projects.
        f.service.setResponse<quovex::GetProjectsRequest>(projectsNamed({"demo", "signed"}));
        f.service.clearRecordings();
        account->signIn();
        QVERIFY(listedAfterwards(f, LISTED));
        QCOMPARE(credentialsByMethod(f).value("ItemSearch"), QSet<QString>{"token"});
        QVERIFY(waitUntil([&] { return projectNames(c) == QStringList({"demo", "signed"}); }));
        QCOMPARE(credentialsByMethod(f).value("GetProjects"), QSet<QString>{"token"});
        const auto discovery = f.controlPlane.requests().last();
        QCOMPARE(discovery.headers.value("authorization").left(7), "Bearer ");
        QCOMPARE(discovery.body, QByteArrayLiteral("{}"));

        // Signed out, the anonymous tenant takes over again.
        f.service.setResponse<quovex::GetProjectsRequest>(projectsNamed({"demo", "other"}));
        f.service.clearRecordings();
        awaitTask(account->auth->signOut());
        QVERIFY(listedAfterwards(f, LISTED));
        QCOMPARE(credentialsByMethod(f).value("ItemSearch"), QSet<QString>{"tenant studio"});
        QVERIFY(waitUntil([&] { return projectNames(c) == QStringList({"demo", "other"}); }));
        QCOMPARE(credentialsByMethod(f).value("GetProjects"), QSet<QString>{"tenant studio"});
    }

    // The signed-in discovery failing is said as the project list's failure,
    // and a refresh asks the control plane again.
    void aFailedSignedInDiscoveryIsShownUntilARefreshFindsTheTenant() {
        std::optional<quovex::test::EmulatorAccount> account = quovex::test::emulatorAccount();
        if (!account) {
            QSKIP(qPrintable(quovex::test::FirebaseAuthEmulator::unavailableReason()));
        }
        ListingFixture f;
        listAnonymously(f, account->auth);
        ProviderContainer& c = f.container();
        QVERIFY(listedAfterwards(f, LISTED));

        f.controlPlane.setDefaultAnswer({500, QByteArrayLiteral("{\"error\":\"overloaded\"}")});
        account->signIn();
        QVERIFY(waitUntil([&] { return c.read(projectsLoadFailureProvider).has_value(); }, 60s));
        const QString shown = *c.read(projectsLoadFailureProvider);
        // In plain words; the control plane's own ("overloaded") is the log's.
        QCOMPARE(shown, QStringLiteral("Tenant discovery failed: HTTP 500"));
        QVERIFY(waitUntil([&] { return projectNames(c).isEmpty(); }));

        f.controlPlane.setDefaultAnswer(
            {200, QByteArray::fromStdString(f.anonymousRecord().dump())});
        f.service.clearRecordings();
        c.read(quovexRefreshTriggerProvider.notifier()).update([](int n) { return n + 1; });
        QVERIFY(listedAfterwards(f, LISTED));
        QCOMPARE(credentialsByMethod(f).value("ItemSearch"), QSet<QString>{"token"});
        QVERIFY(waitUntil([&] { return !c.read(projectsLoadFailureProvider); }));
    }

    void anotherTenantListsThroughItsClientAndNoTenantListsNothing() {
        ListingFixture f;
        listAnonymously(f);
        ProviderContainer& c = f.container();
        QVERIFY(listedAfterwards(f, LISTED));

        f.service.setResponse<quovex::GetProjectsRequest>(projectsNamed({"demo", "acme"}));
        f.service.clearRecordings();
        c.read(settingsProvider.notifier()).setAnonymousTenantId(QStringLiteral("acme"));
        QVERIFY(listedAfterwards(f, LISTED));
        QCOMPARE(credentialsByMethod(f).value("ItemSearch"), QSet<QString>{"tenant acme"});
        QVERIFY(waitUntil([&] { return projectNames(c) == QStringList({"demo", "acme"}); }));
        QCOMPARE(credentialsByMethod(f).value("GetProjects"), QSet<QString>{"tenant acme"});

        // Nobody may browse: nothing of the last tenant stays listed.
        f.service.clearRecordings();
        c.read(settingsProvider.notifier()).setAnonymousTenantId(std::nullopt);
        QVERIFY(waitUntil([&] {
            const PagedItemsState state = f.state();
            return projectNames(c).isEmpty() && !state.isLoading() && state.mediaItems().isEmpty();
        }));
        QVERIFY(f.service.calls().empty());
    }
};

QTEST_GUILESS_MAIN(ClientSwitchTest)
#include "test_client_switch.moc"
