/*
 * Defines the value that passes to and from SQLite and the conversions between it and C++ fields.
 * The tags in types describe a column at compile time, and FieldT turns a pair of them into the
 * type of the record field. On the way to the file the toSql overloads pick the stored form from
 * the argument's type; on the way back SqlReader picks the reader from the wanted type.
 */
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

namespace qv::db {

// One SQLite value as it crosses between statements and the worker thread.
using SqlValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;

// A default-constructed SqlValue holds monostate, so SqlValue{} is the way NULL is written in this
// code.
inline bool isNull(const SqlValue& v) { return std::holds_alternative<std::monostate>(v); }

enum class ColumnType { Integer, Text, Real, Boolean, DateTime, Bytes };

QString columnTypeSql(ColumnType t);
QString sqlValueDebug(const SqlValue& v);

// The six value types of the columns, with their file forms.
namespace types {
// Each value tag pairs the C++ type of a field with its column type. Bool and DateTime have kinds
// of their own although both are stored as INTEGER.
struct Int { using type = qint64; static constexpr ColumnType kind = ColumnType::Integer; };
struct Text { using type = QString; static constexpr ColumnType kind = ColumnType::Text; };
struct Real { using type = double; static constexpr ColumnType kind = ColumnType::Real; };
struct Bool { using type = bool; static constexpr ColumnType kind = ColumnType::Boolean; };
struct DateTime { using type = QDateTime; static constexpr ColumnType kind = ColumnType::DateTime; };
struct Bytes { using type = QByteArray; static constexpr ColumnType kind = ColumnType::Bytes; };
struct NotNull { static constexpr bool nullable = false; };
struct Nullable { static constexpr bool nullable = true; };
}  // namespace types

// NotNull leaves the bare type, and the specialization below wraps it in an optional for Nullable.
template <class Type, class Null>
struct FieldOf { using type = typename Type::type; };
template <class Type>
struct FieldOf<Type, types::Nullable> { using type = std::optional<typename Type::type>; };
template <class Type, class Null>
using FieldT = typename FieldOf<Type, Null>::type;

// Writing a field to the file.
inline SqlValue toSql(qint64 v) { return v; }
// Without this overload a plain int would be ambiguous between qint64, double and bool.
inline SqlValue toSql(int v) { return qint64(v); }
inline SqlValue toSql(double v) { return v; }
inline SqlValue toSql(bool v) { return qint64(v ? 1 : 0); }
// A null QString is written as an empty text; among these overloads only an empty optional becomes
// NULL.
inline SqlValue toSql(const QString& v) { return v.isNull() ? QString(QLatin1String("")) : v; }
inline SqlValue toSql(const QByteArray& v) { return v; }
// Milliseconds are dropped: a time ending in 10:00:00.750 is stored as 10:00:00.
inline SqlValue toSql(const QDateTime& v) { return qint64(v.toSecsSinceEpoch()); }
template <class T>
SqlValue toSql(const std::optional<T>& v) { return v ? toSql(*v) : SqlValue{}; }

// Reading a field from the file; nullopt for NULL.
std::optional<qint64> readInt(const SqlValue& v);
std::optional<QString> readText(const SqlValue& v);
std::optional<double> readReal(const SqlValue& v);
std::optional<bool> readBool(const SqlValue& v);
std::optional<QDateTime> readDateTime(const SqlValue& v);
std::optional<QByteArray> readBytes(const SqlValue& v);

// Has no general definition, so a field type without a reader fails to compile. Templates need it
// because functions cannot be overloaded on their return type alone.
template <class T> struct SqlReader;
template <> struct SqlReader<qint64> { static std::optional<qint64> read(const SqlValue& v) { return readInt(v); } };
template <> struct SqlReader<QString> { static std::optional<QString> read(const SqlValue& v) { return readText(v); } };
template <> struct SqlReader<double> { static std::optional<double> read(const SqlValue& v) { return readReal(v); } };
template <> struct SqlReader<bool> { static std::optional<bool> read(const SqlValue& v) { return readBool(v); } };
template <> struct SqlReader<QDateTime> { static std::optional<QDateTime> read(const SqlValue& v) { return readDateTime(v); } };
template <> struct SqlReader<QByteArray> { static std::optional<QByteArray> read(const SqlValue& v) { return readBytes(v); } };

}  // namespace qv::db
