/*
 * Describes tables and columns as data and builds conditions from them. A ColumnSpec is declared
 * once; ColumnRef points at it and adds the table or alias name, and Column<T> adds comparisons
 * that accept only the column's value type. They yield Expr objects, whose text holds placeholders
 * and whose values travel beside it, to be joined with the operators below.
 */
#pragma once

#include "core/data/local/sql_value.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace qv::db {

enum class OnInsert { Auto, Required, Optional };

// A column definition as declared once per table.
struct ColumnSpec {
    QString sqlName;
    QString member;
    ColumnType type = ColumnType::Text;
    bool nullable = false;
    // Absent means that the column has no DEFAULT clause at all.
    std::optional<SqlValue> defaultValue;
    // Setting this on any column makes createTableSql leave out the table-level key.
    bool autoIncrement = false;
    QString constraint;  // the extra literal, boolean CHECK included
    OnInsert onInsert = OnInsert::Optional;
    QString definitionSql() const;  // "\"sort_order\" INTEGER NOT NULL DEFAULT 0"
};

struct TableSpec {
    QString name;           // "categories"
    QString schemaName;     // "Categories"
    QString recordName;     // "Category"
    QString companionName;  // "CategoriesCompanion"
    QString accessor;       // "categories"
    std::vector<ColumnSpec> columns;
    // Order matters for a compound key, as it is written to the table in this order.
    QStringList primaryKey;  // SQL names
    bool hasRowid = false;   // the change set carries the extra `rowid` member
    bool hasAutoIncrement() const;
    // Null when no column has that name; otherwise owned by this table.
    const ColumnSpec* column(const QString& sqlName) const;
    QString createTableSql() const;
};

QString quoteIdent(const QString& name);
QString defaultLiteral(const SqlValue& v, ColumnType t);

// A SQL fragment with its bound values; SQL text comes only from declared names.
struct Expr {
    QString sql;
    // One value for each "?" in the text, in the same order.
    QList<SqlValue> args;
};
// Being overloaded, these operators always evaluate both sides; there is no short circuit.
Expr operator&&(const Expr& a, const Expr& b);
Expr operator||(const Expr& a, const Expr& b);
Expr operator!(const Expr& a);

struct OrderingTerm {
    QString sql;
    bool descending = false;
};

// A column of a table descriptor (or of an alias of one), for conditions and orderings.
class ColumnRef {
public:
    // The spec is kept as a bare pointer: it must not be null and must outlive this reference and
    // its copies.
    ColumnRef(QString qualifier, const ColumnSpec* spec) : _qualifier(std::move(qualifier)), _spec(spec) {}
    const ColumnSpec& spec() const { return *_spec; }
    const QString& name() const { return _spec->sqlName; }
    const QString& qualifier() const { return _qualifier; }
    // Gives, for instance, "orders"."status"; the qualifier keeps equal column names apart in a
    // join.
    QString qualifiedSql() const { return quoteIdent(_qualifier) + QLatin1Char('.') + quoteIdent(_spec->sqlName); }

    // Needed besides equals, because in SQL a comparison with NULL is never true.
    Expr isNull() const { return {qualifiedSql() + QStringLiteral(" IS NULL"), {}}; }
    Expr isNotNull() const { return {qualifiedSql() + QStringLiteral(" IS NOT NULL"), {}}; }
    // Compares two columns, as in a join condition, and so binds no values.
    Expr equalsExp(const ColumnRef& other) const { return {qualifiedSql() + QStringLiteral(" = ") + other.qualifiedSql(), {}}; }
    // The pattern is bound unchanged: % and _ act as wildcards, and the caller adds them.
    Expr like(const QString& pattern) const { return {qualifiedSql() + QStringLiteral(" LIKE ?"), {pattern}}; }
    OrderingTerm asc() const { return {qualifiedSql(), false}; }
    OrderingTerm desc() const { return {qualifiedSql(), true}; }
    // Compares names and not spec addresses, so the same column under two aliases counts as
    // different.
    friend bool operator==(const ColumnRef& a, const ColumnRef& b) {
        return a._qualifier == b._qualifier && a._spec->sqlName == b._spec->sqlName;
    }

protected:
    // The operator goes into the text as it stands and must be a fixed SQL operator; the value is
    // bound.
    Expr compare(const char* op, SqlValue v) const {
        return {qualifiedSql() + QLatin1Char(' ') + QLatin1String(op) + QStringLiteral(" ?"), {std::move(v)}};
    }
    Expr inList(bool negate, QList<SqlValue> values) const;

private:
    QString _qualifier;
    const ColumnSpec* _spec;
};

template <class T>
class Column : public ColumnRef {
public:
    using ColumnRef::ColumnRef;
    using Type = T;
    Expr equals(const T& v) const { return compare("=", toSql(v)); }
    Expr notEquals(const T& v) const { return compare("<>", toSql(v)); }
    Expr isBiggerThanValue(const T& v) const { return compare(">", toSql(v)); }
    Expr isBiggerOrEqualValue(const T& v) const { return compare(">=", toSql(v)); }
    Expr isSmallerThanValue(const T& v) const { return compare("<", toSql(v)); }
    Expr isSmallerOrEqualValue(const T& v) const { return compare("<=", toSql(v)); }
    // Accepts any iterable whose elements convert to T; an empty one gives a condition that
    // matches no row.
    template <class Range>
    Expr isIn(const Range& values) const { return inList(false, convert(values)); }
    template <class Range>
    Expr isNotIn(const Range& values) const { return inList(true, convert(values)); }

private:
    template <class Range>
    static QList<SqlValue> convert(const Range& values) {
        QList<SqlValue> out;
        // Converting to T first makes the bound type follow the column and not the container, so a
        // list of int works for a qint64 column.
        for (const auto& v : values) out.push_back(toSql(T(v)));
        return out;
    }
};

}  // namespace qv::db
