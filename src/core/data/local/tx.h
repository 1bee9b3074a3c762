#pragma once

#include "core/data/local/query.h"
#include "core/data/local/sql_connection.h"

#include <QSet>

#include <optional>
#include <stdexcept>

namespace qv::db {

class AppDatabase;

// The statements of one job on the database worker. Inside a transaction every statement made
// through it joins the transaction. Runs only on the worker thread.
class Tx {
public:
    Tx(SqlConnection& c, QSet<QString>& touched, const AppDatabase* db) : _c(c), _touched(touched), _db(db) {}
    Tx(const Tx&) = delete;
    Tx& operator=(const Tx&) = delete;

    const AppDatabase& db() const { return *_db; }

    template <class D>
    QList<typename D::Record> get(const Select<D>& q) {
        QList<SqlValue> args;
        const QString sql = q.sql(args);
        return getRecords<D>(sql, args);
    }
    // Records of table D from a statement already built (a watched read builds its text once).
    template <class D>
    QList<typename D::Record> getRecords(const QString& sql, const QList<SqlValue>& args) {
        QList<typename D::Record> out;
        const auto rows = _c.query(sql, args);
        if (rows.isEmpty()) return out;
        out.reserve(rows.size());
        const std::vector<int> at = columnPositions<D>(rows.first());
        for (const auto& r : rows) out.push_back(mapRowAt<D>(r, at));
        return out;
    }
    template <class D>
    typename D::Record getSingle(const Select<D>& q) {
        auto rows = get(q);
        if (rows.size() != 1)
            throw std::runtime_error("Expected exactly one row from " + D::tableSpec().name.toStdString() + ", got " +
                                     std::to_string(rows.size()));
        return rows.first();
    }
    template <class D>
    std::optional<typename D::Record> getSingleOrNull(const Select<D>& q) {
        auto rows = get(q);
        if (rows.size() > 1)
            throw std::runtime_error("Expected at most one row from " + D::tableSpec().name.toStdString() + ", got " +
                                     std::to_string(rows.size()));
        if (rows.isEmpty()) return std::nullopt;
        return rows.first();
    }
    QList<JoinedRow> getJoined(const JoinedSelect& q);
    QList<ColumnsRow> getColumns(const SelectOnly& q);
    qint64 count(const TableBase& t, const std::optional<Expr>& where = std::nullopt);
    // The count of a statement built by countSql.
    qint64 count(const WriteStatement& counting);

    template <class D>
    qint64 insert(const D& t, const typename D::Companion& c, InsertMode mode = InsertMode::Plain) {
        ensureValid<D>(c, true);
        const qint64 changed = execute(t, c, WriteKind(int(mode)), [&] { return insertSql(t.info(), columnMap<D>(c), mode); });
        _touched.insert(t.actualTableName());
        if (mode == InsertMode::OrIgnore && changed == 0) return 0;
        return _c.lastInsertRowId();
    }
    template <class D>
    qint64 insertOnConflictUpdate(const D& t, const typename D::Companion& c) {
        ensureValid<D>(c, true);
        execute(t, c, WriteKind::Upsert, [&] { return upsertSql(t.info(), columnMap<D>(c)); });
        _touched.insert(t.actualTableName());
        return _c.lastInsertRowId();
    }
    template <class D>
    qint64 update(const D& t, const std::optional<Expr>& where, const typename D::Companion& c) {
        ensureValid<D>(c, false);
        const ColumnMap m = columnMap<D>(c);
        if (m.isEmpty()) return 0;
        auto w = updateSql(tableRef(t), m, where);
        const qint64 n = _c.execute(w.sql, w.args);
        if (n > 0) _touched.insert(t.actualTableName());
        return n;
    }
    qint64 deleteWhere(const TableBase& t, const std::optional<Expr>& where = std::nullopt);

    // Runs the caller's SQL with bound arguments; announces nothing.
    qint64 customStatement(const QString& sql, const QList<SqlValue>& args = {});
    QList<ResultRow> customSelect(const QString& sql, const QList<SqlValue>& args = {});

    // A nested transaction (savepoint): commits with the outer one, rolls back alone on error.
    template <class F>
    auto transaction(F&& body) -> decltype(body(*this)) {
        const QString name = QStringLiteral("s%1").arg(++_depth);
        _c.execute(QStringLiteral("SAVEPOINT ") + name);
        try {
            if constexpr (std::is_void_v<decltype(body(*this))>) {
                body(*this);
                _c.execute(QStringLiteral("RELEASE ") + name);
                --_depth;
            } else {
                auto r = body(*this);
                _c.execute(QStringLiteral("RELEASE ") + name);
                --_depth;
                return r;
            }
        } catch (...) {
            try {
                _c.execute(QStringLiteral("ROLLBACK TO ") + name);
                _c.execute(QStringLiteral("RELEASE ") + name);
            } catch (...) {
            }
            --_depth;
            throw;
        }
    }

    SqlConnection& connection() { return _c; }
    void announce(const QString& table) { _touched.insert(table); }

private:
    // The first three follow InsertMode.
    enum class WriteKind { Insert, InsertOrIgnore, InsertOrReplace, Upsert };

    // Runs an insert or upsert of the companion's given columns. The text depends only on which
    // columns are given: built once per shape, then reused (and its prepared statement with it).
    template <class D, class Build>
    qint64 execute(const D& t, const typename D::Companion& c, WriteKind kind, Build build) {
        QList<SqlValue> args;
        args.reserve(qsizetype(t.info().columns.size()));
        quint64 given = 0;
        int i = 0;
        D::forEachMember([&](const ColumnSpec&, auto, auto companionMember) {
            const auto& v = c.*companionMember;
            if (v.present()) {
                if (i < 64) given |= quint64(1) << i;
                args.push_back(toSql(v.value()));
            }
            ++i;
        });
        if (i <= 64) return _c.execute(writeText(t.info(), given, kind), args);
        const WriteStatement w = build();
        return _c.execute(w.sql, w.args);
    }

    // The statement text for the columns whose bits are set in `given` (bit i: the table's i-th column).
    static const QString& writeText(const TableSpec& t, quint64 given, WriteKind kind);

    SqlConnection& _c;
    QSet<QString>& _touched;
    const AppDatabase* _db;
    int _depth = 0;
};

}  // namespace qv::db
