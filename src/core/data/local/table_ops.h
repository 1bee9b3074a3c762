/*
 * Implements once, for all declared tables, what would otherwise be written per table: checking a
 * change set, listing its columns, building records from rows, and comparing, hashing and printing
 * them. The functions take a table or record type and go through forEachMember, choosing the
 * handling of each member by overload on its type. Reading a result runs from columnPositions,
 * done once, to mapRowAt for each row, and the positions must come from a row of the same
 * statement and the same prefix.
 */
#pragma once

// Generic algorithms shared by all table declarations: integrity check, column map, row mapping,
// record equality/hash/text/JSON forms and the change set's text form.

#include "core/data/local/table_base.h"
#include "core/data/local/value.h"

#include <QHashFunctions>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

namespace qv::db {

namespace detail {
// Peels the optional off a field type: inner is what has to be read, and the flag says whether
// NULL is acceptable.
template <class T> struct IsOptional : std::false_type { using inner = T; };
template <class T> struct IsOptional<std::optional<T>> : std::true_type { using inner = T; };

QString valueText(qint64 v);
QString valueText(double v);
QString valueText(bool v);
QString valueText(const QString& v);
QString valueText(const QDateTime& v);
QString valueText(const QByteArray& v);
template <class T>
QString valueText(const std::optional<T>& v) { return v ? valueText(*v) : QStringLiteral("null"); }

nlohmann::ordered_json valueJson(qint64 v);
nlohmann::ordered_json valueJson(double v);
nlohmann::ordered_json valueJson(bool v);
nlohmann::ordered_json valueJson(const QString& v);
nlohmann::ordered_json valueJson(const QDateTime& v);
nlohmann::ordered_json valueJson(const QByteArray& v);
// An empty optional becomes an explicit JSON null, so the key stays in the object.
template <class T>
nlohmann::ordered_json valueJson(const std::optional<T>& v) { return v ? valueJson(*v) : nlohmann::ordered_json(nullptr); }

size_t valueHash(qint64 v, size_t seed);
size_t valueHash(double v, size_t seed);
size_t valueHash(bool v, size_t seed);
size_t valueHash(const QString& v, size_t seed);
size_t valueHash(const QDateTime& v, size_t seed);
size_t valueHash(const QByteArray& v, size_t seed);
template <class T>
size_t valueHash(const std::optional<T>& v, size_t seed) { return v ? valueHash(*v, seed) : qHashMulti(seed, 0x9e37); }

// Date-times are equal when they denote the same instant and are both UTC or both not.
template <class T>
bool valueEquals(const T& a, const T& b) { return a == b; }
// Qt's own comparison looks only at the instant. Without the second test a UTC time and a local
// one would be equal although valueText prints them differently.
inline bool valueEquals(const QDateTime& a, const QDateTime& b) {
    return a == b && (a.timeSpec() == Qt::UTC) == (b.timeSpec() == Qt::UTC);
}
template <class T>
bool valueEquals(const std::optional<T>& a, const std::optional<T>& b) {
    // Unwraps by hand rather than with the optional's own ==, which would bypass the date-time
    // rule above.
    if (a.has_value() != b.has_value()) return false;
    return !a || valueEquals(*a, *b);
}

size_t sqlValueHash(const SqlValue& v, size_t seed);

// A field that is not optional cannot hold null; the overload below is more specialized and is
// chosen for optionals.
template <class T>
bool isNullValue(const T&) { return false; }
template <class T>
bool isNullValue(const std::optional<T>& v) { return !v.has_value(); }

[[noreturn]] void throwNullInColumn(const TableSpec& t, const ColumnSpec& c, const QString& key);
[[noreturn]] void throwUnreadable(const TableSpec& t, const ColumnSpec& c, const QString& key, const std::exception& e);
}  // namespace detail

// Collects the refusals instead of stopping at the first. An absent member counts against the
// change set only when inserting and only in a Required column, so a change set with a single
// member passes when inserting is false.
template <class D>
VerificationResult verify(const typename D::Companion& c, bool inserting) {
    VerificationResult r;
    D::forEachMember([&](const ColumnSpec& col, auto, auto companionMember) {
        const auto& v = c.*companionMember;
        if (v.present()) {
            if (!col.nullable && detail::isNullValue(v.value()))
                r.refused.push_back({col.member, QStringLiteral("null is not allowed in this column")});
        } else if (inserting && col.onInsert == OnInsert::Required) {
            r.refused.push_back({col.member, QStringLiteral("required but absent")});
        }
    });
    return r;
}

QString invalidDataMessage(const QString& companionText, const VerificationResult& r);

// Has to run before the statement, since its exception tells the caller that nothing was written.
template <class D>
void ensureValid(const typename D::Companion& c, bool inserting) {
    auto r = verify<D>(c, inserting);
    if (!r.isValid()) throw InvalidDataException(invalidDataMessage(c.toString(), r).toStdString());
}

// An absent member gives no entry, while a present null gives an entry holding NULL. Callers can
// so tell a column left alone from one set to NULL.
template <class D>
ColumnMap columnMap(const typename D::Companion& c) {
    ColumnMap m;
    D::forEachMember([&](const ColumnSpec& col, auto, auto companionMember) {
        const auto& v = c.*companionMember;
        if (v.present()) m.push_back({col.sqlName, toSql(v.value())});
    });
    return m;
}

// Where each member's column sits in a statement's result rows ("id", or "t.id" under a prefix),
// in member order; -1 for a column the result lacks. Worked out once per statement, so every row
// after it is read by position.
template <class D>
std::vector<int> columnPositions(const ResultRow& row, const QString& prefix = {}) {
    std::vector<int> at;
    const QString keyPrefix = prefix.isEmpty() ? QString() : prefix + QLatin1Char('.');
    D::forEachMember([&](const ColumnSpec& col, auto, auto) {
        // With prefix "t" the column id is looked up as "t.id", and without one as "id".
        at.push_back(row.indexOf(keyPrefix.isEmpty() ? col.sqlName : keyPrefix + col.sqlName));
    });
    return at;
}

// A record from a row whose columns sit at `at` (from columnPositions of a row of the same
// statement).
template <class D>
typename D::Record mapRowAt(const ResultRow& row, const std::vector<int>& at, const QString& prefix = {}) {
    typename D::Record rec{};
    size_t i = 0;
    // Must live as long as the loop, because v below may refer to it. It holds NULL, so a column
    // the result lacks is treated like a stored NULL.
    const SqlValue missing;
    D::forEachMember([&](const ColumnSpec& col, auto recordMember, auto) {
        using Field = std::remove_cvref_t<decltype(rec.*recordMember)>;
        // The visit order matches the order in which columnPositions filled the list. The access
        // is unchecked, so at needs an entry for every member.
        const int p = at[i++];
        const SqlValue& v = p >= 0 ? row.values().at(p) : missing;
        // A lambda, so that the name is put together only when an error needs it and not for every
        // value read.
        auto key = [&] { return prefix.isEmpty() ? col.sqlName : prefix + QLatin1Char('.') + col.sqlName; };
        using Inner = typename detail::IsOptional<Field>::inner;
        std::optional<Inner> read;
        try {
            read = SqlReader<Inner>::read(v);
        } catch (const RowMappingException& e) {
            // The reader does not know where its value came from; this adds the place and keeps
            // its message.
            detail::throwUnreadable(D::tableSpec(), col, key(), e);
        }
        // Decided at compile time by the field type: an optional takes nullopt as it is, a bare
        // field cannot and throws.
        if constexpr (detail::IsOptional<Field>::value) {
            rec.*recordMember = std::move(read);
        } else {
            if (!read) detail::throwNullInColumn(D::tableSpec(), col, key());
            rec.*recordMember = std::move(*read);
        }
    });
    return rec;
}

// Looks the positions up anew at each call, which suits a single row. For many rows of one
// statement, call columnPositions once and then mapRowAt.
template <class D>
typename D::Record mapRow(const ResultRow& row, const QString& prefix = {}) {
    return mapRowAt<D>(row, columnPositions<D>(row, prefix), prefix);
}

// A record Order with id 1 and an empty note prints as Order(id: 1, note: null).
template <class R>
QString recordToString(const R& r) {
    QStringList parts;
    R::Table::forEachMember([&](const ColumnSpec& col, auto recordMember, auto) {
        parts << col.member + QStringLiteral(": ") + detail::valueText(r.*recordMember);
    });
    return R::Table::tableSpec().recordName + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

template <class R>
nlohmann::ordered_json recordToJson(const R& r) {
    // The ordered type keeps keys in insertion order, here the order of the column list. Keys are
    // member names, not SQL names.
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    R::Table::forEachMember([&](const ColumnSpec& col, auto recordMember, auto) {
        j[col.member.toStdString()] = detail::valueJson(r.*recordMember);
    });
    return j;
}

template <class R>
bool recordEquals(const R& a, const R& b) {
    bool equal = true;
    R::Table::forEachMember([&](const ColumnSpec&, auto recordMember, auto) {
        // The visit cannot be broken off, so once a difference is found the flag skips the
        // remaining comparisons.
        if (equal && !detail::valueEquals(a.*recordMember, b.*recordMember)) equal = false;
    });
    return equal;
}

// Change sets compare and hash by their column maps.
inline size_t columnMapHash(const ColumnMap& m, size_t seed = 0) {
    size_t h = seed;
    // Both name and value enter the hash, each step seeding the next, so the order of entries
    // counts. Maps from columnMap follow the column list and so agree in order.
    for (const auto& [name, value] : m) h = detail::sqlValueHash(value, qHashMulti(h, name));
    return h;
}

// Members are chained in list order, so the same two values swapped between members normally give
// another hash. A new field type needs a valueHash that agrees with valueEquals, or equal records
// could land in different buckets of a hash table.
template <class R>
size_t recordHash(const R& r, size_t seed = 0) {
    size_t h = seed;
    R::Table::forEachMember([&](const ColumnSpec&, auto recordMember, auto) { h = detail::valueHash(r.*recordMember, h); });
    return h;
}

// Keeps the two kinds of nothing apart: a present null prints as Value(null), an unset member as
// Value.absent().
template <class T>
QString memberText(const Value<T>& v) {
    return v.present() ? QStringLiteral("Value(") + detail::valueText(v.value()) + QLatin1Char(')')
                       : QStringLiteral("Value.absent()");
}

template <class C>
QString companionToString(const C& c) {
    QStringList parts;
    C::Table::forEachMember([&](const ColumnSpec& col, auto, auto companionMember) {
        parts << col.member + QStringLiteral(": ") + memberText(c.*companionMember);
    });
    // The requires test is settled at compile time, so the change sets of NoRowid tables, which
    // have no such member, still compile.
    if constexpr (requires { c.rowid; }) parts << QStringLiteral("rowid: ") + memberText(c.rowid);
    return C::Table::tableSpec().companionName + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

}  // namespace qv::db
