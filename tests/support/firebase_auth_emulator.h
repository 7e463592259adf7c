#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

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

    // "127.0.0.1:<port>", the value of FIREBASE_AUTH_EMULATOR_HOST.
    QString host() const;
    quint16 port() const { return authPort_; }

    // Creates an e-mail account through the REST API; returns its uid.
    QString createUser(const QString& email, const QString& password);
    // Removes every account of the project (their refresh tokens stop working).
    void deleteAllUsers();

  private:
    FirebaseAuthEmulator() = default;
    bool start(QString& failure);
    // A blocking request to the emulator; gives the status and the body.
    std::pair<int, QByteArray> request(const QByteArray& verb, const QString& path,
                                       const QByteArray& body = {});

    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    quint16 authPort_ = 0;
};

}  // namespace quovex::test
