// The emulator helper's proof that the port it talks to is its own
// emulator's, not another test executable's that took the port first.
#include <QCoreApplication>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "tests/support/firebase_auth_emulator.h"

using quovex::test::FirebaseAuthEmulator;

class FirebaseAuthEmulatorTest : public QObject {
    Q_OBJECT
  private slots:
    void aPortIsOnlyTheListeningProcesss() {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const quint16 port = server.serverPort();
        const qint64 self = QCoreApplication::applicationPid();
        QVERIFY(FirebaseAuthEmulator::listensOn(self, port));

        // Another process does not own it, however alive.
        QProcess other;
        other.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(other.waitForStarted());
        QVERIFY(!FirebaseAuthEmulator::listensOn(other.processId(), port));
        other.kill();
        other.waitForFinished();

        // A connection to the port is not a listener on it.
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(client.waitForConnected());
        server.close();
        QVERIFY(!FirebaseAuthEmulator::listensOn(self, port));
    }
};

QTEST_GUILESS_MAIN(FirebaseAuthEmulatorTest)
#include "test_firebase_auth_emulator.moc"
