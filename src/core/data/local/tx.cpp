/*
 * Runs a job's joined reads, counts, deletes and raw SQL on its one connection, and builds the
 * reusable text of inserts and upserts. Reads and counts leave the set of touched tables alone; a
 * delete adds its table when rows went away. Raw SQL adds nothing, so its caller names a changed
 * table through announce.
 */
#include "core/data/local/tx.h"

#include <QHashFunctions>

#include <unordered_map>

namespace qv::db {

QList<JoinedRow> Tx::getJoined(const JoinedSelect& q) {
    QList<SqlValue> args;
    const QString sql = q.sql(args);
    QList<JoinedRow> out;
    for (auto& r : _c.query(sql, args)) out.push_back(JoinedRow(std::move(r)));
    return out;
}

QList<ColumnsRow> Tx::getColumns(const SelectOnly& q) {
    QList<SqlValue> args;
    const QString sql = q.sql(args);
    QList<ColumnsRow> out;
    for (auto& r : _c.query(sql, args)) out.push_back(ColumnsRow(std::move(r)));
    return out;
}

qint64 Tx::count(const TableBase& t, const std::optional<Expr>& where) { return count(countSql(tableRef(t), where)); }

// No row, or a first value that readInt gives nothing for, counts as 0.
qint64 Tx::count(const WriteStatement& counting) {
    auto rows = _c.query(counting.sql, counting.args);
    return rows.isEmpty() ? 0 : readInt(rows.first().values().value(0)).value_or(0);
}

qint64 Tx::deleteWhere(const TableBase& t, const std::optional<Expr>& where) {
    auto w = deleteSql(tableRef(t), where);
    const qint64 n = _c.execute(w.sql, w.args);
    if (n > 0) _touched.insert(t.actualTableName());
    return n;
}

qint64 Tx::customStatement(const QString& sql, const QList<SqlValue>& args) { return _c.execute(sql, args); }

QList<ResultRow> Tx::customSelect(const QString& sql, const QList<SqlValue>& args) { return _c.query(sql, args); }

// Bit i of given stands for column i: 5 (binary 101) names the first and third columns. The
// returned reference stays good because unordered_map does not move its elements when it grows and
// nothing is erased here.
const QString& Tx::writeText(const TableSpec& t, quint64 given, WriteKind kind) {
    // The table is told apart by its address, so a TableSpec must stay in place as long as the
    // thread runs.
    struct Shape {
        const TableSpec* table;
        quint64 given;
        WriteKind kind;
        bool operator==(const Shape&) const = default;
    };
    struct ShapeHash {
        size_t operator()(const Shape& s) const {
            return qHashMulti(0, quintptr(s.table), s.given, int(s.kind));
        }
    };
    // Statements run on their database's worker only; each worker keeps its own texts.
    thread_local std::unordered_map<Shape, QString, ShapeHash> texts;
    const Shape shape{&t, given, kind};
    auto it = texts.find(shape);
    if (it != texts.end()) return it->second;
    // Only the names shape the text; the empty values are dropped and execute binds the real ones.
    ColumnMap names;
    for (size_t i = 0; i < t.columns.size(); ++i)
        if (given & (quint64(1) << i)) names.push_back({t.columns[i].sqlName, SqlValue()});
    QString text = kind == WriteKind::Upsert ? upsertSql(t, names).sql : insertSql(t, names, InsertMode(int(kind))).sql;
    return texts.emplace(shape, std::move(text)).first->second;
}

}  // namespace qv::db
