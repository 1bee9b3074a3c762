#include "core/data/local/tx.h"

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

}  // namespace qv::db
