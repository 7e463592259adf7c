#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <memory>
#include <optional>

#include "platform/async/clock.h"
#include "platform/identity/firebase_auth.h"
#include "platform/prefs/in_memory_secure_store.h"
#include "tests/support/await_task.h"
#include "tests/support/firebase_auth_emulator.h"

namespace quovex::test {

inline QCoro::Task<void> settledFuture(platform::SharedFuture<void> future) {
    co_await future;
}

// A new e-mail account of the emulator and a Firebase Authentication
// instance over it, nobody signed in yet.
struct EmulatorAccount {
    std::shared_ptr<platform::identity::FirebaseAuth> auth;
    QString email;
    QString password;

    void signIn() const { awaitTask(auth->signInWithEmailAndPassword(email, password)); }
};

// Null when the emulator cannot run.
inline std::optional<EmulatorAccount> emulatorAccount() {
    FirebaseAuthEmulator* emulator = FirebaseAuthEmulator::shared();
    if (!emulator) {
        return std::nullopt;
    }
    static int users = 0;
    EmulatorAccount account{nullptr, QStringLiteral("session%1@example.com").arg(++users),
                            QStringLiteral("correct horse 42")};
    emulator->createUser(account.email, account.password);
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("FIREBASE_AUTH_EMULATOR_HOST"), emulator->host());
    account.auth = platform::identity::FirebaseAuth::create(
        {"test-api-key", FirebaseAuthEmulator::PROJECT_ID},
        std::make_shared<platform::InMemorySecureStore>(), platform::systemClock(), environment);
    awaitTask(settledFuture(account.auth->restored()));
    return account;
}

// A Firebase Authentication instance over the emulator with a new user
// signed in; null when the emulator cannot run.
inline std::shared_ptr<platform::identity::FirebaseAuth> signedInAuth() {
    std::optional<EmulatorAccount> account = emulatorAccount();
    if (!account) {
        return nullptr;
    }
    account->signIn();
    return account->auth;
}

}  // namespace quovex::test
