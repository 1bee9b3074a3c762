#include "core/data/local/database_engine.h"

#include "core/data/local/schema_migration.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <optional>

#include <sqlite3.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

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

// What the person is told; the file's path and the details go to the log.
constexpr const char* unreadableFileMessage =
    "El archivo de datos de este terminal no se pudo leer y se dejó como estaba.";
constexpr const char* newerFileMessage =
    "El archivo de datos de este terminal es de una versión más nueva del programa y se dejó como estaba.";

constexpr const char* readOnlyFileMessage =
    "El archivo de datos de este terminal está protegido contra escritura y se dejó como estaba.";

const QStringList& companionSuffixes() {
    static const QStringList suffixes{QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};
    return suffixes;
}

// The file or one of its logs that this program may not write: marked read-only (by an
// administrator, a restored copy) or not writable by this user. Even a user allowed to write
// anyway (an administrator) leaves a file marked read-only as it is. An existing file in a folder
// this user may not write is read-only too: its logs, which every write needs, cannot be made.
std::optional<QString> readOnlyPart(const QString& path) {
    for (const QString& suffix : companionSuffixes()) {
        const QFileInfo info(path + suffix);
        if (!info.exists()) continue;
        if (!(info.permissions() & QFile::WriteOwner) || !info.isWritable()) return info.filePath();
    }
    const QFileInfo file(path);
    if (file.exists() && !QFileInfo(file.absolutePath()).isWritable()) return file.absolutePath();
    return std::nullopt;
}

// Customer names, RTN and phone numbers: the file and its logs are the user's alone. Only the
// group's and others' rights are taken away, never a right given; SQLite gives the log files the
// mode of the database file. Windows keeps this in the folder's access list instead.
void keepPrivate(const QString& path) {
#ifdef Q_OS_UNIX
    for (const QString& suffix : companionSuffixes()) {
        const QByteArray name = QFile::encodeName(path + suffix);
        struct stat st {};
        if (::stat(name.constData(), &st) != 0) continue;
        if (st.st_mode & (S_IRWXG | S_IRWXO)) ::chmod(name.constData(), st.st_mode & 07700);
    }
#else
    Q_UNUSED(path);
#endif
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

QString DatabasePaths::filePath() const {
    if (documentsDir.isEmpty()) return {};
    return QDir(documentsDir).filePath(QStringLiteral("quenvira.sqlite"));
}

QString DatabaseEngine::filePath() const { return _paths.filePath(); }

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
        _failure = std::make_exception_ptr(DatabaseUnavailableException("No se encontró la carpeta temporal donde este terminal trabaja sus datos."));
        _state = State::Failed;
        std::rethrow_exception(_failure);
    }
    setSqliteTempDirectory(_paths.tempDir);
    if (_paths.documentsDir.isEmpty()) {
        _failure = std::make_exception_ptr(DatabaseUnavailableException("No se encontró la carpeta de documentos donde este terminal guarda sus datos."));
        _state = State::Failed;
        std::rethrow_exception(_failure);
    }

    // Not opened at all: SQLite would open it read-only without a word, or, for a user allowed
    // to write anyway, write into a file somebody meant to keep as it is.
    if (const auto part = readOnlyPart(filePath())) {
        // Tried again by the next statement, as a file that cannot be opened.
        qWarning().noquote() << "Database file" << *part << "is read-only; left as it was";
        throw DatabaseUnavailableException(readOnlyFileMessage);
    }
    auto conn = std::make_unique<SqlConnection>(filePath());
    conn->open();  // a file that cannot be opened is tried again by the next statement
    int version = 0;
    qint64 objects = 0;
    try {
        version = conn->userVersion();
        // Reading the list of tables parses the whole schema: a file whose schema is broken is
        // refused here, before anything of it is changed.
        const auto rows = conn->query(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        if (!rows.isEmpty() && std::holds_alternative<qint64>(rows.first().values().value(0)))
            objects = std::get<qint64>(rows.first().values()[0]);
    } catch (const SqliteException& e) {
        conn->close();
        const int code = e.code() & 0xff;
        if (code != SQLITE_NOTADB && code != SQLITE_CORRUPT) throw;
        // Tried again by the next statement, as a file that cannot be opened.
        qWarning().noquote() << "Database file" << filePath() << "refused:" << e.what();
        throw DatabaseUnavailableException(unreadableFileMessage);
    }
    const auto refuse = [&](const char* message, const QString& why) {
        conn->close();
        qWarning().noquote() << "Database file" << filePath() << "refused and left untouched:" << why;
        _failure = std::make_exception_ptr(DatabaseUnavailableException(message));
        _state = State::Failed;
        std::rethrow_exception(_failure);
    };
    if (version > kSchemaVersion) {
        refuse(newerFileMessage, QStringLiteral("schema version %1, newer than this program's %2").arg(version).arg(kSchemaVersion));
    }
    // A file without a version that already holds tables belongs to another program.
    if (version == 0 && objects > 0) {
        refuse(unreadableFileMessage, QStringLiteral("no schema version but %1 schema objects").arg(objects));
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
    keepPrivate(filePath());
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
