/*
 * Holds the non-template half of the database front: each call packs its arguments into a job that
 * later receives a Tx on the worker. One-off calls go through run, watched ones through the
 * engine's watchJob together with the names of the tables that trigger a new run.
 */
#include "core/data/local/app_database.h"

namespace qv::db {

AppDatabase::AppDatabase(DatabasePaths paths)
    : _slots(std::make_unique<Slots>()), _engine(std::make_unique<DatabaseEngine>(std::move(paths), this)) {}

// The engine goes first, while the table descriptors that its jobs may point at still exist.
AppDatabase::~AppDatabase() { _engine.reset(); }

// Each list entry expands to a call such as &categories(), so this builds any descriptor not yet
// made. The pointers belong to this object and end with it.
std::vector<const TableBase*> AppDatabase::allTables() const {
    return {
#define QV_DB_LIST(accessor, Schema) &accessor(),
        QV_ALL_TABLES(QV_DB_LIST)
#undef QV_DB_LIST
    };
}

QCoro::Task<QList<JoinedRow>> AppDatabase::getJoined(JoinedSelect q) const {
    return run<QList<JoinedRow>>([q](Tx& tx) { return tx.getJoined(q); });
}

QCoro::Task<QList<ColumnsRow>> AppDatabase::getColumns(SelectOnly q) const {
    return run<QList<ColumnsRow>>([q](Tx& tx) { return tx.getColumns(q); });
}

QCoro::Task<qint64> AppDatabase::count(const TableBase& t, std::optional<Expr> where) const {
    // Captured as a pointer because copying through the base type would slice the descriptor; it
    // must outlive the queued job.
    const TableBase* table = &t;
    return run<qint64>([table, where](Tx& tx) { return tx.count(*table, where); });
}

Stream<QList<JoinedRow>> AppDatabase::watchJoined(JoinedSelect q) const {
    // The query is copied into the job, not moved, because readsFrom() uses it in the same call
    // and argument evaluation order is not fixed.
    return _engine->watchJob<QList<JoinedRow>>([q](Tx& tx) { return tx.getJoined(q); }, q.readsFrom());
}

Stream<QList<ColumnsRow>> AppDatabase::watchColumns(SelectOnly q) const {
    return _engine->watchJob<QList<ColumnsRow>>([q](Tx& tx) { return tx.getColumns(q); }, q.readsFrom());
}

Stream<qint64> AppDatabase::watchCount(const TableBase& t, std::optional<Expr> where) const {
    // The counting statement is built once and reused by each run; the watch is tied to this one
    // table.
    const WriteStatement counting = countSql(tableRef(t), where);
    return _engine->watchJob<qint64>([counting](Tx& tx) { return tx.count(counting); }, {t.actualTableName()});
}

QCoro::Task<qint64> AppDatabase::deleteWhere(const TableBase& t, std::optional<Expr> where) const {
    const TableBase* table = &t;
    return run<qint64>([table, where](Tx& tx) { return tx.deleteWhere(*table, where); });
}

QCoro::Task<qint64> AppDatabase::customStatement(QString sql, QList<SqlValue> args) const {
    return run<qint64>([sql, args](Tx& tx) { return tx.customStatement(sql, args); });
}

QCoro::Task<QList<ResultRow>> AppDatabase::customSelect(QString sql, QList<SqlValue> args) const {
    return run<QList<ResultRow>>([sql, args](Tx& tx) { return tx.customSelect(sql, args); });
}

// The caller must name the tables whose changes cause a new run; nothing here derives them from
// the SQL text.
Stream<QList<ResultRow>> AppDatabase::customSelectWatch(QString sql, QList<SqlValue> args, QSet<QString> tables) const {
    return _engine->watchJob<QList<ResultRow>>([sql, args](Tx& tx) { return tx.customSelect(sql, args); },
                                               std::move(tables));
}

}  // namespace qv::db
