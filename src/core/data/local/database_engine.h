#pragma once

#include "core/async/own_error.h"
#include "core/async/stream.h"
#include "core/data/local/tx.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <coroutine>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace qv::db {

struct DatabasePaths {
    QString documentsDir;  // the file is documentsDir/quenvira.sqlite
    QString tempDir;       // where SQLite keeps its temporary files

    // documentsDir/quenvira.sqlite; empty without a documents folder.
    QString filePath() const;
};

// A statement after close(), or a file this program cannot use.
class DatabaseClosedException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class DatabaseUnavailableException : public OwnError {
public:
    using OwnError::OwnError;
};

// One worker thread owning the one connection; runs jobs one after another and hands results and
// change announcements back to the UI thread.
class DatabaseEngine : public QObject {
    Q_OBJECT
public:
    DatabaseEngine(DatabasePaths paths, const AppDatabase* self);
    ~DatabaseEngine() override;

    QString filePath() const;
    bool isClosed() const { return _closed.load(); }
    void close();

    // The connection's state as seen by the last job (for tests and diagnostics).
    enum class State { NotOpened, Open, Failed, Closed };
    State state() const { return _state.load(); }

    template <class R>
    QCoro::Task<R> run(std::function<R(Tx&)> job, bool transactional = false);

    template <class R>
    Stream<R> watchJob(std::function<R(Tx&)> job, QSet<QString> tables);

    // Tells every watcher of these tables to re-run; used after a job ends. `change` numbers the
    // job that made the change: a watcher whose last run started after it already reflects it.
    void announce(const QSet<QString>& tables, quint64 change);

private:
    template <class R>
    struct JobState {
        std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
        std::exception_ptr error;
        std::coroutine_handle<> handle;
    };

    template <class R>
    struct JobAwaiter {
        DatabaseEngine* engine;
        std::function<R(Tx&)> job;
        bool transactional;
        std::shared_ptr<JobState<R>> st = std::make_shared<JobState<R>>();
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) {
            st->handle = h;
            engine->post(job, st, transactional);
        }
        R await_resume() {
            if (st->error) std::rethrow_exception(st->error);
            if constexpr (!std::is_void_v<R>) return std::move(*st->value);
        }
    };

    template <class R>
    void post(std::function<R(Tx&)> job, std::shared_ptr<JobState<R>> st, bool transactional) {
        enqueue([this, job = std::move(job), st, transactional] {
            QSet<QString> touched;
            try {
                if constexpr (std::is_void_v<R>) {
                    execute(touched, transactional, [&](Tx& tx) { job(tx); });
                    st->value = true;
                } else {
                    execute(touched, transactional, [&](Tx& tx) { st->value = job(tx); });
                }
            } catch (...) {
                st->error = std::current_exception();
            }
            const quint64 change = ++_jobsDone;
            // Handed over through the application, not the engine: an engine destroyed before the
            // hand-over arrives still resumes its awaiter, with the closed error, since whoever
            // asked may have gone with it and must not be handed data as if nothing happened.
            QMetaObject::invokeMethod(
                resumeContext(),
                [self = QPointer<DatabaseEngine>(this), st, touched, change] {
                    if (self) {
                        self->announce(touched, change);
                    } else {
                        st->value.reset();
                        st->error = std::make_exception_ptr(
                            DatabaseClosedException("The database closed before the statement's answer arrived"));
                    }
                    st->handle.resume();
                },
                Qt::QueuedConnection);
        });
    }

    // Where results are handed back on the UI thread: the application, which outlives the engine.
    QObject* resumeContext();
    void enqueue(std::function<void()> fn);
    void workerLoop();
    // Opens the file if needed and runs `body` on the worker, inside BEGIN/COMMIT when asked.
    void execute(QSet<QString>& touched, bool transactional, const std::function<void(Tx&)>& body);
    void ensureOpen();
    int addListener(QSet<QString> tables, std::function<void(quint64)> rerun);
    void removeListener(int id);

    DatabasePaths _paths;
    const AppDatabase* _self;
    std::unique_ptr<SqlConnection> _conn;  // worker only
    std::exception_ptr _failure;           // worker only: an open that failed for good
    std::atomic<State> _state{State::NotOpened};
    std::atomic<bool> _closed{false};

    std::mutex _mutex;
    std::condition_variable _cv;
    std::deque<std::function<void()>> _queue;
    std::atomic<quint64> _queued{0};  // jobs ever queued; read without the lock while spinning
    quint64 _jobsDone = 0;             // worker only: statement jobs finished, numbering their changes
    bool _stopping = false;
    std::thread _thread;

    struct Listener {
        QSet<QString> tables;
        std::function<void(quint64)> rerun;
    };
    QHash<int, Listener> _listeners;  // UI thread only
    int _nextListener = 1;
};

template <class R>
QCoro::Task<R> DatabaseEngine::run(std::function<R(Tx&)> job, bool transactional) {
    // A named awaiter: GCC 12 destroys temporaries inside co_await expressions twice.
    JobAwaiter<R> awaiter{this, std::move(job), transactional};
    if constexpr (std::is_void_v<R>) {
        co_await awaiter;
    } else {
        co_return co_await awaiter;
    }
}

template <class R>
Stream<R> DatabaseEngine::watchJob(std::function<R(Tx&)> job, QSet<QString> tables) {
    QPointer<DatabaseEngine> self(this);
    return Stream<R>([self, job, tables](Sink<R> sink) -> Subscription {
        if (!self) return Subscription();
        auto alive = std::make_shared<bool>(true);
        // Set while a re-run waits in the queue: a burst of writes queues one re-run, not one
        // per write. It is cleared as the re-run starts, so a write that lands after that start
        // queues another and the watcher still sees it.
        auto waiting = std::make_shared<std::atomic<bool>>(false);
        // The number of changes finished when the last run started: that run reflects them all,
        // and its result reaches the UI thread after their announcements, so they need no run.
        auto covered = std::make_shared<std::atomic<quint64>>(0);
        auto rerun = [self, job, sink, alive, waiting, covered](quint64 change) {
            if (!self || !*alive) return;
            if (change <= covered->load()) return;
            if (waiting->exchange(true)) return;
            self->enqueue([self, job, sink, alive, waiting, covered, engine = self.data()] {
                waiting->store(false);
                covered->store(engine->_jobsDone);
                QSet<QString> touched;
                auto result = std::make_shared<std::optional<R>>();
                std::exception_ptr error;
                try {
                    engine->execute(touched, false, [&](Tx& tx) { *result = job(tx); });
                } catch (...) {
                    error = std::current_exception();
                }
                QMetaObject::invokeMethod(
                    engine,
                    [sink, alive, result, error] {
                        if (!*alive) return;
                        if (error) sink.error(error);
                        else sink.data(**result);
                    },
                    Qt::QueuedConnection);
            });
        };
        const int id = self->addListener(tables, rerun);
        rerun(std::numeric_limits<quint64>::max());
        return Subscription([self, id, alive] {
            *alive = false;
            if (self) self->removeListener(id);
        });
    });
}

}  // namespace qv::db
