// The sign-in state providers, the sign-in notifier and the token refresh
// timers, with Firebase disabled and against the Authentication emulator.
#include <QtTest>

#include <memory>

#include "app/providers/auth_providers.h"
#include "platform/async/fake_clock.h"
#include "platform/identity/firebase_auth_exception.h"
#include "platform/log/debug_log.h"
#include "platform/prefs/in_memory_secure_store.h"
#include "platform/prefs/preference_store.h"
#include "tests/support/await_task.h"
#include "tests/support/firebase_auth_emulator.h"
#include "tests/support/jwt_claims.h"

using namespace quovex::app;
using namespace quovex::platform;
using namespace quovex::platform::state;
using namespace std::chrono_literals;
using quovex::platform::identity::FirebaseAuth;
using quovex::platform::identity::FirebaseAuthException;
using quovex::test::awaitTask;
using quovex::test::FirebaseAuthEmulator;
using quovex::test::waitUntil;

// Lets the tokenExpiringSoon data rows carry a std::chrono::seconds threshold column through
// QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(std::chrono::seconds)

namespace {

// Every emulator account made by newUser gets this password, and signIn and the notifier test sign
// in with it; the wrong-password attempt passes a different one.
const QString PASSWORD = QStringLiteral("correct horse 42");
// The full text of the not-configured failure: the code in parentheses, then the message. The
// disabled-Firebase test compares what(), the notifier's errorText and the logged failure line
// against it.
const QString NOT_CONFIGURED = QStringLiteral(
    "AuthServiceException(firebase-not-configured): Firebase is not configured "
    "for this platform/build.");

// Wraps a SharedFuture in a task so awaitTask can block on it; startAuth uses it to wait for the
// restored() future.
QCoro::Task<void> settled(SharedFuture<void> future) {
    co_await future;
}

// A JSON Web Token with the given payload bytes, its payload in `encoding`.
QString jwt(const QByteArray& payload,
            QByteArray::Base64Options encoding = QByteArray::Base64UrlEncoding |
                                                 QByteArray::OmitTrailingEquals) {
    // The token has three dot-separated parts, a fixed header, the Base64 payload and the literal
    // sig, so only the payload varies between rows. By default the payload uses the URL alphabet
    // with trailing '=' padding dropped.
    return QStringLiteral("eyJhbGciOiJub25lIn0.%1.sig")
        .arg(QString::fromLatin1(payload.toBase64(encoding)));
}

// With nowUtc at 2024-01-01 12:00 UTC, which is 1704110400 s, expiringAt(now + 600) gives a
// payload with sub "u" and exp 1704111000.
QString expiringAt(qint64 exp) {
    return jwt("{\"sub\":\"u\",\"exp\":" + QByteArray::number(exp) + "}");
}

// Waits up to 15 s and hands back whatever was thrown, or a null pointer if the task finished;
// anything awaitTask itself throws is captured too, so callers sort it by rethrowing.
template <class T>
std::exception_ptr failureOf(QCoro::Task<T> task) {
    try {
        awaitTask(std::move(task), 15s);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// A container whose settings are kept in `dir`, with one more override.
std::unique_ptr<ProviderContainer> withSettingsIn(const QTemporaryDir& dir, Override override) {
    auto preferences = awaitTask(PreferenceStore::open(dir.filePath("preferences.json")));
    return std::make_unique<ProviderContainer>(std::vector<Override>{
        std::move(override), preferenceStoreProvider.overrideWithValue(preferences),
        secureStoreProvider.overrideWithValue(std::make_shared<InMemorySecureStore>())});
}

// The tests read this value as the number of refreshes announced so far: 0 before any check fires,
// then 1, 2 and so on.
int trigger(ProviderContainer& c) {
    return c.read(authTokenRefreshTriggerProvider);
}

}  // namespace

class AuthProvidersTest : public QObject {
    Q_OBJECT
  private slots:
    void withFirebaseDisabledEveryoneIsSignedOutAndSignInFails() {
        FakeClock clock;
        // The fake clock replaces the clock provider, so activeTimerCount shows whether the
        // refresh provider scheduled anything.
        ProviderContainer c({firebaseEnabledProvider.overrideWithValue(false),
                             clockProvider.overrideWithValue(&clock)});
        QVERIFY(!c.read(firebaseAuthProvider));
        int deliveries = 0;
        // The listener checks that each delivery is a value holding no user; processPendingEvents
        // below lets the first one arrive, and exactly one is expected.
        auto states = c.listen(authStateProvider, [&](const auto&, const auto& next) {
            ++deliveries;
            QVERIFY(next.hasValue() && !next.valueOrNull()->has_value());
        });
        // Listening makes the auto-refresh provider build; with no Firebase auth the test expects
        // it to leave the fake clock with zero timers.
        auto timers = c.listen(authTokenAutoRefreshProvider, [](const auto&, const auto&) {});
        processPendingEvents();
        QCOMPARE(deliveries, 1);
        QVERIFY(!c.read(currentUserProvider));
        QVERIFY(!c.read(isAuthenticatedProvider));
        QCOMPARE(clock.activeTimerCount(), 0);
        // With no Firebase instance the service answers a token request with nullopt rather than
        // throwing.
        QCOMPARE(awaitTask(c.read(authServiceProvider)->getIdToken()), std::nullopt);

        AuthNotifier& notifier = c.read(authNotifierProvider.notifier());
        // Gathers log lines from here on, so the comparison below sees only the two sign-in lines.
        LogCapture log;
        const std::exception_ptr failure =
            failureOf(notifier.signInWithEmail(QStringLiteral("ada@example.com"), PASSWORD));
        // Rethrowing sorts the failure by type; any other exception type reaches catch(...) and
        // fails the test.
        try {
            std::rethrow_exception(failure);
        } catch (const AuthServiceException& error) {
            QCOMPARE(error.code(), QStringLiteral("firebase-not-configured"));
            QCOMPARE(error.message(),
                     QStringLiteral("Firebase is not configured for this platform/build."));
            QCOMPARE(QString::fromUtf8(error.what()), NOT_CONFIGURED);
        } catch (...) {
            QFAIL("not an AuthServiceException");
        }
        const SignInState state = c.read(authNotifierProvider);
        // After the failure the notifier holds an error, not a loading state, and its text is the
        // exception's full what() string.
        QVERIFY(state.hasError() && !state.isLoading());
        QCOMPARE(state.errorText(), NOT_CONFIGURED);
        QCOMPARE(log.lines(), QStringList({"[Auth] Starting email sign-in for: ada@example.com",
                                           "[Auth] Email sign-in failed: " + NOT_CONFIGURED}));

        // Signing out needs no Firebase instance; it returns the notifier from the error to a
        // value with no user.
        awaitTask(notifier.signOut());
        QVERIFY(c.read(authNotifierProvider).hasValue());
        QVERIFY(!c.read(authNotifierProvider).valueOrNull()->has_value());
    }

    void tokenExpiringSoon_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<std::chrono::seconds>("threshold");
        QTest::addColumn<bool>("expiring");
        // Rows measure against the fixed nowUtc, the same moment the test passes in, so results
        // never depend on the wall clock.
        const qint64 now = nowUtc().toSecsSinceEpoch();
        const auto byDefault = std::chrono::seconds(300);
        QTest::newRow("ten minutes left") << expiringAt(now + 600) << byDefault << false;
        QTest::newRow("four minutes left") << expiringAt(now + 240) << byDefault << true;
        // A token counts as expiring when its remaining time is at most the threshold: 300 s left
        // with a 300 s threshold is expiring, 301 s left is not.
        QTest::newRow("exactly the threshold") << expiringAt(now + 300) << byDefault << true;
        QTest::newRow("one second more") << expiringAt(now + 301) << byDefault << false;
        QTest::newRow("expired") << expiringAt(now - 10) << byDefault << true;
        // With a 60 s threshold, 240 s left is enough, so the token that expires under the default
        // 300 s is fresh here.
        QTest::newRow("a smaller threshold")
            << expiringAt(now + 240) << std::chrono::seconds(60) << false;
        // A fractional exp is read as a number: 600.75 s left is fresh.
        QTest::newRow("fractional exp")
            << jwt("{\"exp\":" + QByteArray::number(now + 600) + ".75}") << byDefault << false;
        // The same payload, padded in the standard alphabet here and unpadded in the URL alphabet
        // next, must give the same answer.
        QTest::newRow("standard alphabet, padded")
            << jwt("{\"exp\":" + QByteArray::number(now + 600) + ",\"n\":\"~~~>>>??\"}",
                   QByteArray::Base64Encoding)
            << byDefault << false;
        QTest::newRow("URL alphabet, unpadded")
            << jwt("{\"exp\":" + QByteArray::number(now + 600) + ",\"n\":\"~~~>>>??\"}")
            << byDefault << false;
        // An exp too large for a date-time counts as expiring, while the one the next row names as
        // the latest date-time does not.
        QTest::newRow("exp beyond any date-time") << jwt("{\"exp\":1e20}") << byDefault << true;
        QTest::newRow("exp at the latest date-time")
            << jwt("{\"exp\":8640000000000}") << byDefault << false;
        // From here on each token's expiry can't be read: exp as a string, no exp, a non-object
        // payload, bad JSON, a non-UTF-8 byte, bad Base64, two or four parts, or an empty token;
        // every one counts as expiring.
        QTest::newRow("exp as text")
            << jwt("{\"exp\":\"" + QByteArray::number(now + 600) + "\"}") << byDefault << true;
        QTest::newRow("no exp") << jwt("{\"sub\":\"u\"}") << byDefault << true;
        QTest::newRow("payload is an array") << jwt("[1,2]") << byDefault << true;
        QTest::newRow("payload is not JSON") << jwt("exp soon") << byDefault << true;
        QTest::newRow("payload is not UTF-8")
            << jwt("{\"exp\":" + QByteArray::number(now + 600) + ",\"s\":\"\xff\"}") << byDefault
            << true;
        QTest::newRow("payload is not Base64") << QStringLiteral("a.!!!!.c") << byDefault << true;
        QTest::newRow("two parts") << QStringLiteral("header.payload") << byDefault << true;
        QTest::newRow("four parts") << expiringAt(now + 600) + ".more" << byDefault << true;
        QTest::newRow("empty") << QString() << byDefault << true;
    }

    void tokenExpiringSoon() {
        QFETCH(QString, token);
        QFETCH(std::chrono::seconds, threshold);
        QFETCH(bool, expiring);
        // Takes the token, the moment to measure from and the threshold, and answers whether a
        // refresh is due.
        QCOMPARE(quovex::app::tokenExpiringSoon(token, nowUtc(), threshold), expiring);
    }

    void browsingNeedsASignInOrAnAnonymousTenant() {
        QTemporaryDir dir;
        // With Firebase disabled nobody is signed in, so only the anonymous tenant setting can
        // allow browsing.
        auto container = withSettingsIn(dir, firebaseEnabledProvider.overrideWithValue(false));
        ProviderContainer& c = *container;
        // Listening keeps canBrowseProvider alive so it recomputes as the settings change.
        auto watch = c.listen(canBrowseProvider, [](const auto&, const auto&) {});
        // Waits for the settings to load before the first check; the last flush lets pending
        // writes finish before the temporary directory goes away.
        awaitTask(c.read(settingsProvider.notifier()).flush());
        QVERIFY(!c.read(canBrowseProvider));
        c.read(settingsProvider.notifier()).setAnonymousTenantId(QStringLiteral("my-studio"));
        // Lets the settings change reach canBrowseProvider before it is read.
        processPendingEvents();
        QVERIFY(c.read(canBrowseProvider));
        c.read(settingsProvider.notifier()).setAnonymousTenantId(std::nullopt);
        processPendingEvents();
        QVERIFY(!c.read(canBrowseProvider));
        awaitTask(c.read(settingsProvider.notifier()).flush());
    }

    // ---- Against the emulator ----

    void signInThroughTheNotifier() {
        QUOVEX_REQUIRE_FIREBASE_EMULATOR(emulator_);
        QString email;
        QVERIFY_THROWS_NO_EXCEPTION(email = newUser());
        auto auth = startAuth();
        QTemporaryDir dir;
        auto container = withSettingsIn(dir, firebaseAuthProvider.overrideWithValue(auth));
        ProviderContainer& c = *container;
        AuthNotifier& notifier = c.read(authNotifierProvider.notifier());
        // The notifier is loading until the auth instance reports its state, then settles to a
        // value.
        QVERIFY(c.read(authNotifierProvider).isLoading());
        QVERIFY(waitUntil([&] { return c.read(authNotifierProvider).hasValue(); }));

        LogCapture log;
        // A wrong password fails with the service code INVALID_PASSWORD; the try below has no
        // catch-all, so an exception of another type escapes and fails the test.
        const std::exception_ptr wrong = failureOf(notifier.signInWithEmail(email, "wrong"));
        QVERIFY(wrong);
        try {
            std::rethrow_exception(wrong);
        } catch (const FirebaseAuthException& error) {
            QCOMPARE(error.serviceCode(), QStringLiteral("INVALID_PASSWORD"));
        }
        const QString wrongText = QStringLiteral(
            "[firebase_auth/wrong-password] The password is invalid or the user does not have a "
            "password.");
        // The notifier and the log show the error in the bracketed firebase_auth form rather than
        // the service code.
        QCOMPARE(c.read(authNotifierProvider).errorText(), wrongText);
        QCOMPARE(log.lines(), QStringList({"[Auth] Starting email sign-in for: " + email,
                                           "[Auth] Email sign-in failed: " + wrongText}));
        // The failed attempt leaves nobody signed in, and with no anonymous tenant set nobody can
        // browse.
        QVERIFY(!c.read(isAuthenticatedProvider));
        QVERIFY(!c.read(canBrowseProvider));

        log.clear();
        awaitTask(notifier.signInWithEmail(email, PASSWORD), 15s);
        QCOMPARE(log.lines(), QStringList({"[Auth] Starting email sign-in for: " + email,
                                           "[Auth] Email sign-in success: " + email}));
        const SignInState signedIn = c.read(authNotifierProvider);
        QVERIFY(signedIn.hasValue() && signedIn.valueOrNull()->has_value());
        QCOMPARE((*signedIn.valueOrNull())->email(), email);
        // The notifier's state is set when the sign-in task ends, but the user providers follow
        // the auth instance and can lag, hence the wait.
        QVERIFY(waitUntil([&] { return c.read(isAuthenticatedProvider); }));
        QCOMPARE(c.read(currentUserProvider)->email(), email);
        QVERIFY(c.read(canBrowseProvider));

        const auto token = awaitTask(c.read(authServiceProvider)->getIdToken(), 15s);
        QVERIFY(token);
        // The ID token the service hands out carries the signed-in email among its claims.
        QCOMPARE(quovex::test::jwtClaims(*token)["email"], email.toStdString());

        awaitTask(notifier.signOut());
        QVERIFY(!c.read(authNotifierProvider).valueOrNull()->has_value());
        // Signing out clears the notifier at once; isAuthenticatedProvider follows later.
        QVERIFY(waitUntil([&] { return !c.read(isAuthenticatedProvider); }));
    }

    void theFirstCheckRefreshesOnlyATokenAboutToExpire_data() {
        QTest::addColumn<int>("minutesLeft");
        QTest::addColumn<int>("announced");
        // minutesLeft is the time left on the token when the first check fires; announced is how
        // many refreshes that check should announce.
        QTest::newRow("ten minutes left") << 10 << 0;
        QTest::newRow("four minutes left") << 4 << 1;
    }

    void theFirstCheckRefreshesOnlyATokenAboutToExpire() {
        QFETCH(int, minutesLeft);
        QFETCH(int, announced);
        QUOVEX_REQUIRE_FIREBASE_EMULATOR(emulator_);
        auto auth = startAuth();
        qint64 expiryMs = 0;
        QVERIFY_THROWS_NO_EXCEPTION(expiryMs = signIn(*auth, newUser()));
        // The clock starts minutesLeft minutes and 15 s before expiry, so the first check, due 15
        // s in, sees exactly minutesLeft: 4 minutes is 240 s, within the 300 s default, and is
        // refreshed; 10 minutes is 600 s and left alone.
        FakeClock clock(
            QDateTime::fromMSecsSinceEpoch(expiryMs - minutesLeft * 60000 - 15000, Qt::UTC));
        ProviderContainer c({firebaseAuthProvider.overrideWithValue(auth),
                             clockProvider.overrideWithValue(&clock)});
        auto keep = c.listen(authTokenAutoRefreshProvider, [](const auto&, const auto&) {});
        // Two timers, the first check and the periodic tick; waiting for both makes the advances
        // below land on scheduled timers.
        QVERIFY(waitUntil([&] { return clock.activeTimerCount() == 2; }));

        // One millisecond short of the first check nothing has fired yet.
        clock.advance(14999ms);
        processPendingEvents();
        QCOMPARE(trigger(c), 0);
        clock.advance(1ms);
        QVERIFY(waitUntil([&] { return trigger(c) == announced; }));
        // A further pass of the event loop shows the check announced only once.
        processPendingEvents();
        QCOMPARE(trigger(c), announced);
    }

    void everyPeriodicTickForcesARefresh() {
        QUOVEX_REQUIRE_FIREBASE_EMULATOR(emulator_);
        auto auth = startAuth();
        qint64 expiryMs = 0;
        QVERIFY_THROWS_NO_EXCEPTION(expiryMs = signIn(*auth, newUser()));
        // Fifty minutes before expiry, so the first check at 15 s finds a fresh token and
        // announces nothing.
        FakeClock clock(QDateTime::fromMSecsSinceEpoch(expiryMs - 50 * 60000, Qt::UTC));
        ProviderContainer c({firebaseAuthProvider.overrideWithValue(auth),
                             clockProvider.overrideWithValue(&clock)});
        auto keep = c.listen(authTokenAutoRefreshProvider, [](const auto&, const auto&) {});
        QVERIFY(waitUntil([&] { return clock.activeTimerCount() == 2; }));
        // The periodic tick falls every 2700 s; one millisecond before it the trigger is still 0,
        // and at 2700 s the tick forces a refresh.
        clock.advance(2700s - 1ms);
        processPendingEvents();
        QCOMPARE(trigger(c), 0);  // the fresh token was left alone at 15 s
        clock.advance(1ms);
        QVERIFY(waitUntil([&] { return trigger(c) == 1; }, 15s));
        // The second tick, at 5400 s, announces the second refresh.
        clock.advance(2700s);
        QVERIFY(waitUntil([&] { return trigger(c) == 2; }, 15s));

        // A refresh the service refuses is logged and announces nothing.
        QVERIFY_THROWS_NO_EXCEPTION(emulator_->deleteAllUsers());
        LogCapture log;
        clock.advance(2700s);
        // With the users gone the forced refresh fails; the failure is logged with its
        // firebase_auth code and the trigger stays at 2.
        QVERIFY(waitUntil([&] { return log.contains("Failed to force-refresh ID token: "); }, 15s));
        QVERIFY(
            log.contains("Failed to force-refresh ID token: [firebase_auth/invalid-user-token]"));
        QCOMPARE(trigger(c), 2);
    }

    void aNewUserRestartsTheTimersAndSigningOutStopsThem() {
        QUOVEX_REQUIRE_FIREBASE_EMULATOR(emulator_);
        auto auth = startAuth();
        QVERIFY_THROWS_NO_EXCEPTION(signIn(*auth, newUser()));
        // An hour ahead every token counts as expiring: each check announces one
        // refresh, served from the cache without a request.
        FakeClock clock(QDateTime::currentDateTimeUtc().addSecs(3600));
        ProviderContainer c({firebaseAuthProvider.overrideWithValue(auth),
                             clockProvider.overrideWithValue(&clock)});
        auto keep = c.listen(authTokenAutoRefreshProvider, [](const auto&, const auto&) {});
        QVERIFY(waitUntil([&] { return clock.activeTimerCount() == 2; }));
        // A copy of the first user, compared later to see the auth instance switch to the second.
        const User first = *c.read(currentUserProvider);
        // Ten seconds in, before the first check at 15 s fires.
        clock.advance(10s);

        QVERIFY_THROWS_NO_EXCEPTION(signIn(*auth, newUser()));
        // The new sign-in replaces the user, and the providers restart the refresh timers for it:
        // still two on the clock.
        QVERIFY(waitUntil([&] { return !(c.read(currentUserProvider) == first); }));
        QCOMPARE(clock.activeTimerCount(), 2);
        clock.advance(14999ms);  // past the first user's check, due at 15 s
        processPendingEvents();
        QCOMPARE(trigger(c), 0);
        clock.advance(1ms);  // the new user's, 15 s after the change
        QVERIFY(waitUntil([&] { return trigger(c) == 1; }));

        awaitTask(auth->signOut());
        // Signing out cancels both timers; advancing 3000 s, past a full 2700 s period, then
        // announces nothing, leaving the trigger at 1.
        QVERIFY(waitUntil([&] { return clock.activeTimerCount() == 0; }));
        clock.advance(3000s);
        processPendingEvents();
        QCOMPARE(trigger(c), 1);
    }

  private:
    // The fixed moment the expiry tests measure from, 2024-01-01 12:00 UTC.
    static QDateTime nowUtc() { return QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC); }

    QString newUser() {
        const QString email = QStringLiteral("member%1@example.com").arg(++users_);
        emulator_->createUser(email, PASSWORD);
        return email;
    }

    std::shared_ptr<FirebaseAuth> startAuth() {
        // The environment holds only the emulator host variable, pointing the auth instance at
        // emulator_.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("FIREBASE_AUTH_EMULATOR_HOST"), emulator_->host());
        // The auth instance runs on the system clock with its own in-memory secure store; the fake
        // clock in the tests drives only the providers' timers.
        auto auth = FirebaseAuth::create({"test-api-key", FirebaseAuthEmulator::PROJECT_ID},
                                         std::make_shared<InMemorySecureStore>(), systemClock(),
                                         environment);
        // Waits until restored() completes before handing the instance out.
        awaitTask(settled(auth->restored()));
        return auth;
    }

    // Signs in and gives the expiry of the user's ID token in milliseconds.
    static qint64 signIn(FirebaseAuth& auth, const QString& email) {
        // Signs in through the instance directly, not through the notifier.
        const User user = awaitTask(auth.signInWithEmailAndPassword(email, PASSWORD), 15s).user;
        // jwtExpiry gives the exp claim in seconds; times 1000 gives milliseconds for
        // QDateTime::fromMSecsSinceEpoch.
        return quovex::test::jwtExpiry(awaitTask(user.getIdToken(), 15s)) * 1000;
    }

    // The emulator used by newUser, startAuth and the user-deletion step.
    FirebaseAuthEmulator* emulator_ = nullptr;
    // Counts the accounts made, numbering their emails.
    int users_ = 0;
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(AuthProvidersTest)
#include "test_auth_providers.moc"
