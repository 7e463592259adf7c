// Sign-in, tokens, sign-out and the kept session against the Firebase
// Authentication emulator.
#include <QTcpServer>
#include <QtTest>

#include <memory>

#include "platform/async/fake_clock.h"
#include "platform/identity/firebase_auth.h"
#include "platform/identity/firebase_auth_exception.h"
#include "platform/log/debug_log.h"
#include "platform/prefs/in_memory_secure_store.h"
#include "tests/support/await_task.h"
#include "tests/support/firebase_auth_emulator.h"
#include "tests/support/jwt_claims.h"

using namespace quovex::platform;
using namespace quovex::platform::identity;
using namespace std::chrono_literals;
using quovex::test::awaitTask;
using quovex::test::FirebaseAuthEmulator;
using quovex::test::waitUntil;

namespace {

// The same API key and project are used for every instance the tests build, whether through
// start() or directly through FirebaseAuth::create.
const FirebaseOptions OPTIONS{QStringLiteral("test-api-key"), QStringLiteral("demo-quovex")};
// Every account that newUser creates gets this password, so any other string given to the sign-in
// is a wrong password for those accounts.
const QString PASSWORD = QStringLiteral("correct horse 42");

// Wraps the SharedFuture in a QCoro task so that awaitTask can block on it; start() uses it to
// wait until restored() has finished before a test reads currentUser.
QCoro::Task<void> settled(SharedFuture<void> future) {
    co_await future;
}

// The sign-in states a stream delivers: "none" or the user's e-mail address.
class StateLog {
  public:
    // The tests expect the current state to arrive soon after subscribing: "none" just after
    // start, or the e-mail address when a kept session was restored.
    explicit StateLog(FirebaseAuth& auth)
        : subscription_(auth.authStateChanges().listen([this](const std::optional<User>& user) {
              // A user without an e-mail address is logged as "?", so it can never be taken for
              // the signed-out "none".
              states_ << (user ? user->email().value_or(QStringLiteral("?"))
                               : QStringLiteral("none"));
          })) {}
    const QStringList& states() const { return states_; }

  private:
    QStringList states_;
    // Declared after states_, so it is destroyed first and the listener is gone before the list it
    // appends to is freed.
    StreamSubscription subscription_;
};

// What a failed call threw, as a FirebaseAuthException.
template <class T>
std::optional<FirebaseAuthException> authFailure(QCoro::Task<T> task) {
    // Runs the task with a 15 s limit and discards any result. Only FirebaseAuthException is
    // caught; any other exception passes through to the test.
    try {
        awaitTask(std::move(task), 15s);
    } catch (const FirebaseAuthException& error) {
        return error;
    }
    // A call that succeeds gives nullopt, and the callers' QVERIFY(failure) then fails the test.
    return std::nullopt;
}

}  // namespace

class FirebaseAuthTest : public QObject {
    Q_OBJECT
  private slots:
    // emulator_ starts as nullptr and is handed to this macro; newUser and start dereference it in
    // every test.
    void initTestCase() { QUOVEX_REQUIRE_FIREBASE_EMULATOR(emulator_); }

    // Stops the shared emulator once, after the last test slot has run.
    void cleanupTestCase() { FirebaseAuthEmulator::stopShared(); }

    void theRightPasswordSignsInAndTheStreamAnnouncesTheUser() {
        QString email;
        QVERIFY_THROWS_NO_EXCEPTION(email = newUser());
        auto store = std::make_shared<InMemorySecureStore>();
        auto auth = start(store);
        StateLog log(*auth);
        // The stream delivers asynchronously, so the test polls until the first state has arrived
        // instead of comparing at once.
        QVERIFY(waitUntil([&] { return log.states() == QStringList{"none"}; }));

        const UserCredential credential =
            awaitTask(auth->signInWithEmailAndPassword(email, PASSWORD), 15s);
        QCOMPARE(credential.user.email(), email);
        QVERIFY(!credential.user.uid().isEmpty());
        // currentUser already holds the signed-in user as soon as the sign-in task completes, even
        // before the stream's second state has been seen.
        QVERIFY(auth->currentUser() == credential.user);
        QVERIFY(waitUntil([&] { return log.states() == QStringList({"none", email}); }));

        const QString token = awaitTask(credential.user.getIdToken(), 15s);
        // A JWT has three dot-separated parts: header, payload and signature.
        QCOMPARE(token.split('.').size(), 3);
        // An expiry more than 3000 s after now shows a freshly issued token that still has most of
        // its life left.
        QVERIFY(quovex::test::jwtExpiry(token) > QDateTime::currentSecsSinceEpoch() + 3000);
    }

    // "code" is the SDK-style code and "serviceCode" the raw code from the service. An empty email
    // asks for a new account, so that only the password is wrong.
    void wrongCredentialsFailWithTheServiceError_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("serviceCode");
        QTest::addColumn<QString>("text");
        QTest::newRow("wrong password")
            << ""
            << "wrong password"
            << "wrong-password"
            << "INVALID_PASSWORD"
            << "[firebase_auth/wrong-password] The password is invalid or the user does not have "
               "a password.";
        QTest::newRow("unknown account")
            << "nobody@example.com" << PASSWORD << "user-not-found"
            << "EMAIL_NOT_FOUND"
            << "[firebase_auth/user-not-found] There is no user record corresponding to this "
               "identifier. The user may have been deleted.";
        QTest::newRow("malformed address")
            << "not-an-address" << PASSWORD << "invalid-email"
            << "INVALID_EMAIL"
            << "[firebase_auth/invalid-email] The email address is badly formatted.";
    }

    void wrongCredentialsFailWithTheServiceError() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, code);
        QFETCH(QString, serviceCode);
        QFETCH(QString, text);
        // The account is created at run time, once for each row that asks for one, so its numbered
        // address is fresh.
        if (email.isEmpty()) {
            QVERIFY_THROWS_NO_EXCEPTION(email = newUser());
        }
        auto store = std::make_shared<InMemorySecureStore>();
        auto auth = start(store);
        const auto failure = authFailure(auth->signInWithEmailAndPassword(email, password));
        QVERIFY(failure);
        QCOMPARE(failure->code(), code);
        QCOMPARE(failure->serviceCode(), serviceCode);
        QCOMPARE(QString::fromUtf8(failure->what()), text);
        // A failed sign-in leaves nobody signed in and writes nothing to the store.
        QVERIFY(!auth->currentUser());
        QVERIFY(store->entries().isEmpty());
    }

    // Deleting the account makes every renewal fail, so a token that still
    // comes back was served from the cache.
    void theCachedTokenServesUntilFiveMinutesBeforeItsExpiry() {
        QString email;
        QVERIFY_THROWS_NO_EXCEPTION(email = newUser());
        // The fake clock starts at the real time, so the expiry of the token that the emulator
        // issues lies ahead on this clock.
        FakeClock clock(QDateTime::currentDateTimeUtc());
        auto store = std::make_shared<InMemorySecureStore>();
        auto auth = start(store, clock);
        const User user = awaitTask(auth->signInWithEmailAndPassword(email, PASSWORD), 15s).user;
        const QString token = awaitTask(user.getIdToken(), 15s);
        QVERIFY_THROWS_NO_EXCEPTION(emulator_->deleteAllUsers());

        // No renewal can succeed after the deletion, so getting the same token back here means it
        // came from the cache.
        QCOMPARE(awaitTask(user.getIdToken(false)), token);
        const qint64 expiryMs = quovex::test::jwtExpiry(token) * 1000;
        // Six minutes before expiry lies outside the five-minute margin, so the cache still
        // answers. For an expiry at T, the clock reads T − 360 s.
        clock.setNow(QDateTime::fromMSecsSinceEpoch(expiryMs - 6 * 60 * 1000, Qt::UTC));
        QCOMPARE(awaitTask(user.getIdToken(false)), token);

        // At T − 240 s, inside the margin, a renewal is attempted. It fails with
        // invalid-user-token because the account no longer exists.
        clock.setNow(QDateTime::fromMSecsSinceEpoch(expiryMs - 4 * 60 * 1000, Qt::UTC));
        const auto failure = authFailure(user.getIdToken(false));
        QVERIFY(failure);
        QCOMPARE(failure->code(), QStringLiteral("invalid-user-token"));
    }

    void aForcedRefreshAsksTheServiceEvenForAFreshToken() {
        QString email;
        QVERIFY_THROWS_NO_EXCEPTION(email = newUser());
        auto store = std::make_shared<InMemorySecureStore>();
        auto auth = start(store);
        StateLog log(*auth);
        const User user = awaitTask(auth->signInWithEmailAndPassword(email, PASSWORD), 15s).user;
        // true forces a request even though the token from the sign-in is still fresh, and the
        // claims show that a new token came back.
        const QString fresh = awaitTask(user.getIdToken(true), 15s);
        QCOMPARE(quovex::test::jwtClaims(fresh)["email"], email.toStdString());
        QVERIFY(quovex::test::jwtExpiry(fresh) > QDateTime::currentSecsSinceEpoch() + 3000);

        // A session the service no longer knows ends: the user is signed out
        // before the failure reaches the caller.
        QVERIFY_THROWS_NO_EXCEPTION(emulator_->deleteAllUsers());
        // The capture starts only after the deletion, so it holds exactly the lines that come from
        // the failed refresh.
        LogCapture capture;
        const auto failure = authFailure(user.getIdToken(true));
        QVERIFY(failure);
        QVERIFY(!auth->currentUser());
        QVERIFY(store->entries().isEmpty());
        // This is compared at once rather than through waitUntil, so the final "none" must already
        // have been delivered when authFailure returns.
        QCOMPARE(log.states(), QStringList({"none", email, "none"}));
        QCOMPARE(capture.lines(),
                 QStringList{
                     "[Firebase] The sign-in is no longer valid (invalid-user-token); signed out"});
    }

    // The service refuses the refresh and the store then fails too. The error is still
    // invalid-user-token, the session still ends, and the log adds the store's reason.
    void aRefusedRefreshTheStoreCannotEndStillSignsOut() {
        QString email;
        QVERIFY_THROWS_NO_EXCEPTION(email = newUser());
        auto store = std::make_shared<InMemorySecureStore>();
        auto auth = start(store);
        const User user = awaitTask(auth->signInWithEmailAndPassword(email, PASSWORD), 15s).user;
        QVERIFY_THROWS_NO_EXCEPTION(emulator_->deleteAllUsers());
        // From here on, the store's operations fail with this text, and the text reappears in the
        // log line.
        store->failWith(QStringLiteral("The keyring is locked"));
        LogCapture capture;
        const auto failure = authFailure(user.getIdToken(true));
        QVERIFY(failure);
        QCOMPARE(failure->code(), QStringLiteral("invalid-user-token"));
        QVERIFY(!auth->currentUser());
        QCOMPARE(capture.lines(),
                 QStringList{"[Firebase] The sign-in is no longer valid (invalid-user-token); "
                             "signed out, but it could not be removed from the store: The "
                             "keyring is locked"});
    }

    void theSignedInUserComesBackAtTheNextStartWithoutSecretsInTheLog() {
        QString email;
        QVERIFY_THROWS_NO_EXCEPTION(email = newUser());
        auto store = std::make_shared<InMemorySecureStore>();
        LogCapture capture;
        QString idToken;
        {
            auto first = start(store);
            const User user =
                awaitTask(first->signInWithEmailAndPassword(email, PASSWORD), 15s).user;
            idToken = awaitTask(user.getIdToken(), 15s);
        }
        // A single entry is kept for the signed-in user, as JSON with a non-empty refreshToken
        // field.
        QCOMPARE(store->entries().size(), 1);
        const QString stored = store->entries().first();
        const auto entry = nlohmann::json::parse(stored.toStdString());
        const QString refreshToken = QString::fromStdString(entry["refreshToken"]);
        QVERIFY(!refreshToken.isEmpty());

        auto second = start(store);
        StateLog log(*second);
        // start() has waited for restored(), so the user is already present when it returns.
        QVERIFY(second->currentUser());
        QCOMPARE(second->currentUser()->email(), email);
        // A restored session makes the e-mail address the first state a new listener sees, with no
        // "none" before it.
        QVERIFY(waitUntil([&] { return log.states() == QStringList{email}; }));
        // The forced refresh works with the refresh token that was read back from the store.
        const QString renewed = awaitTask(second->currentUser()->getIdToken(true), 15s);
        QCOMPARE(quovex::test::jwtClaims(renewed)["email"], email.toStdString());

        // No log line may contain the refresh token or either ID token. The line's own text is the
        // failure message, to show what leaked.
        for (const QString& line : capture.lines()) {
            QVERIFY2(
                !line.contains(refreshToken) && !line.contains(idToken) && !line.contains(renewed),
                qPrintable(line));
        }
    }

    void signOutForgetsTheUserHereAndInTheStore() {
        QString email;
        QVERIFY_THROWS_NO_EXCEPTION(email = newUser());
        auto store = std::make_shared<InMemorySecureStore>();
        auto auth = start(store);
        StateLog log(*auth);
        awaitTask(auth->signInWithEmailAndPassword(email, PASSWORD), 15s);
        awaitTask(auth->signOut());
        QVERIFY(!auth->currentUser());
        QVERIFY(waitUntil([&] { return log.states() == QStringList({"none", email, "none"}); }));
        QVERIFY(store->entries().isEmpty());
        // A new instance on the same store finds nobody, so the entry was removed and not just
        // forgotten in memory.
        QVERIFY(!start(store)->currentUser());
    }

    // The session ends here whatever the store does; the user hears of a
    // stored sign-in left behind, since it would come back at the next start.
    void aSignOutTheStoreCannotRecordStillSignsOutAndSaysWhatIsLeft() {
        QString email;
        QVERIFY_THROWS_NO_EXCEPTION(email = newUser());
        auto store = std::make_shared<InMemorySecureStore>();
        auto auth = start(store);
        StateLog log(*auth);
        awaitTask(auth->signInWithEmailAndPassword(email, PASSWORD), 15s);
        store->failWith(QStringLiteral("The keyring is locked"));
        LogCapture capture;
        QString text;
        try {
            awaitTask(auth->signOut());
        } catch (const StoredSignInNotRemoved& error) {
            text = QString::fromUtf8(error.what());
        }
        QCOMPARE(text, QStringLiteral("Signed out, but the stored sign-in could not be removed: "
                                      "The keyring is locked"));
        QVERIFY(!auth->currentUser());
        QVERIFY(waitUntil([&] { return log.states() == QStringList({"none", email, "none"}); }));
        QVERIFY(
            capture.contains(QStringLiteral("[Firebase] Signed out; the stored sign-in could "
                                            "not be removed: The keyring is locked")));
        // With the store working again, a new start restores the user, so the entry that could not
        // be removed is still in the store.
        store->clearFailure();
        QVERIFY(start(store)->currentUser());
    }

    // Without any store nothing was kept, so there is nothing to warn about:
    // the absence is said once, at the start, in plain words.
    void withoutAStoreSignInLastsTheRunAndSignOutJustEndsIt() {
        QString email;
        QVERIFY_THROWS_NO_EXCEPTION(email = newUser());
        auto store = std::make_shared<InMemorySecureStore>();
        // beAbsent makes the store report that it does not exist, with this reason. This is a
        // different case from failWith, which makes it fail.
        store->beAbsent(
            QStringLiteral("No secure credential store is available: there is no "
                           "D-Bus session bus"));
        LogCapture capture;
        auto auth = start(store);
        QVERIFY(!auth->currentUser());
        awaitTask(auth->signInWithEmailAndPassword(email, PASSWORD), 15s);
        QVERIFY(auth->currentUser());
        // Nothing was kept, so signing out has nothing to remove and does not throw.
        QVERIFY_THROWS_NO_EXCEPTION(awaitTask(auth->signOut()));
        QVERIFY(!auth->currentUser());
        // The absence is reported on exactly one line, and that line adds how long a sign-in
        // lasts.
        QCOMPARE(capture.lines().filter(QStringLiteral("No secure credential store")),
                 QStringList{"[Firebase] No secure credential store is available: there is no "
                             "D-Bus session bus; a sign-in lasts until the application quits"});
        for (const QString& line : capture.lines()) {
            QVERIFY2(!line.contains(QStringLiteral("could not be read")) &&
                         !line.contains(QStringLiteral("could not be removed")),
                     qPrintable(line));
        }
    }

    // A store that fails (rather than being absent) may have kept a write.
    void anUnavailableStoreStillAllowsSigningIn() {
        QString email;
        QVERIFY_THROWS_NO_EXCEPTION(email = newUser());
        auto store = std::make_shared<InMemorySecureStore>();
        // The store fails before start, so reading the kept sign-in fails during restoration.
        store->failWith(QStringLiteral("No Secret Service"));
        LogCapture capture;
        auto auth = start(store);
        QVERIFY(!auth->currentUser());
        QVERIFY(capture.contains(
            QStringLiteral("[Firebase] The stored sign-in could not be read: No Secret Service")));
        // The user is told why they were signed out, and why it will happen again.
        QVERIFY(auth->storedSignInProblem());
        QVERIFY(auth->storedSignInProblem()->startsWith(
            "Your sign-in from the last session could not be read"));
        awaitTask(auth->signInWithEmailAndPassword(email, PASSWORD), 15s);
        QVERIFY(auth->currentUser());
        QVERIFY(capture.contains(QStringLiteral(
            "[Firebase] The sign-in could not be kept for the next start: No Secret Service")));
        // After the sign-in, the write fails too, and the problem text changes from the read
        // failure to the save failure, naming the store's reason.
        QVERIFY(auth->storedSignInProblem()->startsWith("Your sign-in could not be saved"));
        QVERIFY(auth->storedSignInProblem()->contains("No Secret Service"));
        // Removal fails as well, so signOut throws. The user is still signed out, and the problem
        // text is cleared.
        QVERIFY_THROWS_EXCEPTION(StoredSignInNotRemoved, awaitTask(auth->signOut()));
        QVERIFY(!auth->currentUser());
        QVERIFY(!auth->storedSignInProblem());

        // The store answers again: the next sign-in is kept, and nothing is said.
        store->clearFailure();
        awaitTask(auth->signInWithEmailAndPassword(email, PASSWORD), 15s);
        // A successful write leaves the problem text empty.
        QVERIFY(!auth->storedSignInProblem());
    }

    void anUnreadableStoredSessionCountsAsSignedOut() {
        auto store = std::make_shared<InMemorySecureStore>();
        // probe is used only to learn storeEntryName, the key under which instances keep their
        // sign-in in this store.
        auto probe = start(store);
        // The entry is valid JSON, but "uid" is a number and the other fields are missing, so
        // restoration cannot build a session from it.
        awaitTask(store->write(probe->storeEntryName(), QStringLiteral("{\"uid\": 7}")));
        auto auth = start(store);
        StateLog log(*auth);
        // An entry that cannot be used counts as signed out: the stream says "none" and the
        // problem text says the entry could not be read.
        QVERIFY(!auth->currentUser());
        QVERIFY(waitUntil([&] { return log.states() == QStringList{"none"}; }));
        QVERIFY(auth->storedSignInProblem());
        QVERIFY(auth->storedSignInProblem()->contains("could not be read"));
    }

    void theEmulatorCanAlsoBeChosenInCode() {
        QString email;
        QVERIFY_THROWS_NO_EXCEPTION(email = newUser());
        LogCapture capture;
        auto auth = FirebaseAuth::create(OPTIONS, std::make_shared<InMemorySecureStore>(),
                                         systemClock(), QProcessEnvironment());
        // With an empty environment, no emulator is chosen at creation, so nothing about one is
        // logged.
        QVERIFY(!capture.contains(QStringLiteral("emulator")));
        // The emulator is chosen after create and before waiting for restored(), and the sign-in
        // then reaches it.
        auth->useAuthEmulator(QStringLiteral("127.0.0.1"), emulator_->port());
        awaitTask(settled(auth->restored()));
        QCOMPARE(awaitTask(auth->signInWithEmailAndPassword(email, PASSWORD), 15s).user.email(),
                 email);
    }

    void anUnreachableServiceIsANetworkFailure() {
        // Listening on port 0 gets a free port. Closing the server right away leaves a port where
        // connections are refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        QProcessEnvironment environment;
        // The spaces around the value show that it is trimmed: the logged address below has none.
        environment.insert(QStringLiteral("FIREBASE_AUTH_EMULATOR_HOST"),
                           QStringLiteral(" 127.0.0.1:%1 ").arg(port));
        LogCapture capture;
        auto auth = FirebaseAuth::create(OPTIONS, std::make_shared<InMemorySecureStore>(),
                                         systemClock(), environment);
        QVERIFY(capture.contains(
            QStringLiteral("[Firebase] Using the Authentication emulator at 127.0.0.1:%1")
                .arg(port)));
        const auto failure = authFailure(
            auth->signInWithEmailAndPassword(QStringLiteral("a@example.com"), PASSWORD));
        QVERIFY(failure);
        // A refused connection is reported as network-request-failed, not as a service error.
        QCOMPARE(failure->code(), QStringLiteral("network-request-failed"));
    }

  private:
    QString newUser() {
        const QString email = QStringLiteral("user%1@example.com").arg(++users_);
        emulator_->createUser(email, PASSWORD);
        return email;
    }

    // Points the instance at the emulator through the environment variable and waits for
    // restored(), so currentUser reflects the store on return. The real clock is used unless a
    // test passes its own.
    std::shared_ptr<FirebaseAuth> start(std::shared_ptr<SecureStore> store,
                                        Clock& clock = systemClock()) {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("FIREBASE_AUTH_EMULATOR_HOST"), emulator_->host());
        auto auth = FirebaseAuth::create(OPTIONS, std::move(store), clock, environment);
        awaitTask(settled(auth->restored()));
        return auth;
    }

    FirebaseAuthEmulator* emulator_ = nullptr;
    int users_ = 0;
};

// QtTest runs the private slots in the order they are declared, between initTestCase and
// cleanupTestCase.
QTEST_GUILESS_MAIN(FirebaseAuthTest)
#include "test_firebase_auth.moc"
