/*
 * Turns column and table declarations into SQL text, and joins conditions with their bound values.
 * Defaults are written into the schema as literals, so they are escaped here, while condition
 * values stay behind placeholders. createTableSql puts each column's definitionSql in declared
 * order and adds the key last.
 */
#include "core/data/local/column.h"

#include <QLocale>

#include <cmath>

namespace qv::db {

// Doubling inner quotes keeps the name one identifier: a"b becomes "a""b".
QString quoteIdent(const QString& name) {
    QString n = name;
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

static QString realLiteral(double d) {
    // Shortest form that reads back the same value, in plain decimals unless the number is huge or
    // tiny ('g' with a fixed precision would turn 1500 into 1.5e+03).
    const double a = std::fabs(d);
    // Zero is tested by itself because it lies below the lower bound and would otherwise take the
    // exponent form.
    const bool plain = a == 0.0 || (a >= 1e-6 && a < 1e21);
    QString s = QString::number(d, plain ? 'f' : 'g', QLocale::FloatingPointShortest);
    // Marks a whole number as real: 1500 comes out as "1500" and becomes "1500.0", while 1e+21
    // already has its exponent and stays as it is.
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')) && !s.contains(QLatin1String("inf")) &&
        !s.contains(QLatin1String("nan")))
        s += QStringLiteral(".0");
    return s;
}

QString defaultLiteral(const SqlValue& v, ColumnType t) {
    if (auto i = std::get_if<qint64>(&v)) {
        // An integer default on a real column is written as real, so 0 becomes 0.0.
        if (t == ColumnType::Real) return realLiteral(double(*i));
        return QString::number(*i);
    }
    if (auto d = std::get_if<double>(&v)) return realLiteral(*d);
    if (auto s = std::get_if<QString>(&v)) {
        QString q = *s;
        q.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + q + QLatin1Char('\'');
    }
    // Whatever is neither an integer, a double nor a text ends up as NULL.
    return QStringLiteral("NULL");
}

QString ColumnSpec::definitionSql() const {
    QString s = quoteIdent(sqlName) + QLatin1Char(' ') + columnTypeSql(type);
    s += nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL");
    // No stored default means no DEFAULT clause, which differs from a stored null, written as
    // DEFAULT NULL.
    if (defaultValue) s += QStringLiteral(" DEFAULT ") + defaultLiteral(*defaultValue, type);
    if (!constraint.isEmpty()) s += QLatin1Char(' ') + constraint;
    return s;
}

bool TableSpec::hasAutoIncrement() const {
    for (const auto& c : columns)
        if (c.autoIncrement) return true;
    return false;
}

// Matches the exact, case-sensitive name. The pointer leads into the columns vector and is invalid
// once that vector changes; an unknown name gives null.
const ColumnSpec* TableSpec::column(const QString& sqlName) const {
    for (const auto& c : columns)
        if (c.sqlName == sqlName) return &c;
    return nullptr;
}

QString TableSpec::createTableSql() const {
    QStringList defs;
    for (const auto& c : columns) defs << c.definitionSql();
    QString s = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoteIdent(name) + QStringLiteral(" (") +
                defs.join(QStringLiteral(", "));
    // SQLite accepts AUTOINCREMENT only within the column's own PRIMARY KEY and allows one key per
    // table, so that column's constraint must carry it. Other tables need at least one key name,
    // since an empty list would give invalid SQL.
    if (!hasAutoIncrement()) {
        QStringList keys;
        for (const auto& k : primaryKey) keys << quoteIdent(k);
        s += QStringLiteral(", PRIMARY KEY (") + keys.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    s += QStringLiteral(");");
    return s;
}

// The brackets keep each side whole when AND and OR are mixed. Placeholders are matched by
// position, so the left values must come first: "x = ?" with 1 and "y = ?" with 2 give the values
// 1, 2.
Expr operator&&(const Expr& a, const Expr& b) {
    Expr e{QLatin1Char('(') + a.sql + QStringLiteral(") AND (") + b.sql + QLatin1Char(')'), a.args};
    e.args += b.args;
    return e;
}

Expr operator||(const Expr& a, const Expr& b) {
    Expr e{QLatin1Char('(') + a.sql + QStringLiteral(") OR (") + b.sql + QLatin1Char(')'), a.args};
    e.args += b.args;
    return e;
}

Expr operator!(const Expr& a) { return {QStringLiteral("NOT (") + a.sql + QLatin1Char(')'), a.args}; }

Expr ColumnRef::inList(bool negate, QList<SqlValue> values) const {
    // An empty list becomes a constant: nothing is in it, so IN is 0 and NOT IN is 1, for null
    // columns as well.
    if (values.isEmpty()) return {negate ? QStringLiteral("1") : QStringLiteral("0"), {}};
    QStringList marks;
    // One placeholder per value, so three values give "(?, ?, ?)" and a long list counts against
    // SQLite's limit on bound parameters.
    for (qsizetype i = 0; i < values.size(); ++i) marks << QStringLiteral("?");
    return {qualifiedSql() + (negate ? QStringLiteral(" NOT IN (") : QStringLiteral(" IN (")) +
                marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
            std::move(values)};
}

}  // namespace qv::db
