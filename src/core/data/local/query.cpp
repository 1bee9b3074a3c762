/*
 * Turns table references, filters and column maps into SQLite text with ? marks, and gathers the
 * values for those marks. Nothing here runs a statement. The SELECT functions append values to a
 * list that the caller passes in, while the write functions return text and values together in a
 * WriteStatement. Values are bound by position, so each function has to append them in the order
 * in which it writes their marks.
 */
#include "core/data/local/query.h"

namespace qv::db {

// AS is written only when the alias differs from the table's name. spec is dereferenced at once,
// so it must be set before this is called.
QString TableRef::fromSql() const {
    if (alias == spec->name) return quoteIdent(spec->name);
    return quoteIdent(spec->name) + QStringLiteral(" AS ") + quoteIdent(alias);
}

// Keeps the address of the table's spec, not a copy, so the spec has to outlive every statement
// built from the result.
TableRef tableRef(const TableBase& t) { return {&t.info(), t.aliasedName()}; }

// Writes the clauses in the order SQL demands and appends their values alongside. With a filter of
// one value, limit 20 and offset 40, the text ends in LIMIT ? OFFSET ? and args grows by three:
// the filter's value, 20, 40.
QString SelectParts::tailSql(QList<SqlValue>& args) const {
    QString s;
    if (where) {
        s += QStringLiteral(" WHERE ") + where->sql;
        args += where->args;
    }
    if (!orderBy.isEmpty()) {
        QStringList terms;
        for (const auto& o : orderBy) terms << o.sql + (o.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
        s += QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
    }
    if (limit) {
        s += QStringLiteral(" LIMIT ?");
        args.push_back(*limit);
        // SQLite accepts OFFSET only after LIMIT, so an offset that was set without a limit is
        // left out.
        if (offset) {
            s += QStringLiteral(" OFFSET ?");
            args.push_back(*offset);
        }
    }
    return s;
}

// The columns come back under their plain names here, unlike the "alias.column" names of the
// joined and chosen-column selects.
QString selectSql(const SelectParts& p, QList<SqlValue>& args) {
    return QStringLiteral("SELECT * FROM ") + p.from.fromSql() + p.tailSql(args) + QLatin1Char(';');
}

// Names each output column after its table: alias o and column id give "o"."id" AS "o.id". Two
// joined tables that both have an id thus stay apart in the result.
static QString prefixedColumns(const TableRef& t) {
    QStringList cols;
    for (const auto& c : t.spec->columns)
        cols << quoteIdent(t.alias) + QLatin1Char('.') + quoteIdent(c.sqlName) + QStringLiteral(" AS ") +
                    quoteIdent(t.alias + QLatin1Char('.') + c.sqlName);
    return cols.join(QStringLiteral(", "));
}

QString JoinedSelect::sql(QList<SqlValue>& args) const {
    QString s = QStringLiteral("SELECT ") + prefixedColumns(_parts.from);
    for (const auto& j : _joins) s += QStringLiteral(", ") + prefixedColumns(j.table);
    s += QStringLiteral(" FROM ") + _parts.from.fromSql();
    for (const auto& j : _joins) {
        s += QStringLiteral(" INNER JOIN ") + j.table.fromSql() + QStringLiteral(" ON ") + j.on.sql;
        // The values of ON go in before tailSql adds those of WHERE, because the joins come first
        // in the text.
        args += j.on.args;
    }
    return s + _parts.tailSql(args) + QLatin1Char(';');
}

// Gives the real table names, not the aliases. A table joined to itself appears once.
QSet<QString> JoinedSelect::readsFrom() const {
    QSet<QString> s{_parts.from.spec->name};
    for (const auto& j : _joins) s.insert(j.table.spec->name);
    return s;
}

SelectOnly::SelectOnly(const TableBase& table, std::initializer_list<ColumnRef> columns) : _columns(columns) {
    _parts.from = tableRef(table);
}

// The output names are built as "qualifier.name", the same string that ColumnsRow::read looks up,
// so the two must change together.
QString SelectOnly::sql(QList<SqlValue>& args) const {
    QStringList cols;
    for (const auto& c : _columns)
        cols << c.qualifiedSql() + QStringLiteral(" AS ") + quoteIdent(c.qualifier() + QLatin1Char('.') + c.name());
    return QStringLiteral("SELECT ") + (_distinct ? QStringLiteral("DISTINCT ") : QString()) +
           cols.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + _parts.from.fromSql() + _parts.tailSql(args) +
           QLatin1Char(';');
}

WriteStatement insertSql(const TableSpec& t, const ColumnMap& m, InsertMode mode) {
    QString verb = QStringLiteral("INSERT");
    if (mode == InsertMode::OrIgnore) verb += QStringLiteral(" OR IGNORE");
    if (mode == InsertMode::OrReplace) verb += QStringLiteral(" OR REPLACE");
    WriteStatement w;
    // SQL has no form for an empty column list, so a row made of defaults alone needs its own
    // syntax.
    if (m.isEmpty()) {
        w.sql = verb + QStringLiteral(" INTO ") + quoteIdent(t.name) + QStringLiteral(" DEFAULT VALUES;");
        return w;
    }
    QStringList names, marks;
    // Names, marks and values grow in the same pass, which keeps the nth value under the nth
    // column.
    for (const auto& [name, value] : m) {
        names << quoteIdent(name);
        marks << QStringLiteral("?");
        w.args.push_back(value);
    }
    w.sql = verb + QStringLiteral(" INTO ") + quoteIdent(t.name) + QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
            QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QStringLiteral(");");
    return w;
}

// Inserts the row, or updates the one that has the same primary key. Columns absent from m keep
// their stored values on an update, which OR REPLACE would not do. With an empty map there is
// nothing to set, so it is a plain insert.
WriteStatement upsertSql(const TableSpec& t, const ColumnMap& m) {
    if (m.isEmpty()) return insertSql(t, m, InsertMode::Plain);
    WriteStatement w = insertSql(t, m, InsertMode::Plain);
    // Drops the closing semicolon of the insert so that the conflict clause can follow it.
    w.sql.chop(1);
    QStringList keys, sets;
    for (const auto& k : t.primaryKey) keys << quoteIdent(k);
    // The new values come from the row being inserted: every value is bound once.
    for (const auto& [name, value] : m) sets << quoteIdent(name) + QStringLiteral(" = excluded.") + quoteIdent(name);
    w.sql += QStringLiteral(" ON CONFLICT(") + keys.join(QStringLiteral(", ")) + QStringLiteral(") DO UPDATE SET ") +
             sets.join(QStringLiteral(", ")) + QLatin1Char(';');
    return w;
}

// The values of SET are bound before those of WHERE. m needs at least one column, since SET cannot
// be empty; without a filter every row is updated.
WriteStatement updateSql(const TableRef& t, const ColumnMap& m, const std::optional<Expr>& where) {
    WriteStatement w;
    QStringList sets;
    for (const auto& [name, value] : m) {
        sets << quoteIdent(name) + QStringLiteral(" = ?");
        w.args.push_back(value);
    }
    w.sql = QStringLiteral("UPDATE ") + t.fromSql() + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "));
    if (where) {
        w.sql += QStringLiteral(" WHERE ") + where->sql;
        w.args += where->args;
    }
    w.sql += QLatin1Char(';');
    return w;
}

// Without a filter this empties the table.
WriteStatement deleteSql(const TableRef& t, const std::optional<Expr>& where) {
    WriteStatement w;
    w.sql = QStringLiteral("DELETE FROM ") + t.fromSql();
    if (where) {
        w.sql += QStringLiteral(" WHERE ") + where->sql;
        w.args = where->args;
    }
    w.sql += QLatin1Char(';');
    return w;
}

// A read that travels as a WriteStatement. It yields one row with a single column c, which is 0
// when nothing matches.
WriteStatement countSql(const TableRef& t, const std::optional<Expr>& where) {
    WriteStatement w;
    w.sql = QStringLiteral("SELECT COUNT(*) AS c FROM ") + t.fromSql();
    if (where) {
        w.sql += QStringLiteral(" WHERE ") + where->sql;
        w.args = where->args;
    }
    w.sql += QLatin1Char(';');
    return w;
}

}  // namespace qv::db
