/*
 * Turns values read from SQLite into the C++ types of record fields, and into text for messages.
 * SQLite may store a value in another form than its column declares, so the readers look at the
 * alternative a value really holds and convert from that. NULL gives nullopt, while content that
 * cannot be parsed or fitted as a number throws RowMappingException, which mapRowAt in table_ops.h
 * rethrows with the table and column named.
 */
#include "core/data/local/sql_value.h"

#include "core/data/local/column.h"
#include "core/data/local/table_base.h"

#include <cmath>

namespace qv::db {

QString columnTypeSql(ColumnType t) {
    switch (t) {
    case ColumnType::Integer:
    case ColumnType::Boolean:
    case ColumnType::DateTime: return QStringLiteral("INTEGER");
    case ColumnType::Text: return QStringLiteral("TEXT");
    case ColumnType::Real: return QStringLiteral("REAL");
    case ColumnType::Bytes: return QStringLiteral("BLOB");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new type lacks its case.
    return {};
}

// Blobs show only their size. Reals get 17 significant digits, enough to tell any two doubles
// apart.
QString sqlValueDebug(const SqlValue& v) {
    return std::visit(
        [](const auto& x) -> QString {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, std::monostate>) return QStringLiteral("NULL");
            else if constexpr (std::is_same_v<X, qint64>) return QString::number(x);
            else if constexpr (std::is_same_v<X, double>) return QString::number(x, 'g', 17);
            else if constexpr (std::is_same_v<X, QString>) return x;
            else return QStringLiteral("<%1 bytes>").arg(x.size());
        },
        v);
}

namespace {
// A stored value that has no reading as the asked type fails the read; it never becomes 0.
[[noreturn]] void unreadable(const SqlValue& v, const char* as) {
    throw RowMappingException(QStringLiteral("Cannot read the stored value %1 as %2")
                                  .arg(sqlValueDebug(v), QLatin1String(as))
                                  .toStdString());
}
}  // namespace

std::optional<qint64> readInt(const SqlValue& v) {
    if (auto i = std::get_if<qint64>(&v)) return *i;
    if (auto d = std::get_if<double>(&v)) {
        const double t = std::trunc(*d);
        // The upper bound is 2^63, one past the largest qint64 and so excluded; casting a double
        // beyond the range is undefined behaviour. NaN fails both comparisons, which is why the
        // test is negated as a whole. In range, 3.9 gives 3 and -3.9 gives -3.
        if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) unreadable(v, "an integer");
        return static_cast<qint64>(t);
    }
    bool ok = false;
    qint64 n = 0;
    // Blobs are parsed as digits just like text: " 42 " gives 42, while "4.5" or an empty text
    // leaves ok false and throws.
    if (auto s = std::get_if<QString>(&v)) n = s->trimmed().toLongLong(&ok, 10);
    else if (auto b = std::get_if<QByteArray>(&v)) n = b->trimmed().toLongLong(&ok, 10);
    else return std::nullopt;
    if (!ok) unreadable(v, "a decimal integer");
    return n;
}

std::optional<QString> readText(const SqlValue& v) {
    if (auto s = std::get_if<QString>(&v)) return *s;
    if (auto i = std::get_if<qint64>(&v)) return QString::number(*i);
    if (auto d = std::get_if<double>(&v)) return defaultLiteral(SqlValue(*d), ColumnType::Real);
    if (auto b = std::get_if<QByteArray>(&v)) return QString::fromUtf8(*b);
    return std::nullopt;
}

std::optional<double> readReal(const SqlValue& v) {
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto i = std::get_if<qint64>(&v)) return static_cast<double>(*i);
    bool ok = false;
    double d = 0;
    if (auto s = std::get_if<QString>(&v)) d = s->trimmed().toDouble(&ok);
    else if (auto b = std::get_if<QByteArray>(&v)) d = b->trimmed().toDouble(&ok);
    else return std::nullopt;
    if (!ok) unreadable(v, "a number");
    return d;
}

// False for 0, true for any other value.
std::optional<bool> readBool(const SqlValue& v) {
    if (isNull(v)) return std::nullopt;
    if (auto i = std::get_if<qint64>(&v)) return *i != 0;
    if (auto d = std::get_if<double>(&v)) return *d != 0.0;
    return true;
}

std::optional<QDateTime> readDateTime(const SqlValue& v) {
    auto i = readInt(v);
    if (!i) return std::nullopt;
    // The file holds seconds without a zone, so the result is in local time whatever time spec was
    // written.
    return QDateTime::fromSecsSinceEpoch(*i, Qt::LocalTime);
}

std::optional<QByteArray> readBytes(const SqlValue& v) {
    if (auto b = std::get_if<QByteArray>(&v)) return *b;
    if (auto s = std::get_if<QString>(&v)) {
        // A text gives its character codes, one byte each.
        QByteArray out;
        out.reserve(s->size());
        // The letter é (U+00E9) gives the single byte E9, not its two UTF-8 bytes.
        for (QChar c : *s) out.append(char(c.unicode() & 0xFF));
        return out;
    }
    if (auto i = std::get_if<qint64>(&v)) return QByteArray::number(*i);
    if (auto d = std::get_if<double>(&v)) return QByteArray::number(*d, 'g', 17);
    return std::nullopt;
}

}  // namespace qv::db
