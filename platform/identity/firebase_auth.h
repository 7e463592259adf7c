#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "platform/async/clock.h"
#include "platform/async/shared_future.h"
#include "platform/async/stream.h"
#include "platform/identity/firebase_options.h"
#include "platform/identity/identity_rest_client.h"
#include "platform/identity/user.h"
#include "platform/prefs/secure_store.h"

namespace quovex::platform::identity {

// Firebase Authentication for one app: e-mail and password sign-in, ID tokens,
// sign-out and the stream of sign-in changes. The signed-in session (with its
// refresh token) is kept in the secure credential store and restored at the
// next start. Honours FIREBASE_AUTH_EMULATOR_HOST ("host:port"). UI thread only.
class FirebaseAuth : public std::enable_shared_from_this<FirebaseAuth> {
  public:
    // Starts restoring the stored session at once. Throws
    // InsecureTransportError when FIREBASE_AUTH_EMULATOR_HOST names a host
    // other than this machine (the emulator is spoken to in clear).
    static std::shared_ptr<FirebaseAuth> create(
        FirebaseOptions options, std::shared_ptr<SecureStore> store, Clock& clock = systemClock(),
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

    ~FirebaseAuth();
    FirebaseAuth(const FirebaseAuth&) = delete;
    FirebaseAuth& operator=(const FirebaseAuth&) = delete;

    // Talks to the Authentication emulator from now on; the same rule on its host.
    void useAuthEmulator(const QString& host, int port);

    // Delivers the current user (or none) once the stored session is restored,
    // then every change of the signed-in user.
    Stream<std::optional<User>> authStateChanges();

    // The signed-in user; none until the stored session is restored.
    std::optional<User> currentUser() const { return current_; }

    // Fails with FirebaseAuthException carrying the service's error.
    QCoro::Task<UserCredential> signInWithEmailAndPassword(QString email, QString password);

    // Forgets the session here, whatever the store does, and in the store. When
    // the store may hold the session but cannot remove it, fails with
    // StoredSignInNotRemoved after signing out (it could come back at the next start).
    QCoro::Task<void> signOut();

    // Completes once the stored session was read (or found missing).
    SharedFuture<void> restored() const { return restored_; }

    // Why the sign-in will not outlast this run, in plain words: the stored
    // one could not be read at the start, or the current one could not be
    // saved. None while nothing went wrong (or once a later save succeeded).
    const std::optional<QString>& storedSignInProblem() const { return storeProblem_; }
    // Delivers the problem at once, then each change of it.
    Stream<std::optional<QString>> storedSignInProblemChanges();

    // The name of the secure-store entry that holds the session.
    QString storeEntryName() const;

  private:
    friend class User;

    FirebaseAuth(FirebaseOptions options, std::shared_ptr<SecureStore> store, Clock& clock,
                 std::optional<QString> emulatorHost);

    QCoro::Task<void> restore();
    QCoro::Task<QString> idToken(std::shared_ptr<detail::UserSession> session, bool forceRefresh);
    QCoro::Task<QString> refreshSession(std::shared_ptr<detail::UserSession> session);
    // The store's failure to remove a session, if any (a task cannot carry an
    // exception_ptr as its value).
    struct Removal {
        std::exception_ptr failure;
    };
    // Publishes the signed-out state once the store was asked to remove the
    // session; gives the removal's failure, if any.
    QCoro::Task<Removal> endSession(std::shared_ptr<detail::UserSession> session);
    QCoro::Task<void> saveSession(std::shared_ptr<detail::UserSession> session);
    // As saveSession; a failure is logged after `failureLine` and not raised.
    QCoro::Task<void> keepSession(std::shared_ptr<detail::UserSession> session,
                                  QString failureLine);
    // Store operations run one after another, in the order they were asked for.
    QCoro::Task<void> inStoreOrder(std::function<QCoro::Task<void>()> operation);

    bool isCurrent(const std::shared_ptr<detail::UserSession>& session) const;
    void setCurrent(std::optional<User> user);
    void setStoreProblem(std::optional<QString> problem);

    FirebaseOptions options_;
    std::shared_ptr<SecureStore> store_;
    Clock* clock_;
    IdentityRestClient client_;
    std::optional<User> current_;
    bool isRestored_ = false;
    SharedFuture<void> restored_;
    SharedFuture<void> storeTail_;
    std::vector<std::shared_ptr<StreamController<std::optional<User>>>> listeners_;
    std::optional<QString> storeProblem_;
    std::vector<std::shared_ptr<StreamController<std::optional<QString>>>> problemListeners_;
};

}  // namespace quovex::platform::identity
