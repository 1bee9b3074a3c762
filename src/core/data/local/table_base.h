/*
 * Holds the run-time side of a table: the descriptor base, the rows a statement returns, the
 * exceptions for bad data and the builders of column specs. Table declarations call makeColumnSpec
 * for each column and makeTableSpec for the whole, and a TableBase then points at the finished
 * spec. Rows keep their values in a list and find them by name through an index that several rows
 * can share.
 */
#pragma once

#include "core/data/local/column.h"

#include <QHash>
#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

namespace qv::db {

// Only a pointer to it is kept in this header, so the declaration is enough.
class AppDatabase;

// What every table descriptor shares; the typed part comes from the table declarations.
class TableBase {
public:
    // An empty alias falls back to the table's own name, so the qualifier put before column names
    // comes from the spec in that case. Both pointers are borrowed and must outlive the
    // descriptor; db may be null.
    TableBase(const TableSpec& spec, const AppDatabase* db, const QString& alias)
        : _spec(&spec), _db(db), _alias(alias.isEmpty() ? spec.name : alias) {}

    const TableSpec& info() const { return *_spec; }
    const QString& actualTableName() const { return _spec->name; }
    const QString& aliasedName() const { return _alias; }
    const AppDatabase* attachedDatabase() const { return _db; }
    std::vector<ColumnRef> columns() const;
    std::vector<ColumnRef> primaryKey() const;
    // SQLite's hidden row id: the order in which rows were added (the outbox is read this way).
    OrderingTerm rowidAsc() const { return {quoteIdent(_alias) + QStringLiteral(".\"_rowid_\""), false}; }

protected:
    const QString& qualifier() const { return _alias; }
    const ColumnSpec* specColumn(const char* sqlName) const;

private:
    // Not owned. Copies and aliases of a descriptor share this one spec, and the column references
    // it gives out point into it.
    const TableSpec* _spec;
    const AppDatabase* _db;
    QString _alias;
};

// A result row of a statement: values by result column name ("id", or "t.id" for prefixed joins).
class ResultRow {
public:
    ResultRow() = default;
    // The index maps a column name to its position in values, so each position in it must be valid
    // for this list.
    ResultRow(std::shared_ptr<const QHash<QString, int>> index, QList<SqlValue> values)
        : _index(std::move(index)), _values(std::move(values)) {}
    bool contains(const QString& name) const { return _index && _index->contains(name); }
    // The position of a result column by name, or -1.
    int indexOf(const QString& name) const {
        if (!_index) return -1;
        auto it = _index->constFind(name);
        return it == _index->constEnd() ? -1 : *it;
    }
    // A column the result lacks reads as NULL, the same as a stored NULL; contains tells the two
    // apart.
    SqlValue value(const QString& name) const {
        if (!_index) return {};
        auto it = _index->constFind(name);
        return it == _index->constEnd() ? SqlValue{} : _values.at(*it);
    }
    const QList<SqlValue>& values() const { return _values; }
    std::optional<qint64> readInt(const QString& name) const { return qv::db::readInt(value(name)); }
    std::optional<QString> readText(const QString& name) const { return qv::db::readText(value(name)); }

private:
    // Shared and const, so the rows of one statement need not each carry a map of the names. It is
    // null in a default-constructed row, which the lookups check first.
    std::shared_ptr<const QHash<QString, int>> _index;
    QList<SqlValue> _values;
};

// A change set refused by the integrity check; nothing was written.
class InvalidDataException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A result row that cannot become a record (NULL in a non-nullable column).
class RowMappingException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Gathers the refusals of a change set so that one message can report them together.
struct VerificationResult {
    struct Refusal {
        QString member;
        QString reason;
    };
    QList<Refusal> refused;
    bool isValid() const { return refused.isEmpty(); }
};

using ColumnMap = QList<std::pair<QString, SqlValue>>;

// Marks a column without a default, which is not the same as a default of NULL.
struct NoDefaultT {};
inline constexpr NoDefaultT NoDefault{};

inline std::optional<SqlValue> makeDefault(ColumnType, NoDefaultT) { return std::nullopt; }
inline std::optional<SqlValue> makeDefault(ColumnType, bool v) { return SqlValue(qint64(v ? 1 : 0)); }
// SQL defaults follow the column and not the literal: 0 declared on a Real column becomes 0.0.
inline std::optional<SqlValue> makeDefault(ColumnType t, int v) {
    return t == ColumnType::Real ? SqlValue(double(v)) : SqlValue(qint64(v));
}
inline std::optional<SqlValue> makeDefault(ColumnType t, qint64 v) {
    return t == ColumnType::Real ? SqlValue(double(v)) : SqlValue(v);
}
inline std::optional<SqlValue> makeDefault(ColumnType, double v) { return SqlValue(v); }
// Without this overload a string literal would convert to bool, and the default "libre" would
// become 1.
inline std::optional<SqlValue> makeDefault(ColumnType, const char* v) { return SqlValue(QString::fromUtf8(v)); }

// Type is named explicitly by the caller, while Default is deduced from the literal and so selects
// the makeDefault overload.
template <class Type, class Default>
ColumnSpec makeColumnSpec(const char* sqlName, const char* member, bool nullable, Default def, OnInsert onInsert,
                          const char* constraint) {
    ColumnSpec c;
    c.sqlName = QString::fromLatin1(sqlName);
    c.member = QString::fromLatin1(member);
    c.type = Type::kind;
    c.nullable = nullable;
    c.defaultValue = makeDefault(Type::kind, def);
    c.constraint = QString::fromLatin1(constraint);
    // The whole text must match, so a constraint with other wording or spacing does not set the
    // flag.
    c.autoIncrement = c.constraint == QLatin1String("PRIMARY KEY AUTOINCREMENT");
    // Keeps a boolean column to 0 and 1, the two values toSql writes. A constraint given in the
    // declaration takes the place of this CHECK and is not combined with it. NULL passes a CHECK
    // in SQLite, so nullable booleans can still hold it.
    if (c.type == ColumnType::Boolean && c.constraint.isEmpty())
        c.constraint = QStringLiteral("CHECK (") + quoteIdent(c.sqlName) + QStringLiteral(" IN (0, 1))");
    c.onInsert = onInsert;
    return c;
}

TableSpec makeTableSpec(const char* schema, const char* record, const char* companion, const char* sqlName,
                        const char* accessor, const char* key, bool hasRowid, std::vector<ColumnSpec> columns);

}  // namespace qv::db
