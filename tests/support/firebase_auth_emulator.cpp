/*
 * Runs a Firebase Authentication emulator as a child process of the firebase CLI, at most once per
 * test executable, and offers blocking HTTP helpers against it. shared() makes a single attempt,
 * keeping either the running emulator or the reason it failed, and registers stopShared as a post
 * routine so the child ends when the application does. start retries launch, which picks fresh
 * loopback ports, writes firebase.json into the scratch directory and polls isReady until the hub
 * and the Authentication emulator provably belong to this process. createUser and deleteAllUsers
 * build on request and throw on any status other than 200.
 */
#include "tests/support/firebase_auth_emulator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QThread>

#include <stdexcept>

#include <sys/prctl.h>
#include <unistd.h>
#include <csignal>

namespace quovex::test {

namespace {

// Upper bound for the readiness poll in launch: 90000 ms, checked every 100 ms, so at most about
// 900 polls.
constexpr int STARTUP_LIMIT_MS = 90000;

// attempted keeps shared() from trying again after a failure, so later callers get null at once
// and read the reason through unavailableReason.
struct SharedState {
    std::unique_ptr<FirebaseAuthEmulator> emulator;
    bool attempted = false;
    QString failure;
};

// Function-local static, built on first use and shared by every caller in the process.
SharedState& state() {
    static SharedState shared;
    return shared;
}

// QUOVEX_SOURCE_DIR is pasted next to a literal, so it must expand to a string literal at compile
// time.
QString firebaseExecutable() {
    return QStringLiteral(QUOVEX_SOURCE_DIR "/tools/firebase/node_modules/.bin/firebase");
}

// The inode of the socket listening on 127.0.0.1:`port`, empty when none.
QByteArray listeningInode(quint16 port) {
    // Linux only: the kernel's table of IPv4 TCP sockets; an unreadable table reads as no
    // listener.
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray local =
        "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    // Each line: slot, local address, remote address, state (0A: listening), ..., inode.
    for (const QByteArray& line : table.readAll().split('\n')) {
        // simplified collapses the leading and repeated spaces so each column lands in its own
        // field; the header line never matches the address.
        const QList<QByteArray> fields = line.simplified().split(' ');
        // More than nine fields guarantees fields[9] exists; a connected socket on the same port
        // has another state and is skipped.
        if (fields.size() > 9 && fields[1] == local && fields[3] == "0A") {
            return fields[9];
        }
    }
    return {};
}

// A port nobody listens on right now.
quint16 freePort() {
    // Port 0 lets the system choose; the probe closes when it leaves scope, so the port is free
    // only at that moment.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    return probe.serverPort();
}

}  // namespace

FirebaseAuthEmulator* FirebaseAuthEmulator::shared() {
    SharedState& shared = state();
    if (!shared.attempted) {
        shared.attempted = true;
        std::unique_ptr<FirebaseAuthEmulator> emulator(new FirebaseAuthEmulator());
        // On failure the emulator object is dropped here and only the failure text stays.
        if (emulator->start(shared.failure)) {
            shared.emulator = std::move(emulator);
            // Registered only on success; stopShared resets the pointer, and the destructor's
            // stopProcess ends the child.
            qAddPostRoutine(&FirebaseAuthEmulator::stopShared);
        }
    }
    return shared.emulator.get();
}

QString FirebaseAuthEmulator::unavailableReason() {
    return state().failure;
}

void FirebaseAuthEmulator::stopShared() {
    state().emulator.reset();
}

bool FirebaseAuthEmulator::start(QString& failure) {
    if (!QFile::exists(firebaseExecutable())) {
        failure = QStringLiteral(
            "the Firebase emulator is not installed (run scripts/setup to install firebase-tools "
            "into tools/firebase)");
        return false;
    }
    if (!dir_.isValid()) {
        failure = QStringLiteral("no scratch directory for the emulator");
        return false;
    }
    // A probed port is free only when probed: another test executable may
    // take it before the emulator listens, and the emulator then exits.
    for (int attempt = 0; attempt < START_ATTEMPTS; ++attempt) {
        if (launch(failure)) {
            return true;
        }
        // Another attempt follows only when a process exists and has stopped, as after losing a
        // port to another executable; with no process yet, or one still running past the deadline,
        // retrying would not help.
        if (!process_ || process_->state() == QProcess::Running) {
            return false;
        }
    }
    return false;
}

bool FirebaseAuthEmulator::launch(QString& failure) {
    // Ends the previous attempt's process before choosing new ports.
    stopProcess();
    authPort_ = freePort();
    hubPort_ = freePort();
    const quint16 loggingPort = freePort();
    // The three probes are independent and each releases its port, so they can return the same
    // number; a clash fails this attempt instead of probing again.
    if (authPort_ == 0 || hubPort_ == 0 || loggingPort == 0 || authPort_ == hubPort_ ||
        hubPort_ == loggingPort || authPort_ == loggingPort) {
        failure = QStringLiteral("no free loopback ports for the emulator");
        return false;
    }
    // Pins every emulator the CLI starts to loopback on the probed ports and turns the UI off.
    const nlohmann::json config = {{"emulators",
                                    {{"auth", {{"host", "127.0.0.1"}, {"port", authPort_}}},
                                     {"hub", {{"host", "127.0.0.1"}, {"port", hubPort_}}},
                                     {"logging", {{"host", "127.0.0.1"}, {"port", loggingPort}}},
                                     {"ui", {{"enabled", false}}}}}};
    QFile configFile(dir_.filePath(QStringLiteral("firebase.json")));
    if (!configFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        failure = QStringLiteral("cannot write the emulator's firebase.json");
        return false;
    }
    configFile.write(QByteArray::fromStdString(config.dump()));
    configFile.close();

    const QString scratch = dir_.filePath(QStringLiteral("tmp"));
    QDir().mkpath(scratch);
    process_ = std::make_unique<QProcess>();
    process_->setWorkingDirectory(dir_.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Keeps the CLI offline and its configuration out of the real home directory.
    environment.insert(QStringLiteral("CI"), QStringLiteral("true"));
    environment.insert(QStringLiteral("HOME"), dir_.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
    // The hub announces itself in a file named after the project in the
    // temporary directory: one of its own keeps parallel test executables
    // from finding each other's emulator.
    environment.insert(QStringLiteral("TMPDIR"), scratch);
    // Dropped so the emulator's own environment carries no pointer to another Authentication
    // emulator.
    environment.remove(QStringLiteral("FIREBASE_AUTH_EMULATOR_HOST"));
    process_->setProcessEnvironment(environment);
    // A test that crashes takes the emulator with it.
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Standard output and errors both go to emulator.log, whose last 2000 bytes become the failure
    // text.
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->setStandardOutputFile(dir_.filePath(QStringLiteral("emulator.log")));
    process_->start(
        firebaseExecutable(),
        {QStringLiteral("emulators:start"), QStringLiteral("--only"), QStringLiteral("auth"),
         QStringLiteral("--project"), QString::fromLatin1(PROJECT_ID)});
    // 10000 ms for the executable to start at all; a failure reports Qt's error string.
    if (!process_->waitForStarted(10000)) {
        failure = QStringLiteral("the emulator did not start: ") + process_->errorString();
        return false;
    }
    // The port opens before the REST routes are served: ready once the
    // emulator says so.
    QDeadlineTimer deadline(STARTUP_LIMIT_MS);
    // Gives up as soon as the CLI exits, as it does after losing its port, rather than waiting out
    // the whole deadline.
    while (!isReady()) {
        if (process_->state() != QProcess::Running || deadline.hasExpired()) {
            QFile log(dir_.filePath(QStringLiteral("emulator.log")));
            log.open(QIODevice::ReadOnly);
            failure = QStringLiteral("the emulator did not come up: ") +
                      QString::fromUtf8(log.readAll().right(2000));
            return false;
        }
        QThread::msleep(100);
    }
    return true;
}

void FirebaseAuthEmulator::stopProcess() {
    // Polite stop first: 15 s after SIGTERM, then a kill and up to 5 s more.
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(15000)) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }
}

FirebaseAuthEmulator::~FirebaseAuthEmulator() {
    stopProcess();
}

bool FirebaseAuthEmulator::isReady() {
    // Whatever answers on the probed ports may be another executable's
    // emulator that took them first: only our process's hub, listing its
    // Authentication emulator on our port, proves the port is ours.
    const auto [hubStatus, hub] = request(hubPort_, "GET", QStringLiteral("/"), {}, 2000);
    // Parsing without exceptions yields a discarded value on bad or empty JSON, which is_object
    // rejects, so a failed request or garbled answer counts as not ready.
    const auto hubInfo = nlohmann::json::parse(hub.toStdString(), nullptr, false);
    if (hubStatus != 200 || !hubInfo.is_object() ||
        hubInfo.value("pid", qint64(-1)) != process_->processId()) {
        return false;
    }
    const auto [listStatus, list] =
        request(hubPort_, "GET", QStringLiteral("/emulators"), {}, 2000);
    const auto running = nlohmann::json::parse(list.toStdString(), nullptr, false);
    // The auth entry must exist and carry the exact port written to firebase.json.
    if (listStatus != 200 || !running.is_object() || !running.contains("auth") ||
        !running["auth"].is_object() || running["auth"].value("port", 0) != authPort_) {
        return false;
    }
    // The CLI counts the Authentication emulator as started before it listens.
    // When another executable's emulator took the port in between, ours fails
    // to listen and the CLI exits a quarter of a second later, while the
    // other one answers here: only a port our own process listens on is ours.
    if (!listensOn(process_->processId(), authPort_)) {
        return false;
    }
    // Last gate: the Authentication emulator's own root must report authEmulator.ready as true.
    const auto [status, answer] = request(authPort_, "GET", QStringLiteral("/"), {}, 2000);
    if (status != 200) {
        return false;
    }
    const auto parsed = nlohmann::json::parse(answer.toStdString(), nullptr, false);
    return parsed.is_object() && parsed.contains("authEmulator") &&
           parsed["authEmulator"].is_object() && parsed["authEmulator"].value("ready", false);
}

QString FirebaseAuthEmulator::host() const {
    return QStringLiteral("127.0.0.1:%1").arg(authPort_);
}

// Each entry of /proc/<pid>/fd is a symlink; a socket reads "socket:[inode]", matched against the
// listening socket's inode from the TCP table.
bool FirebaseAuthEmulator::listensOn(qint64 pid, quint16 port) {
    const QByteArray inode = listeningInode(port);
    if (inode.isEmpty()) {
        return false;
    }
    const QByteArray socket = "socket:[" + inode + "]";
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd :
         fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[64];
        const QByteArray path = QFile::encodeName(fds.filePath(fd));
        // readlink does not terminate the text, so only the returned length is compared.
        const ssize_t length = ::readlink(path.constData(), target, sizeof target);
        if (length > 0 && QByteArray(target, length) == socket) {
            return true;
        }
    }
    return false;
}

std::pair<int, QByteArray> FirebaseAuthEmulator::request(const QByteArray& verb,
                                                         const QString& path,
                                                         const QByteArray& body, int limitMs) {
    return request(authPort_, verb, path, body, limitMs);
}

// Blocks the caller: a local event loop spins until the reply finishes; a refused connection or a
// transfer timeout leaves no HTTP status, so the pair carries 0.
std::pair<int, QByteArray> FirebaseAuthEmulator::request(quint16 port, const QByteArray& verb,
                                                         const QString& path,
                                                         const QByteArray& body, int limitMs) {
    QNetworkAccessManager http;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port) + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(limitMs);
    QNetworkReply* reply = http.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply already finished will not emit finished again, and exec would then never return.
    if (!reply->isFinished()) {
        loop.exec();
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    // The reply is deleted here, before the manager that made it leaves scope.
    delete reply;
    return {status, answer};
}

QString FirebaseAuthEmulator::createUser(const QString& email, const QString& password) {
    return createUser(email, password, QString(), QString());
}

QString FirebaseAuthEmulator::createUser(const QString& email, const QString& password,
                                         const QString& displayName, const QString& photoUrl) {
    nlohmann::json body = {{"email", email.toStdString()},
                           {"password", password.toStdString()},
                           {"returnSecureToken", true}};
    if (!displayName.isEmpty()) {
        body["displayName"] = displayName.toStdString();
    }

    // returnSecureToken asks for the idToken that the photo update below needs.
    const auto [status, answer] = request(
        "POST", QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=test"),
        QByteArray::fromStdString(body.dump()));
    // The message carries the status and the answer's body for the failing test.
    if (status != 200) {
        throw std::runtime_error("accounts:signUp failed (HTTP " + std::to_string(status) +
                                 "): " + answer.toStdString());
    }
    const nlohmann::json created = nlohmann::json::parse(answer.toStdString());
    if (!photoUrl.isEmpty()) {
        // The sign-up of a password account keeps no photo: set it afterwards.
        const nlohmann::json update = {{"idToken", created["idToken"]},
                                       {"photoUrl", photoUrl.toStdString()}};
        const auto [updated, reply] = request(
            "POST", QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:update?key=test"),
            QByteArray::fromStdString(update.dump()));
        if (updated != 200) {
            throw std::runtime_error("accounts:update failed (HTTP " + std::to_string(updated) +
                                     "): " + reply.toStdString());
        }
    }
    // localId is the new account's id, returned even when no photo was set.
    return QString::fromStdString(created["localId"]);
}

void FirebaseAuthEmulator::deleteAllUsers() {
    // PROJECT_ID matches the --project given at launch, so this empties that project's accounts.
    const auto [status, answer] =
        request("DELETE", QStringLiteral("/emulator/v1/projects/%1/accounts").arg(PROJECT_ID));
    if (status != 200) {
        throw std::runtime_error("deleting the emulator's accounts failed: " +
                                 answer.toStdString());
    }
}

}  // namespace quovex::test
