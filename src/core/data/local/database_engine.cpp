#include "core/data/local/database_engine.h"

#include "core/data/local/schema_migration.h"

#include <QCoreApplication>
#include <QDir>

#include <chrono>

#include <sqlite3.h>

namespace qv::db {

namespace {
std::mutex tempDirMutex;
bool tempDirSet = false;

// SQLite's process-wide folder for temporary files, set once.
void setSqliteTempDirectory(const QString& dir) {
    std::lock_guard lock(tempDirMutex);
    if (tempDirSet) return;
    QDir().mkpath(dir);
    sqlite3_temp_directory = sqlite3_mprintf("%s", QDir::toNativeSeparators(dir).toUtf8().constData());
    tempDirSet = true;
}
}  // namespace

DatabaseEngine::DatabaseEngine(DatabasePaths paths, const AppDatabase* self)
    : _paths(std::move(paths)), _self(self) {
    _thread = std::thread([this] { workerLoop(); });
}

DatabaseEngine::~DatabaseEngine() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _cv.notify_all();
    if (_thread.joinable()) _thread.join();
    _conn.reset();
}

QString DatabaseEngine::filePath() const {
    if (_paths.documentsDir.isEmpty()) return {};
    return QDir(_paths.documentsDir).filePath(QStringLiteral("quenvira.sqlite"));
}

void DatabaseEngine::close() {
    if (_closed.exchange(true)) return;
    enqueue([this] {
        if (_conn) _conn->close();
        _state = State::Closed;
    });
}

QObject* DatabaseEngine::resumeContext() {
    if (auto* app = QCoreApplication::instance()) return app;
    return this;
}

void DatabaseEngine::enqueue(std::function<void()> fn) {
    {
        std::lock_guard lock(_mutex);
        _queue.push_back(std::move(fn));
        _queued.fetch_add(1, std::memory_order_release);
    }
    _cv.notify_one();
}

void DatabaseEngine::workerLoop() {
    for (;;) {
        std::function<void()> job;
        {
            // A screen's next statement usually follows within a fraction of a millisecond of
            // the last answer; waiting that long awake spares the thread a sleep and a wake-up
            // per statement, which cost more than the statement itself.
            const auto seen = _queued.load(std::memory_order_acquire);
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
            bool empty = true;
            {
                std::lock_guard lock(_mutex);
                empty = _queue.empty() && !_stopping;
            }
            while (empty && _queued.load(std::memory_order_acquire) == seen && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            std::unique_lock lock(_mutex);
            _cv.wait(lock, [this] { return _stopping || !_queue.empty(); });
            if (_queue.empty()) return;  // stopping and drained
            job = std::move(_queue.front());
            _queue.pop_front();
        }
        job();
    }
}

void DatabaseEngine::ensureOpen() {
    if (_state == State::Closed) throw DatabaseClosedException("The database is closed; no statement can run");
    if (_failure) std::rethrow_exception(_failure);
    if (_conn && _conn->isOpen()) return;

    if (_paths.tempDir.isEmpty()) {
        _failure = std::make_exception_ptr(DatabaseUnavailableException("No temporary folder for the database"));
        _state = State::Failed;
        std::rethrow_exception(_failure);
    }
    setSqliteTempDirectory(_paths.tempDir);
    if (_paths.documentsDir.isEmpty()) {
        _failure = std::make_exception_ptr(DatabaseUnavailableException("No documents folder for the database file"));
        _state = State::Failed;
        std::rethrow_exception(_failure);
    }

    auto conn = std::make_unique<SqlConnection>(filePath());
    conn->open();  // a file that cannot be opened is tried again by the next statement
    const int version = conn->userVersion();
    if (version > kSchemaVersion) {
        conn->close();
        _failure = std::make_exception_ptr(DatabaseUnavailableException(
            QStringLiteral("The database file %1 has schema version %2, newer than this program's version %3; "
                           "it was left untouched")
                .arg(filePath())
                .arg(version)
                .arg(kSchemaVersion)
                .toStdString()));
        _state = State::Failed;
        std::rethrow_exception(_failure);
    }
    if (version < kSchemaVersion) {
        // One transaction: an interrupted upgrade leaves the file whole at its old version.
        try {
            conn->execute(QStringLiteral("BEGIN"));
            if (version == 0) createAllTables(*conn);
            else upgradeSchema(*conn, version);
            conn->setUserVersion(kSchemaVersion);
            conn->execute(QStringLiteral("COMMIT"));
        } catch (...) {
            try {
                conn->execute(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
            conn->close();
            _failure = std::current_exception();
            _state = State::Failed;
            throw;
        }
    }
    // Write-ahead logging with a sync at every commit: a committed transaction survives a crash
    // and a power loss as with the rollback journal, for one sync per commit instead of several.
    // Set only on a file this program accepted, so a refused file is left as it was.
    conn->query(QStringLiteral("PRAGMA journal_mode = WAL"));
    conn->execute(QStringLiteral("PRAGMA synchronous = FULL"));
    if (version == kSchemaVersion) {
        // Only speeds reads up: a file that cannot take an index now still works without it.
        try {
            addMissingIndexes(*conn);
        } catch (const SqliteException&) {
        }
    }
    _conn = std::move(conn);
    _state = State::Open;
}

void DatabaseEngine::execute(QSet<QString>& touched, bool transactional, const std::function<void(Tx&)>& body) {
    ensureOpen();
    Tx tx(*_conn, touched, _self);
    if (!transactional) {
        body(tx);
        return;
    }
    _conn->execute(QStringLiteral("BEGIN"));
    try {
        body(tx);
        _conn->execute(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            _conn->execute(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        throw;
    }
}

int DatabaseEngine::addListener(QSet<QString> tables, std::function<void(quint64)> rerun) {
    const int id = _nextListener++;
    _listeners.insert(id, Listener{std::move(tables), std::move(rerun)});
    return id;
}

void DatabaseEngine::removeListener(int id) { _listeners.remove(id); }

void DatabaseEngine::announce(const QSet<QString>& tables, quint64 change) {
    if (tables.isEmpty()) return;
    QList<std::function<void(quint64)>> reruns;
    for (const auto& l : std::as_const(_listeners))
        if (l.tables.intersects(tables)) reruns.push_back(l.rerun);
    for (const auto& r : reruns) r(change);
}

}  // namespace qv::db
