#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

namespace quovex::test {

// The Firebase Authentication emulator of the pinned firebase-tools
// (tools/firebase, installed by scripts/setup), started on free loopback ports
// in a scratch directory. One per test executable: shared() starts it on first
// use and it stops when the application ends.
class FirebaseAuthEmulator {
  public:
    static constexpr const char* PROJECT_ID = "demo-quovex";

    // The running emulator, or null when it cannot run (see unavailableReason).
    static FirebaseAuthEmulator* shared();
    static QString unavailableReason();
    // Stops the shared emulator now (also done at exit).
    static void stopShared();

    ~FirebaseAuthEmulator();

    // Whether the process `pid` holds the socket that listens on 127.0.0.1:`port`.
    static bool listensOn(qint64 pid, quint16 port);

    // "127.0.0.1:<port>", the value of FIREBASE_AUTH_EMULATOR_HOST.
    QString host() const;
    quint16 port() const { return authPort_; }

    // Creates an e-mail account through the REST API; returns its uid. Both
    // throw std::runtime_error when the emulator refuses: call them inside
    // QVERIFY_THROWS_NO_EXCEPTION, so that the test fails instead of the
    // test executable aborting.
    QString createUser(const QString& email, const QString& password);
    // The same with a display name and a photo address on the profile.
    QString createUser(const QString& email, const QString& password, const QString& displayName,
                       const QString& photoUrl);
    // Removes every account of the project (their refresh tokens stop working).
    void deleteAllUsers();

  private:
    FirebaseAuthEmulator() = default;
    bool start(QString& failure);
    // One start on newly probed ports.
    bool launch(QString& failure);
    void stopProcess();
    // The emulator answers that it is ready.
    bool isReady();
    // A blocking request to the emulator; gives the status (0 for none) and the body.
    std::pair<int, QByteArray> request(const QByteArray& verb, const QString& path,
                                       const QByteArray& body = {}, int limitMs = REQUEST_LIMIT_MS);
    std::pair<int, QByteArray> request(quint16 port, const QByteArray& verb, const QString& path,
                                       const QByteArray& body, int limitMs);
    // A loaded machine can hold a request up for many seconds: an answer,
    // not a guess at how long it takes, ends the wait.
    static constexpr int REQUEST_LIMIT_MS = 60000;
    static constexpr int START_ATTEMPTS = 3;

    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    quint16 authPort_ = 0;
    quint16 hubPort_ = 0;
};

}  // namespace quovex::test

// Sets `target` to the shared emulator, or skips the test function it is
// written in when the emulator cannot run. QSKIP leaves only the function it
// is expanded in, so a helper calling it would run on with a null emulator.
#define QUOVEX_REQUIRE_FIREBASE_EMULATOR(target)                                          \
    do {                                                                                  \
        (target) = ::quovex::test::FirebaseAuthEmulator::shared();                        \
        if (!(target)) {                                                                  \
            QSKIP(qPrintable(::quovex::test::FirebaseAuthEmulator::unavailableReason())); \
        }                                                                                 \
    } while (false)
