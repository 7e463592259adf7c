/*
 * Keeps one Firebase Authentication session: restores it from the secure store at start, signs in
 * with e-mail and password, hands out ID tokens renewed through the refresh token, and signs out.
 * The signed-in user lives in current_ and setCurrent pushes it to authStateChanges listeners;
 * setStoreProblem pushes credential-store problems the same way. Each write and removal goes
 * through inStoreOrder, so a removal asked for after a save runs after it, and the save checks at
 * its turn whether the session is still wanted. Sign-in and sign-out wait for restored_ first, and
 * most coroutines hold a shared_ptr to the object so it outlives their suspensions.
 */
#include "platform/identity/firebase_auth.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/async/error_text.h"
#include "platform/identity/firebase_auth_exception.h"
#include "platform/json/json_parse.h"
#include "platform/log/debug_log.h"

namespace quovex::platform::identity {

namespace {

using Json = nlohmann::json;
using detail::UserSession;

// A cached ID token is renewed when it has less than this left, as the SDKs do.
constexpr qint64 TOKEN_REFRESH_MARGIN_MS = 5 * 60 * 1000;

const char* const EMULATOR_VARIABLE = "FIREBASE_AUTH_EMULATOR_HOST";

// A value that is blank after trimming counts as unset, so a blank variable selects no emulator.
std::optional<QString> emulatorHostFrom(const QProcessEnvironment& environment) {
    const QString host = environment.value(QString::fromLatin1(EMULATOR_VARIABLE)).trimmed();
    return host.isEmpty() ? std::nullopt : std::optional(host);
}

// Leaves the key out when the value is absent, which textOf reads back as nullopt.
void putText(Json& object, const char* key, const std::optional<QString>& text) {
    if (text) {
        object[key] = text->toStdString();
    }
}

// A missing key and a non-string value, such as "email": null, both give nullopt.
std::optional<QString> textOf(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(it->get<std::string>());
}

// Stores the profile, both tokens and the expiry as one JSON object; deserialise reads the same
// keys back.
QString serialise(const UserSession& session) {
    Json object = {{"uid", session.info.uid.toStdString()}};
    putText(object, "email", session.info.email);
    putText(object, "displayName", session.info.displayName);
    putText(object, "photoUrl", session.info.photoUrl);
    object["emailVerified"] = session.info.emailVerified;
    object["refreshToken"] = session.refreshToken.toStdString();
    object["idToken"] = session.idToken.toStdString();
    object["idTokenExpiresAtMs"] = session.idTokenExpiresAtMs;
    return QString::fromStdString(object.dump());
}

// Returns null for anything that is not a JSON object or that lacks a non-empty uid and refresh
// token. Other keys are optional: emailVerified falls back to false, a missing idToken stays empty
// so the first idToken call refreshes, and a missing or non-integer expiry is left unset here.
std::shared_ptr<UserSession> deserialise(const QString& text) {
    const std::string bytes = text.toStdString();
    const Json object = parseJsonOrDiscarded<Json>(bytes);
    if (!object.is_object()) {
        return nullptr;
    }
    const std::optional<QString> uid = textOf(object, "uid");
    const std::optional<QString> refreshToken = textOf(object, "refreshToken");
    if (!uid || uid->isEmpty() || !refreshToken || refreshToken->isEmpty()) {
        return nullptr;
    }
    auto session = std::make_shared<UserSession>();
    session->info = UserInfo{*uid, textOf(object, "email"), textOf(object, "displayName"),
                             textOf(object, "photoUrl")};
    const auto verified = object.find("emailVerified");
    session->info.emailVerified =
        verified != object.end() && verified->is_boolean() && verified->get<bool>();
    session->refreshToken = *refreshToken;
    session->idToken = textOf(object, "idToken").value_or(QString());
    const auto expiry = object.find("idTokenExpiresAtMs");
    if (expiry != object.end() && expiry->is_number_integer()) {
        session->idTokenExpiresAtMs = expiry->get<qint64>();
    }
    return session;
}

// Refresh failures after which the session can never be renewed: the SDKs
// sign the user out then.
bool endsTheSession(const FirebaseAuthException& error) {
    // Matches the codes fromServiceError gives for TOKEN_EXPIRED, INVALID_REFRESH_TOKEN or
    // INVALID_ID_TOKEN, USER_NOT_FOUND or EMAIL_NOT_FOUND, and USER_DISABLED; any other failure,
    // such as network-request-failed, leaves the session in place.
    static const QStringList codes = {
        QStringLiteral("user-token-expired"), QStringLiteral("invalid-user-token"),
        QStringLiteral("user-not-found"), QStringLiteral("user-disabled")};
    return codes.contains(error.code());
}

// Rethrows to test the stored exception's type, as an exception_ptr offers no other way to inspect
// it.
bool isAbsentStore(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SecureStoreUnavailableError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// An already finished task, so the queued write in saveSession has something to return when it
// skips.
QCoro::Task<void> nothingToDo() {
    co_return;
}

}  // namespace

// The object must be owned by a shared_ptr because its coroutines call shared_from_this and
// weak_from_this; for the same reason restore is started only after construction, since
// shared_from_this does not work inside the constructor.
std::shared_ptr<FirebaseAuth> FirebaseAuth::create(FirebaseOptions options,
                                                   std::shared_ptr<SecureStore> store, Clock& clock,
                                                   const QProcessEnvironment& environment) {
    // Plain new rather than make_shared, as the constructor is private.
    std::shared_ptr<FirebaseAuth> auth(new FirebaseAuth(std::move(options), std::move(store), clock,
                                                        emulatorHostFrom(environment)));
    if (auth->client_.emulatorHost()) {
        debugLog(QStringLiteral("[Firebase] Using the Authentication emulator at ") +
                 *auth->client_.emulatorHost());
    }
    // A SharedFuture, so every sign-in and sign-out can await the same restore.
    auth->restored_ = SharedFuture<void>::fromTask(auth->restore());
    return auth;
}

FirebaseAuth::FirebaseAuth(FirebaseOptions options, std::shared_ptr<SecureStore> store,
                           Clock& clock, std::optional<QString> emulatorHost)
    : options_(std::move(options)),
      store_(std::move(store)),
      clock_(&clock),
      client_(options_, std::move(emulatorHost)) {}

FirebaseAuth::~FirebaseAuth() = default;

// Wraps a bare IPv6 address in brackets so the port stays separable: ("::1", 9099) gives
// "[::1]:9099", ("localhost", 9099) gives "localhost:9099", and an already bracketed "[::1]" is
// kept as it is.
void FirebaseAuth::useAuthEmulator(const QString& host, int port) {
    const bool bareIpv6 = host.contains(u':') && !host.startsWith(u'[');
    const QString pattern = bareIpv6 ? QStringLiteral("[%1]:%2") : QStringLiteral("%1:%2");
    client_.useEmulator(pattern.arg(host).arg(port));
}

// One entry per project: project ID "demo" gives "firebase_auth.demo.user".
QString FirebaseAuth::storeEntryName() const {
    return QStringLiteral("firebase_auth.%1.user").arg(options_.projectId);
}

// The raw pointer only identifies the controller when its stream is cancelled, and the weak
// pointer makes a cancel after this object is gone do nothing. Before restore finishes nothing is
// added here; restore's closing setCurrent delivers the first value to every listener.
Stream<std::optional<User>> FirebaseAuth::authStateChanges() {
    auto controller = std::make_shared<StreamController<std::optional<User>>>();
    const StreamController<std::optional<User>>* key = controller.get();
    std::weak_ptr<FirebaseAuth> weak = weak_from_this();
    controller->setOnCancel([weak, key] {
        if (auto self = weak.lock()) {
            std::erase_if(self->listeners_, [key](const auto& c) { return c.get() == key; });
        }
    });
    if (isRestored_) {
        controller->add(current_);
    }
    listeners_.push_back(controller);
    return controller->stream();
}

// Unlike authStateChanges, it delivers the current problem, possibly none, even before restore
// finishes.
Stream<std::optional<QString>> FirebaseAuth::storedSignInProblemChanges() {
    auto controller = std::make_shared<StreamController<std::optional<QString>>>();
    const StreamController<std::optional<QString>>* key = controller.get();
    std::weak_ptr<FirebaseAuth> weak = weak_from_this();
    controller->setOnCancel([weak, key] {
        if (auto self = weak.lock()) {
            std::erase_if(self->problemListeners_, [key](const auto& c) { return c.get() == key; });
        }
    });
    controller->add(storeProblem_);
    problemListeners_.push_back(controller);
    return controller->stream();
}

// Publishes only real changes, so repeated clears after successful saves send nothing.
void FirebaseAuth::setStoreProblem(std::optional<QString> problem) {
    if (problem == storeProblem_) {
        return;
    }
    storeProblem_ = std::move(problem);
    for (const auto& listener : problemListeners_) {
        listener->add(storeProblem_);
    }
}

// Publishes on every call, even with an unchanged user; restore depends on this to hand its first
// value to listeners that subscribed early.
void FirebaseAuth::setCurrent(std::optional<User> user) {
    current_ = std::move(user);
    for (const auto& listener : listeners_) {
        listener->add(current_);
    }
}

// Compares session pointers, so a session replaced by a later sign-in or cleared by a sign-out is
// no longer current, even with the same uid.
bool FirebaseAuth::isCurrent(const std::shared_ptr<UserSession>& session) const {
    return current_ && current_->session() == session;
}

// Only unreadable content or a failing store sets a store problem; an unavailable store is just
// logged, and sign-ins then last for this run.
QCoro::Task<void> FirebaseAuth::restore() {
    std::shared_ptr<FirebaseAuth> self = shared_from_this();
    std::shared_ptr<UserSession> session;
    try {
        QCoro::Task<std::optional<QString>> read = store_->read(storeEntryName());
        const std::optional<QString> stored = co_await read;
        if (stored) {
            session = deserialise(*stored);
            if (!session) {
                debugLog(QStringLiteral("[Firebase] The stored sign-in is unreadable; signed out"));
                setStoreProblem(
                    QStringLiteral("Your sign-in from the last session could not be read. "
                                   "Please sign in again."));
            }
        }
    } catch (const SecureStoreUnavailableError& absent) {
        debugLog(QStringLiteral("[Firebase] ") + QString::fromUtf8(absent.what()) +
                 QStringLiteral("; a sign-in lasts until the application quits"));
    } catch (...) {
        const QString reason = errorText(std::current_exception());
        debugLog(QStringLiteral("[Firebase] The stored sign-in could not be read: ") + reason);
        setStoreProblem(QStringLiteral("Your sign-in from the last session could not be read "
                                       "from the credential store (") +
                        reason + QStringLiteral("). Please sign in again."));
    }
    isRestored_ = true;
    // A sign-in that finished while the store was being read wins, and the stored session is
    // dropped. mayBeStored marks that the store holds this session, which signOut uses to decide
    // whether a failed removal is an error.
    if (session && !current_) {
        session->mayBeStored = true;
        session->auth = weak_from_this();
        current_ = User(session);
    }
    // Runs even when nothing was restored, so listeners get an explicit none.
    setCurrent(current_);
}

QCoro::Task<UserCredential> FirebaseAuth::signInWithEmailAndPassword(QString email,
                                                                     QString password) {
    std::shared_ptr<FirebaseAuth> self = shared_from_this();
    SharedFuture<void> restored = restored_;
    // Waiting for restore means a restored user, if any, is published and then replaced, never the
    // other way round.
    co_await restored;
    QCoro::Task<PasswordSignIn> request = client_.signInWithPassword(email, password);
    const PasswordSignIn signIn = co_await request;
    auto session = std::make_shared<UserSession>();
    session->info = signIn.info;
    try {
        // The sign-in answer lacks the photo; the SDKs read the whole profile.
        QCoro::Task<UserInfo> lookup = client_.lookup(signIn.tokens.idToken);
        session->info = co_await lookup;
    } catch (const FirebaseAuthException&) {
        // The profile from the sign-in answer will do.
    }
    session->refreshToken = signIn.tokens.refreshToken;
    session->idToken = signIn.tokens.idToken;
    // Expiry in clock milliseconds: signed in at 1,000,000 ms with expiresInSeconds 3600 gives
    // 1,000,000 + 3,600,000 = 4,600,000.
    session->idTokenExpiresAtMs = clock_->nowMs() + signIn.tokens.expiresInSeconds * 1000;
    session->auth = weak_from_this();
    User user(session);
    setCurrent(user);
    // keepSession turns a failed save into storedSignInProblem instead of throwing, so the sign-in
    // succeeds even when the session cannot be kept.
    QCoro::Task<void> keep = keepSession(
        session, QStringLiteral("[Firebase] The sign-in could not be kept for the next start: "));
    co_await keep;
    UserCredential credential{user};
    co_return credential;
}

QCoro::Task<void> FirebaseAuth::signOut() {
    std::shared_ptr<FirebaseAuth> self = shared_from_this();
    SharedFuture<void> restored = restored_;
    co_await restored;
    if (!current_) {
        co_return;
    }
    const std::shared_ptr<UserSession> session = current_->session();
    QCoro::Task<Removal> end = endSession(session);
    const std::exception_ptr notRemoved = (co_await end).failure;
    // Nothing is to be kept any more; a removal that failed is said on its own.
    setStoreProblem(std::nullopt);
    // Silent when the removal worked, or when it failed for want of a store and this session was
    // never written there. A failure for a session never stored is only logged; one that may still
    // be stored throws, as it could be restored at the next start.
    if (!notRemoved || (!session->mayBeStored && isAbsentStore(notRemoved))) {
        co_return;
    }
    debugLog(QStringLiteral("[Firebase] Signed out; the stored sign-in could not be removed: ") +
             errorText(notRemoved));
    if (session->mayBeStored) {
        throw StoredSignInNotRemoved(errorText(notRemoved));
    }
}

// signingOut is set before queuing so that a save of this session still waiting in the queue skips
// its write. The user is cleared only after the removal's turn, and only if this session is still
// current, so a newer sign-in made meanwhile stays.
QCoro::Task<FirebaseAuth::Removal> FirebaseAuth::endSession(std::shared_ptr<UserSession> session) {
    std::shared_ptr<FirebaseAuth> self = shared_from_this();
    session->signingOut = true;
    std::shared_ptr<SecureStore> store = store_;
    const QString name = storeEntryName();
    std::exception_ptr error;
    try {
        std::function<QCoro::Task<void>()> removal = [store, name] { return store->remove(name); };
        QCoro::Task<void> remove = inStoreOrder(std::move(removal));
        co_await remove;
    } catch (...) {
        error = std::current_exception();
    }
    // A store that cannot let go of the session never keeps the user signed in.
    if (isCurrent(session)) {
        setCurrent(std::nullopt);
    }
    co_return Removal{error};
}

QCoro::Task<void> FirebaseAuth::saveSession(std::shared_ptr<UserSession> session) {
    std::shared_ptr<FirebaseAuth> self = shared_from_this();
    std::weak_ptr<FirebaseAuth> weak = self;
    std::shared_ptr<SecureStore> store = store_;
    const QString name = storeEntryName();
    // Checked when the write's turn comes: a sign-out queued before it wins.
    auto written = std::make_shared<bool>(false);
    std::function<QCoro::Task<void>()> write = [weak, session, store, name, written] {
        auto owner = weak.lock();
        if (!owner || !owner->isCurrent(session) || session->signingOut) {
            return nothingToDo();
        }
        *written = true;
        return store->write(name, serialise(*session));
    };
    try {
        QCoro::Task<void> queued = inStoreOrder(std::move(write));
        co_await queued;
    } catch (const SecureStoreUnavailableError&) {
        // An unavailable store leaves mayBeStored as it was.
        throw;
    } catch (...) {
        session->mayBeStored = session->mayBeStored || *written;
        throw;
    }
    session->mayBeStored = session->mayBeStored || *written;
}

// Turns saveSession's outcome into the store problem: success clears it, an unavailable store
// leaves it untouched, and any other failure is logged and published.
QCoro::Task<void> FirebaseAuth::keepSession(std::shared_ptr<UserSession> session,
                                            QString failureLine) {
    std::exception_ptr failure;
    try {
        QCoro::Task<void> save = saveSession(std::move(session));
        co_await save;
    } catch (...) {
        failure = std::current_exception();
    }
    // No store at all was said once, at the start.
    if (failure && !isAbsentStore(failure)) {
        debugLog(failureLine + errorText(failure));
        setStoreProblem(QStringLiteral("Your sign-in could not be saved in the credential "
                                       "store (") +
                        errorText(failure) +
                        QStringLiteral("); you will be asked to sign in at the next start."));
    } else if (!failure) {
        setStoreProblem(std::nullopt);
    }
}

// Chains operations through storeTail_: each call puts its own unfinished future there before
// waiting, so the next call waits on this one. With a save A and then a removal B, B awaits A's
// future and starts only after A ends, whether A succeeded or failed.
QCoro::Task<void> FirebaseAuth::inStoreOrder(std::function<QCoro::Task<void>()> operation) {
    SharedFuture<void> previous = storeTail_;
    Completer<void> done;
    storeTail_ = done.future();
    if (previous.isValid()) {
        try {
            co_await previous;
        } catch (...) {
            // The earlier operation's caller has its failure.
        }
    }
    std::exception_ptr error;
    try {
        QCoro::Task<void> task = operation();
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    // Completed before rethrowing, so a failed operation does not hold up the ones behind it.
    done.complete();
    if (error) {
        std::rethrow_exception(error);
    }
}

// Serves the cached token unless forced, empty or within five minutes of expiry: with expiry at
// 1,000,000 ms, at 600,000 there are 400,000 left, above the 300,000 margin, so it is cached; at
// 800,000 only 200,000 remain and it refreshes.
QCoro::Task<QString> FirebaseAuth::idToken(std::shared_ptr<UserSession> session,
                                           bool forceRefresh) {
    std::shared_ptr<FirebaseAuth> self = shared_from_this();
    if (!forceRefresh && !session->idToken.isEmpty() &&
        session->idTokenExpiresAtMs - clock_->nowMs() > TOKEN_REFRESH_MARGIN_MS) {
        // A copy: co_return moves from what it is given.
        QString cached = session->idToken;
        co_return cached;
    }
    // Concurrent callers share one refresh; a new one starts only when none ran yet or the last
    // one has finished, successfully or not.
    if (!session->pendingRefresh.isValid() || session->pendingRefresh.isReady()) {
        session->pendingRefresh = SharedFuture<QString>::fromTask(refreshSession(session));
    }
    SharedFuture<QString> pending = session->pendingRefresh;
    co_return co_await pending;
}

// Only a session-ending refusal for the current session signs the user out; other errors, and
// refusals for a session already replaced, propagate unchanged. The refusal is recorded and
// handled after the catch because co_await is not allowed inside a handler.
QCoro::Task<QString> FirebaseAuth::refreshSession(std::shared_ptr<UserSession> session) {
    std::shared_ptr<FirebaseAuth> self = shared_from_this();
    TokenGrant grant;
    std::exception_ptr refused;
    QString refusal;
    try {
        QCoro::Task<TokenGrant> refresh = client_.refresh(session->refreshToken);
        grant = co_await refresh;
    } catch (const FirebaseAuthException& error) {
        if (!endsTheSession(error) || !isCurrent(session)) {
            throw;
        }
        refused = std::current_exception();
        refusal = error.code();
    }
    if (refused) {
        QCoro::Task<Removal> end = endSession(session);
        const std::exception_ptr notRemoved = (co_await end).failure;
        // Nothing is to be kept any more; a removal that failed is said on its own.
        setStoreProblem(std::nullopt);
        if (notRemoved) {
            debugLog(QStringLiteral("[Firebase] The sign-in is no longer valid (") + refusal +
                     QStringLiteral("); signed out, but it could not be removed from the store: ") +
                     errorText(notRemoved));
        } else {
            debugLog(QStringLiteral("[Firebase] The sign-in is no longer valid (") + refusal +
                     QStringLiteral("); signed out"));
        }
        // The caller still receives the original refusal, such as user-disabled, after the
        // sign-out.
        std::rethrow_exception(refused);
    }
    // Both tokens are replaced and then saved; a failed save only sets the store problem, and the
    // new token is still returned.
    session->idToken = grant.idToken;
    session->refreshToken = grant.refreshToken;
    session->idTokenExpiresAtMs = clock_->nowMs() + grant.expiresInSeconds * 1000;
    QCoro::Task<void> keep =
        keepSession(session, QStringLiteral("[Firebase] The renewed sign-in could not be kept: "));
    co_await keep;
    co_return grant.idToken;
}

}  // namespace quovex::platform::identity
