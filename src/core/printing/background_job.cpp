/*
 * Starts a fresh QThread for a blocking function and suspends the awaiting coroutine until that
 * thread's end arrives through the caller's event loop, which must therefore be running.
 */
#include "core/printing/background_job.h"

#include <QCoroSignal>
#include <QThread>

#include <exception>
#include <memory>

namespace qv {

QCoro::Task<void> BackgroundJob::run(std::function<void()> work) {
    // Shared by worker and coroutine without a lock: written before the thread finishes, read only
    // afterwards.
    auto error = std::make_shared<std::exception_ptr>();
    // The coroutine resumes from this object's own signal, so deletion waits for the event loop.
    std::unique_ptr<BackgroundJob, void (*)(BackgroundJob*)> job(new BackgroundJob, [](BackgroundJob* j) {
        j->deleteLater();
    });
    QThread* thread = QThread::create([work = std::move(work), error] {
        try {
            work();
        } catch (...) {
            *error = std::current_exception();
        }
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Delivered on the caller's thread once the event loop runs, so it cannot be missed.
    QObject::connect(thread, &QThread::finished, job.get(), &BackgroundJob::finished, Qt::QueuedConnection);
    thread->start();
    co_await qCoro(job.get(), &BackgroundJob::finished);
    if (*error) std::rethrow_exception(*error);
}

}  // namespace qv
