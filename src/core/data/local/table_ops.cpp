/*
 * Supplies the per-type parts of the record functions: text, JSON and hash for each kind of field,
 * and the wording of mapping and validation errors. The templates in table_ops.h visit the members
 * and call these overloads by field type, passing the hash of one member on as the seed of the
 * next. Equal values must give equal hashes, which shapes the cases for zero and for date-times.
 */
#include "core/data/local/table_ops.h"

#include <cstring>

namespace qv::db {
namespace detail {

QString valueText(qint64 v) { return QString::number(v); }
QString valueText(double v) { return defaultLiteral(SqlValue(v), ColumnType::Real); }
QString valueText(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
QString valueText(const QString& v) { return v; }
QString valueText(const QDateTime& v) {
    // An invalid date-time prints like an empty optional.
    if (!v.isValid()) return QStringLiteral("null");
    const bool utc = v.timeSpec() == Qt::UTC;
    // Times in a zone or with a fixed offset are first shifted to local time; only UTC ones keep
    // their clock time and get the Z.
    QString s = (utc ? v : v.toLocalTime()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (utc) s += QLatin1Char('Z');
    return s;
}
QString valueText(const QByteArray& v) {
    QStringList parts;
    // Where char is signed, the byte FF would print as -1 without the cast; with it the text is
    // 255.
    for (char c : v) parts << QString::number(static_cast<unsigned char>(c));
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

nlohmann::ordered_json valueJson(qint64 v) { return v; }
nlohmann::ordered_json valueJson(double v) { return v; }
nlohmann::ordered_json valueJson(bool v) { return v; }
// The JSON library expects UTF-8, which toStdString produces.
nlohmann::ordered_json valueJson(const QString& v) { return v.toStdString(); }
// JSON carries milliseconds, whereas toSql stores seconds: one second after the epoch is 1000 here
// and 1 in the file.
nlohmann::ordered_json valueJson(const QDateTime& v) { return v.toMSecsSinceEpoch(); }
nlohmann::ordered_json valueJson(const QByteArray& v) {
    auto a = nlohmann::ordered_json::array();
    for (char c : v) a.push_back(static_cast<unsigned char>(c));
    return a;
}

size_t valueHash(qint64 v, size_t seed) { return qHashMulti(seed, v); }
// 0.0 and -0.0 compare equal, so both are hashed as 0.0.
size_t valueHash(double v, size_t seed) { return qHashMulti(seed, v == 0.0 ? 0.0 : v); }
size_t valueHash(bool v, size_t seed) { return qHashMulti(seed, v); }
size_t valueHash(const QString& v, size_t seed) { return qHashMulti(seed, v); }
// A UTC and a local time of the same instant hash alike although valueEquals tells them apart.
// That is only a collision; equal values still share a hash.
size_t valueHash(const QDateTime& v, size_t seed) { return qHashMulti(seed, v.toMSecsSinceEpoch()); }
size_t valueHash(const QByteArray& v, size_t seed) { return qHashMulti(seed, v); }

size_t sqlValueHash(const SqlValue& v, size_t seed) {
    return std::visit(
        [seed](const auto& x) -> size_t {
            using X = std::decay_t<decltype(x)>;
            // NULL has no content to hash, so a fixed number takes its place.
            if constexpr (std::is_same_v<X, std::monostate>) return qHashMulti(seed, 0x9e37);
            else if constexpr (std::is_same_v<X, double>) return qHashMulti(seed, x == 0.0 ? 0.0 : x);
            else return qHashMulti(seed, x);
        },
        v);
}

void throwNullInColumn(const TableSpec& t, const ColumnSpec& c, const QString& key) {
    throw RowMappingException(QStringLiteral("Cannot read %1 from %2: column \"%3\" (%4) is null or missing")
                                  .arg(t.recordName, t.name, key, c.member)
                                  .toStdString());
}

// Wraps the reader's message, which knows only the value, with the record, table, column and
// member.
void throwUnreadable(const TableSpec& t, const ColumnSpec& c, const QString& key, const std::exception& e) {
    throw RowMappingException(QStringLiteral("Cannot read %1 from %2: column \"%3\" (%4): %5")
                                  .arg(t.recordName, t.name, key, c.member, QString::fromUtf8(e.what()))
                                  .toStdString());
}

}  // namespace detail

// The change set comes first, then each refusal on a line of its own, such as "name: required but
// absent".
QString invalidDataMessage(const QString& companionText, const VerificationResult& r) {
    QString msg = QStringLiteral("Invalid data: ") + companionText;
    for (const auto& f : r.refused) msg += QStringLiteral("\n") + f.member + QStringLiteral(": ") + f.reason;
    return msg;
}

}  // namespace qv::db
