/*
 * Collects the parts of a SELECT through chained calls and turns them into text and values when
 * sql() is called. Select reads whole records of one table, JoinedSelect starts from a Select and
 * adds inner joins, and SelectOnly reads chosen columns; all three keep their state in a
 * SelectParts. Results of the last two are read through JoinedRow and ColumnsRow, which rely on
 * the "alias.column" names that the generated SQL gives its columns. readsFrom() reports the
 * tables behind a statement by their real names.
 */
#pragma once

// Statements as values: built on the UI thread from descriptors, run on the database worker.

#include "core/data/local/table_ops.h"

#include <QSet>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <vector>

namespace qv::db {

// Where a statement reads from: the table and the name statements qualify its columns with.
struct TableRef {
    // Not owned, and null until tableRef fills it.
    const TableSpec* spec = nullptr;
    QString alias;
    QString fromSql() const;  // "\"orders\"" or "\"orders\" AS \"o\""
};

TableRef tableRef(const TableBase& t);

// The state that the three select builders share. An unset optional or an empty orderBy leaves its
// clause out of the text.
struct SelectParts {
    TableRef from;
    std::optional<Expr> where;
    QList<OrderingTerm> orderBy;
    std::optional<qint64> limit;
    // Has an effect only together with limit.
    std::optional<qint64> offset;
    QString tailSql(QList<SqlValue>& args) const;  // WHERE / ORDER BY / LIMIT
};

// D has to name its row type as Record. The table itself is not kept, only the reference that
// tableRef makes from it.
template <class D>
class Select {
public:
    using Table = D;
    using Record = typename D::Record;
    explicit Select(const D& table) { _parts.from = tableRef(table); }
    // Repeated calls narrow the result: where(a).where(b) keeps the rows that satisfy both a and
    // b, with the values of a bound first.
    Select& where(Expr e) {
        _parts.where = _parts.where ? (*_parts.where && e) : std::move(e);
        return *this;
    }
    // Adds to the terms already present, so those of earlier calls sort first and later ones break
    // ties.
    Select& orderBy(std::initializer_list<OrderingTerm> terms) {
        for (const auto& t : terms) _parts.orderBy.push_back(t);
        return *this;
    }
    Select& orderBy(const QList<OrderingTerm>& terms) {
        _parts.orderBy += terms;
        return *this;
    }
    // Replaces both numbers: limit(10, 20) followed by limit(5) leaves a limit of 5 and no offset.
    Select& limit(qint64 n, std::optional<qint64> offset = std::nullopt) {
        _parts.limit = n;
        _parts.offset = offset;
        return *this;
    }
    const SelectParts& parts() const { return _parts; }
    QString sql(QList<SqlValue>& args) const;
    QSet<QString> readsFrom() const { return {_parts.from.spec->name}; }

private:
    SelectParts _parts;
};

template <class D>
Select<D> select(const D& table) { return Select<D>(table); }

QString selectSql(const SelectParts& p, QList<SqlValue>& args);

// Placed after the declaration of selectSql, which has to be visible where this template is
// defined.
template <class D>
QString Select<D>::sql(QList<SqlValue>& args) const { return selectSql(_parts, args); }

// The values inside on are bound before those of the statement's WHERE.
struct JoinClause {
    TableRef table;
    Expr on;
};

// A table joined to itself needs a different alias on each side, or its columns could not be told
// apart.
template <class D>
JoinClause innerJoin(const D& table, Expr on) { return {tableRef(table), std::move(on)}; }

// One row of a joined select: one record per table, each read under its table's prefix.
class JoinedRow {
public:
    explicit JoinedRow(ResultRow row) : _row(std::move(row)) {}
    // Pass the table under the alias it had in the join, because that alias selects the columns: a
    // table joined as o is found only as o.
    template <class D>
    typename D::Record read(const D& table) const { return mapRow<D>(_row, table.aliasedName()); }
    const ResultRow& raw() const { return _row; }

private:
    ResultRow _row;
};

// Copies the parts of the base select, so later changes to the base do not reach it. The base's
// filter, order and limit then apply to the joined rows: with a limit of 10 and three matching
// lines per order, the result covers about three orders, not ten.
class JoinedSelect {
public:
    template <class D>
    JoinedSelect(const Select<D>& base, std::initializer_list<JoinClause> joins)
        : _parts(base.parts()), _joins(joins) {}
    JoinedSelect& where(Expr e) {
        _parts.where = _parts.where ? (*_parts.where && e) : std::move(e);
        return *this;
    }
    JoinedSelect& orderBy(std::initializer_list<OrderingTerm> terms) {
        for (const auto& t : terms) _parts.orderBy.push_back(t);
        return *this;
    }
    QString sql(QList<SqlValue>& args) const;
    QSet<QString> readsFrom() const;

private:
    SelectParts _parts;
    QList<JoinClause> _joins;
};

template <class D>
JoinedSelect join(const Select<D>& base, std::initializer_list<JoinClause> joins) { return JoinedSelect(base, joins); }

// A row of chosen columns.
class ColumnsRow {
public:
    explicit ColumnsRow(ResultRow row) : _row(std::move(row)) {}
    // The column must be among those selected and carry the same qualifier, since the lookup uses
    // the name that SelectOnly::sql wrote.
    template <class T>
    std::optional<T> read(const Column<T>& c) const {
        return SqlReader<T>::read(_row.value(c.qualifier() + QLatin1Char('.') + c.name()));
    }
    const ResultRow& raw() const { return _row; }

private:
    ResultRow _row;
};

// Yields rows of single columns instead of whole records, to be read through ColumnsRow.
class SelectOnly {
public:
    SelectOnly(const TableBase& table, std::initializer_list<ColumnRef> columns);
    // Duplicates are judged by the chosen columns alone, not by the whole table row.
    SelectOnly& distinct(bool d = true) {
        _distinct = d;
        return *this;
    }
    SelectOnly& where(Expr e) {
        _parts.where = _parts.where ? (*_parts.where && e) : std::move(e);
        return *this;
    }
    SelectOnly& orderBy(std::initializer_list<OrderingTerm> terms) {
        for (const auto& t : terms) _parts.orderBy.push_back(t);
        return *this;
    }
    SelectOnly& limit(qint64 n) {
        _parts.limit = n;
        return *this;
    }
    QString sql(QList<SqlValue>& args) const;
    QSet<QString> readsFrom() const { return {_parts.from.spec->name}; }

private:
    SelectParts _parts;
    QList<ColumnRef> _columns;
    bool _distinct = false;
};

inline SelectOnly selectOnly(const TableBase& table, std::initializer_list<ColumnRef> columns) {
    return SelectOnly(table, columns);
}

// On a uniqueness conflict Plain fails, OrIgnore skips the new row, and OrReplace deletes the old
// row before inserting, so columns not given fall back to their defaults.
enum class InsertMode { Plain, OrIgnore, OrReplace };

// args holds one value for each ? in sql, in the order of the text.
struct WriteStatement {
    QString sql;
    QList<SqlValue> args;
};

WriteStatement insertSql(const TableSpec& t, const ColumnMap& m, InsertMode mode);
WriteStatement upsertSql(const TableSpec& t, const ColumnMap& m);
WriteStatement updateSql(const TableRef& t, const ColumnMap& m, const std::optional<Expr>& where);
WriteStatement deleteSql(const TableRef& t, const std::optional<Expr>& where);
WriteStatement countSql(const TableRef& t, const std::optional<Expr>& where);

}  // namespace qv::db
