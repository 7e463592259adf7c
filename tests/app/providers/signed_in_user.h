#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <memory>

#include "platform/async/clock.h"
#include "platform/identity/firebase_auth.h"
#include "platform/prefs/in_memory_secure_store.h"
#include "tests/support/await_task.h"
#include "tests/support/firebase_auth_emulator.h"

namespace quovex::test {

inline QCoro::Task<void> settledFuture(platform::SharedFuture<void> future) {
    co_await future;
}

// A Firebase Authentication instance over the emulator with a new user
// signed in; null when the emulator cannot run.
inline std::shared_ptr<platform::identity::FirebaseAuth> signedInAuth() {
    FirebaseAuthEmulator* emulator = FirebaseAuthEmulator::shared();
    if (!emulator) {
        return nullptr;
    }
    static int users = 0;
    const QString email = QStringLiteral("session%1@example.com").arg(++users);
    const QString password = QStringLiteral("correct horse 42");
    emulator->createUser(email, password);
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("FIREBASE_AUTH_EMULATOR_HOST"), emulator->host());
    auto auth = platform::identity::FirebaseAuth::create(
        {"test-api-key", FirebaseAuthEmulator::PROJECT_ID},
        std::make_shared<platform::InMemorySecureStore>(), platform::systemClock(), environment);
    awaitTask(settledFuture(auth->restored()));
    awaitTask(auth->signInWithEmailAndPassword(email, password), std::chrono::seconds(15));
    return auth;
}

}  // namespace quovex::test
