/*
 * Runs one keychain job per operation: the job is prepared, started and awaited, and its error is
 * judged afterwards. A missing entry is a normal result for reading and removing; other errors are
 * logged and thrown as a SecureStoreError.
 */
#include "core/security/keychain_secure_store.h"

#include "core/security/secure_store_error.h"

#include <QCoroSignal>
#include <QDebug>
#include <qt6keychain/keychain.h>

#include <memory>

namespace qv {
namespace {

// The coroutine resumes from the job's own `finished` signal, so deleting the job directly could
// destroy it while it is still emitting. The event loop deletes it later.
struct JobDeleter {
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};

template <class J>
std::unique_ptr<J, JobDeleter> makeJob(const QString& service, const QString& key) {
    std::unique_ptr<J, JobDeleter> job(new J(service));
    // With auto-delete on, the job would delete itself after finishing, while the caller still
    // reads its error and text and the pointer still owns it.
    job->setAutoDelete(false);
    // Secrets stay out of plain files even when the platform store is missing.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

QCoro::Task<void> runJob(QKeychain::Job* job) {
    // The signal is connected before the job starts, so an early finish cannot be missed.
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await finished;
}

// The text names the key, the error code and the platform's message, but not the value being
// stored.
[[noreturn]] void fail(const char* what, const QKeychain::Job& job) {
    std::string detail = std::string("secure store ") + what + " of \"" + job.key().toStdString() + "\" failed (" +
                         std::to_string(job.error()) + "): " + job.errorString().toStdString();
    qWarning().noquote() << QString::fromStdString(detail);
    throw SecureStoreError(std::move(detail));
}

}  // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : _service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(_service, key);
    co_await runJob(job.get());
    if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
    if (job->error() != QKeychain::NoError) fail("read", *job);
    co_return std::optional<QString>(job->textData());
}

QCoro::Task<void> KeychainSecureStore::write(QString key, QString value) {
    auto job = makeJob<QKeychain::WritePasswordJob>(_service, key);
    job->setTextData(value);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError) fail("write", *job);
}

QCoro::Task<void> KeychainSecureStore::remove(QString key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(_service, key);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) fail("remove", *job);
}

}  // namespace qv
