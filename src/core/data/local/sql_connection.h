#pragma once

#include "core/data/local/sql_value.h"
#include "core/data/local/table_base.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace qv::db {

// An error reported by SQLite, with its result code.
class SqliteException : public std::runtime_error {
public:
    SqliteException(int code, const std::string& message) : std::runtime_error(message), _code(code) {}
    int code() const { return _code; }

private:
    int _code;
};

// The one connection to the file. Lives on the database worker thread; nothing else touches it.
class SqlConnection {
public:
    explicit SqlConnection(QString path);
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    void open();  // throws SqliteException
    bool isOpen() const { return _db != nullptr; }
    void close();
    const QString& path() const { return _path; }

    // Runs one statement with bound values; gives the number of rows it changed.
    qint64 execute(const QString& sql, const QList<SqlValue>& args = {});
    // Runs a query; rows carry values by result column name.
    QList<ResultRow> query(const QString& sql, const QList<SqlValue>& args = {});
    qint64 lastInsertRowId() const;
    int userVersion();
    void setUserVersion(int version);

private:
    sqlite3_stmt* prepare(const QString& sql);
    [[noreturn]] void fail(int code, const QString& sql) const;

    QString _path;
    sqlite3* _db = nullptr;
    QHash<QString, sqlite3_stmt*> _cache;
};

}  // namespace qv::db
