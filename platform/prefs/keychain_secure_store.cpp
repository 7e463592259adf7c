#include "platform/prefs/keychain_secure_store.h"

#include <qt6keychain/keychain.h>

#include "platform/async/shared_future.h"
#include "platform/async/timeout.h"

namespace quovex::platform {

namespace {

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
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [done](QKeychain::Job* finished) mutable {
        JobOutcome outcome{finished->error(), finished->errorString(), {}};
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished)) {
            outcome.text = read->textData();
        }
        if (!done.isCompleted()) {
            done.complete(std::move(outcome));
        }
    });
    job->start();
    return done.future();
}

QCoro::Task<JobOutcome> await(QKeychain::Job* job, std::chrono::milliseconds timeout,
                              Clock& clock) {
    try {
        co_return co_await withTimeout(run(job), timeout, clock);
    } catch (const TimeoutError&) {
        throw SecureStoreError(
            QStringLiteral("The secure credential store did not answer within %1 s")
                .arg(static_cast<double>(timeout.count()) / 1000.0)
                .toStdString());
    }
}

[[noreturn]] void fail(const char* action, const JobOutcome& outcome) {
    throw SecureStoreError(QStringLiteral("Could not %1 the secure credential store: %2")
                               .arg(QString::fromLatin1(action), outcome.errorText)
                               .toStdString());
}

}  // namespace

KeychainSecureStore::KeychainSecureStore(QString service, std::chrono::milliseconds timeout,
                                         Clock& clock)
    : service_(std::move(service)), timeout_(timeout), clock_(&clock) {}

QCoro::Task<void> KeychainSecureStore::write(QString name, QString value) {
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(name);
    job->setTextData(value);
    const JobOutcome outcome = co_await await(job, timeout_, *clock_);
    if (outcome.error != QKeychain::NoError) {
        fail("write to", outcome);
    }
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString name) {
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(name);
    const JobOutcome outcome = co_await await(job, timeout_, *clock_);
    if (outcome.error == QKeychain::EntryNotFound) {
        co_return std::nullopt;
    }
    if (outcome.error != QKeychain::NoError) {
        fail("read from", outcome);
    }
    co_return outcome.text;
}

QCoro::Task<void> KeychainSecureStore::remove(QString name) {
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(name);
    const JobOutcome outcome = co_await await(job, timeout_, *clock_);
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound) {
        fail("delete from", outcome);
    }
}

}  // namespace quovex::platform
