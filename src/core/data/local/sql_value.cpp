#include "core/data/local/sql_value.h"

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
    return {};
}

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

std::optional<qint64> readInt(const SqlValue& v) {
    if (auto i = std::get_if<qint64>(&v)) return *i;
    if (auto d = std::get_if<double>(&v)) return static_cast<qint64>(std::trunc(*d));
    if (auto s = std::get_if<QString>(&v)) return s->trimmed().toLongLong();
    if (auto b = std::get_if<QByteArray>(&v)) return b->trimmed().toLongLong();
    return std::nullopt;
}

std::optional<QString> readText(const SqlValue& v) {
    if (auto s = std::get_if<QString>(&v)) return *s;
    if (auto i = std::get_if<qint64>(&v)) return QString::number(*i);
    if (auto d = std::get_if<double>(&v)) return QString::number(*d, 'g', 17);
    if (auto b = std::get_if<QByteArray>(&v)) return QString::fromUtf8(*b);
    return std::nullopt;
}

std::optional<double> readReal(const SqlValue& v) {
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto i = std::get_if<qint64>(&v)) return static_cast<double>(*i);
    if (auto s = std::get_if<QString>(&v)) return s->trimmed().toDouble();
    if (auto b = std::get_if<QByteArray>(&v)) return b->trimmed().toDouble();
    return std::nullopt;
}

std::optional<bool> readBool(const SqlValue& v) {
    auto i = readInt(v);
    if (!i) return std::nullopt;
    return *i != 0;
}

std::optional<QDateTime> readDateTime(const SqlValue& v) {
    auto i = readInt(v);
    if (!i) return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(*i, Qt::LocalTime);
}

std::optional<QByteArray> readBytes(const SqlValue& v) {
    if (auto b = std::get_if<QByteArray>(&v)) return *b;
    if (auto s = std::get_if<QString>(&v)) return s->toUtf8();
    if (auto i = std::get_if<qint64>(&v)) return QByteArray::number(*i);
    if (auto d = std::get_if<double>(&v)) return QByteArray::number(*d, 'g', 17);
    return std::nullopt;
}

}  // namespace qv::db
