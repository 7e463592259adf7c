/*
 * Keeps secrets in the desktop credential store through QtKeychain jobs. On Unix other than macOS,
 * each operation first checks for a D-Bus store through requireStore. It then creates a job for
 * the service name and runs it through run and await under the timeout. The job's error becomes a
 * SecureStoreUnavailableError or a SecureStoreError with a readable reason. Reading a missing
 * entry gives nothing, and deleting a missing entry succeeds.
 */
#include "platform/prefs/keychain_secure_store.h"

#include <QtGlobal>
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#endif

#include <qt6keychain/keychain.h>

#include "platform/async/shared_future.h"
#include "platform/async/timeout.h"

namespace quovex::platform {

namespace {

// Copies what is needed out of a job, because the job deletes itself when it finishes. text is
// filled only for read jobs.
struct JobOutcome {
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QString text;
};

// Starts `job` and completes when it finishes. The job deletes itself when it
// finishes, also after we stopped waiting for it.
SharedFuture<JobOutcome> run(QKeychain::Job* job) {
    Completer<JobOutcome> done;
    job->setAutoDelete(true);
    // Refuses QtKeychain's plain-text fallback, so a missing backend shows up as an error and
    // never as storage outside the secure store.
    job->setInsecureFallback(false);
    // The job is the context object, so the lambda goes away with the job. The isCompleted guard
    // makes sure the completer is completed at most once.
    QObject::connect(job, &QKeychain::Job::finished, job, [done](QKeychain::Job* finished) mutable {
        JobOutcome outcome{finished->error(), finished->errorString(), {}};
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished)) {
            outcome.text = read->textData();
        }
        if (!done.isCompleted()) {
            done.complete(std::move(outcome));
        }
    });
    // Starts the job only after the connection exists, so an immediate finish is still caught.
    job->start();
    return done.future();
}

QCoro::Task<JobOutcome> await(QKeychain::Job* job, std::chrono::milliseconds timeout,
                              Clock& clock) {
    try {
        // A timeout turns into SecureStoreError. The job keeps running and deletes itself later,
        // and run's guard makes its late result harmless. Example: 10000 ms reads "10 s", and 2500
        // ms reads "2.5 s".
        co_return co_await withTimeout(run(job), timeout, clock);
    } catch (const TimeoutError&) {
        throw SecureStoreError(
            QStringLiteral("The secure credential store did not answer within %1 s")
                .arg(static_cast<double>(timeout.count()) / 1000.0)
                .toStdString());
    }
}

QString describe(const JobOutcome& outcome) {
    QString reason;
    switch (outcome.error) {
        case QKeychain::NoBackendAvailable:
            reason = QStringLiteral("no secure credential store is available");
            break;
        case QKeychain::AccessDenied:
        case QKeychain::AccessDeniedByUser:
            reason = QStringLiteral("access was denied");
            break;
        case QKeychain::CouldNotDeleteEntry:
            reason = QStringLiteral("the entry could not be deleted");
            break;
        case QKeychain::NotImplemented:
            reason = QStringLiteral("not supported on this platform");
            break;
        default:
            reason =
                QStringLiteral("the store reported error %1").arg(static_cast<int>(outcome.error));
            break;
    }
    // Detail that is empty or exactly "Unknown error" adds nothing, so only the reason is given.
    // Example: AccessDenied with the detail "User canceled" gives "User canceled (access was
    // denied)".
    const QString detail = outcome.errorText.trimmed();
    return detail.isEmpty() || detail == QLatin1String("Unknown error")
               ? reason
               : QStringLiteral("%1 (%2)").arg(detail, reason);
}

// Why there is certainly no store to talk to, or nothing when there may be
// one. Every backend of this desktop speaks D-Bus: without a session bus, or
// with no Secret Service or wallet on it, a job would only fail later with a
// message about starting a bus.
std::optional<QString> absence() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return QStringLiteral("there is no D-Bus session bus");
    }
    // Without the bus interface there is no way to tell, so the check assumes that a store may
    // exist.
    QDBusConnectionInterface* names = bus.interface();
    if (!names) {
        return std::nullopt;
    }
    // Services that D-Bus can start on demand count as well as running ones.
    const QStringList activatable = names->activatableServiceNames().value();
    for (const char* service : {"org.freedesktop.secrets", "org.kde.kwalletd6", "org.kde.kwalletd5",
                                "org.kde.kwalletd"}) {
        const QString name = QString::fromLatin1(service);
        // Any one of these names, whether running now or activatable, is enough.
        if (names->isServiceRegistered(name).value() || activatable.contains(name)) {
            return std::nullopt;
        }
    }
    return QStringLiteral("no Secret Service runs on the D-Bus session bus");
#else
    return std::nullopt;
#endif
}

void requireStore() {
    // Runs before any job is created, so a missing store fails at once with its reason instead of
    // waiting for a job.
    if (const std::optional<QString> reason = absence()) {
        throw SecureStoreUnavailableError(
            QStringLiteral("No secure credential store is available: %1")
                .arg(*reason)
                .toStdString());
    }
}

[[noreturn]] void fail(const char* action, const JobOutcome& outcome) {
    // A job that reports no backend also means the store is unavailable, and it gets the subclass
    // that callers can tell apart.
    if (outcome.error == QKeychain::NoBackendAvailable) {
        const QString detail = outcome.errorText.trimmed();
        throw SecureStoreUnavailableError(
            (QStringLiteral("No secure credential store is available") +
             (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail))
                .toStdString());
    }
    throw SecureStoreError(QStringLiteral("Could not %1 the secure credential store: %2")
                               .arg(QString::fromLatin1(action), describe(outcome))
                               .toStdString());
}

}  // namespace

KeychainSecureStore::KeychainSecureStore(QString service, std::chrono::milliseconds timeout,
                                         Clock& clock)
    : service_(std::move(service)), timeout_(timeout), clock_(&clock) {}

QCoro::Task<void> KeychainSecureStore::write(QString name, QString value) {
    requireStore();
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(name);
    job->setTextData(value);
    const JobOutcome outcome = co_await await(job, timeout_, *clock_);
    if (outcome.error != QKeychain::NoError) {
        fail("write to", outcome);
    }
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString name) {
    requireStore();
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(name);
    const JobOutcome outcome = co_await await(job, timeout_, *clock_);
    // A missing entry is the normal empty answer of read, not an error.
    if (outcome.error == QKeychain::EntryNotFound) {
        co_return std::nullopt;
    }
    if (outcome.error != QKeychain::NoError) {
        fail("read from", outcome);
    }
    co_return outcome.text;
}

QCoro::Task<void> KeychainSecureStore::remove(QString name) {
    requireStore();
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(name);
    const JobOutcome outcome = co_await await(job, timeout_, *clock_);
    // Deleting an entry that is not there counts as success, as SecureStore requires.
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound) {
        fail("delete from", outcome);
    }
}

}  // namespace quovex::platform
