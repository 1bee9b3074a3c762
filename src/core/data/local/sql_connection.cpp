/*
 * Runs SQL on one SQLite connection and copies the results into Qt values. execute and query
 * follow the same path: prepare finds or compiles the statement, bindAll fills its parameters, the
 * step loop runs it, and ResetGuard rewinds it for the next use. Compiled statements are cached by
 * their SQL text until the cache fills up or the connection closes. Errors from preparing and
 * stepping leave as SqliteException through fail. open() has to come before any statement.
 */
#include "core/data/local/sql_connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace qv::db {

SqlConnection::SqlConnection(QString path) : _path(std::move(path)) {}

SqlConnection::~SqlConnection() { close(); }

// A second call on an open connection does nothing.
void SqlConnection::open() {
    if (_db) return;
    // SQLite creates a missing file but not its missing folders.
    QDir().mkpath(QFileInfo(_path).absolutePath());
    // A new file is created readable by the user alone before SQLite opens it: SQLite would
    // create it for everyone to read, and gives its log files the mode of the file.
    if (!QFileInfo::exists(_path)) {
        // NewOnly refuses a file that has appeared since the check, so existing data is not
        // truncated. The empty file is closed at the end of this block, and SQLite treats an empty
        // file as a new database.
        QFile created(_path);
        created.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner);
    }
    sqlite3* db = nullptr;
    // NOMUTEX turns off SQLite's own locking of the connection, so two threads must not use it at
    // the same time.
    const int rc = sqlite3_open_v2(_path.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still gives a handle, which holds the message and has to be
        // closed. The text is copied first, because closing frees it. Without a handle only the
        // code can be explained.
        const std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw SqliteException(rc, "Cannot open database " + _path.toStdString() + ": " + msg);
    }
    _db = db;
}

// Statements are finalized before the connection, which SQLite would otherwise keep alive until
// the last of them is gone. Calling this again is harmless, as both the cache and the handle are
// cleared.
void SqlConnection::close() {
    for (auto* s : std::as_const(_cache)) sqlite3_finalize(s);
    _cache.clear();
    if (_db) {
        sqlite3_close_v2(_db);
        _db = nullptr;
    }
}

// sqlite3_errmsg describes the latest call on the connection, so this has to run before another
// one, including the reset in ResetGuard.
void SqlConnection::fail(int code, const QString& sql) const {
    std::string msg = _db ? sqlite3_errmsg(_db) : sqlite3_errstr(code);
    throw SqliteException(code, "SqliteException(" + std::to_string(code) + "): " + msg + ", while executing: " +
                                    sql.toStdString());
}

// The cache owns the returned statement; callers reset it but must not finalize it. Since the key
// is the text, SQL with values written into it would compile a new statement for each value.
sqlite3_stmt* SqlConnection::prepare(const QString& sql) {
    if (!_db) throw SqliteException(SQLITE_MISUSE, "The database is not open");
    if (auto it = _cache.constFind(sql); it != _cache.constEnd()) {
        // SQLite refuses to bind to a statement that is still running, and a reset alone keeps the
        // old values, hence both calls.
        sqlite3_reset(*it);
        sqlite3_clear_bindings(*it);
        return *it;
    }
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(_db, text.constData(), int(text.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) fail(rc, sql);
    // The whole cache is dropped once it holds 201 entries, and the new statement becomes its
    // first. Any pointer returned earlier is then dead, so a statement must not be kept across
    // another prepare.
    if (_cache.size() > 200) {
        for (auto* s : std::as_const(_cache)) sqlite3_finalize(s);
        _cache.clear();
    }
    _cache.insert(sql, stmt);
    return stmt;
}

namespace {
void bindAll(sqlite3_stmt* stmt, const QList<SqlValue>& args) {
    // SQLite numbers parameters from 1.
    int i = 1;
    for (const auto& v : args) {
        if (auto n = std::get_if<qint64>(&v)) sqlite3_bind_int64(stmt, i, *n);
        else if (auto d = std::get_if<double>(&v)) sqlite3_bind_double(stmt, i, *d);
        else if (auto s = std::get_if<QString>(&v)) {
            // The UTF-8 copy lives only in this branch, so SQLITE_TRANSIENT tells SQLite to take
            // its own copy.
            const QByteArray u = s->toUtf8();
            sqlite3_bind_text(stmt, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        } else if (auto b = std::get_if<QByteArray>(&v))
            sqlite3_bind_blob(stmt, i, b->constData(), int(b->size()), SQLITE_TRANSIENT);
        else sqlite3_bind_null(stmt, i);
        ++i;
    }
}

// Goes by the type of the stored value, not the declared type of the column, so one column can
// give different types in different rows. Text and blobs are copied, because SQLite's pointers end
// with the next step.
SqlValue columnValue(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER: return qint64(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT: return sqlite3_column_double(stmt, i);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                 sqlite3_column_bytes(stmt, i));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)), sqlite3_column_bytes(stmt, i));
    default: return {};
    }
}

// Resets the statement whatever happens, so a cached statement never holds a read lock.
struct ResetGuard {
    sqlite3_stmt* s;
    ~ResetGuard() { sqlite3_reset(s); }
};
}  // namespace

qint64 SqlConnection::execute(const QString& sql, const QList<SqlValue>& args) {
    sqlite3_stmt* stmt = prepare(sql);
    ResetGuard guard{stmt};
    bindAll(stmt, args);
    int rc;
    // Rows are stepped over and discarded, so a statement that returns some still runs to its end.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) fail(rc, sql);
    // Counts the rows of the latest INSERT, UPDATE or DELETE; after a statement such as CREATE
    // TABLE it still shows the earlier count.
    return sqlite3_changes64(_db);
}

QList<ResultRow> SqlConnection::query(const QString& sql, const QList<SqlValue>& args) {
    sqlite3_stmt* stmt = prepare(sql);
    ResetGuard guard{stmt};
    bindAll(stmt, args);
    const int n = sqlite3_column_count(stmt);
    // One map from names to positions is shared by all rows of the result.
    auto index = std::make_shared<QHash<QString, int>>();
    for (int i = 0; i < n; ++i) {
        const QString name = QString::fromUtf8(sqlite3_column_name(stmt, i));
        // The first column of a name wins: for id, name, id the map holds id at 0 and name at 1,
        // and the third is reachable only by position.
        if (!index->contains(name)) index->insert(name, i);
    }
    QList<ResultRow> rows;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        QList<SqlValue> values;
        values.reserve(n);
        for (int i = 0; i < n; ++i) values.push_back(columnValue(stmt, i));
        rows.push_back(ResultRow(index, std::move(values)));
    }
    // A failure partway throws, so the rows read so far are not returned.
    if (rc != SQLITE_DONE) fail(rc, sql);
    return rows;
}

qint64 SqlConnection::lastInsertRowId() const { return sqlite3_last_insert_rowid(_db); }

// SQLite keeps this number in the file's header and starts it at 0, so a file that was never given
// a version reads as 0.
int SqlConnection::userVersion() {
    auto rows = query(QStringLiteral("PRAGMA user_version"));
    return rows.isEmpty() ? 0 : int(rows.first().values().value(0).index() == 1 ? std::get<qint64>(rows.first().values()[0]) : 0);
}

void SqlConnection::setUserVersion(int version) {
    // PRAGMA takes no bound parameters; the version is our own integer.
    execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

}  // namespace qv::db
