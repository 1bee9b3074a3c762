/*
 * Builds table specs from the literals of a table declaration and answers column questions for the
 * descriptors. The references handed out pair the descriptor's alias with a pointer into its spec,
 * so they depend on the spec staying alive and unchanged.
 */
#include "core/data/local/table_base.h"

namespace qv::db {

std::vector<ColumnRef> TableBase::columns() const {
    std::vector<ColumnRef> out;
    for (const auto& c : _spec->columns) out.emplace_back(_alias, &c);
    return out;
}

std::vector<ColumnRef> TableBase::primaryKey() const {
    std::vector<ColumnRef> out;
    for (const auto& k : _spec->primaryKey) out.emplace_back(_alias, _spec->column(k));
    return out;
}

const ColumnSpec* TableBase::specColumn(const char* sqlName) const {
    const ColumnSpec* c = _spec->column(QString::fromLatin1(sqlName));
    // A misspelt name stops here while the descriptor is being constructed, instead of passing on
    // a null pointer.
    if (!c) throw std::logic_error(std::string("unknown column ") + sqlName);
    return c;
}

TableSpec makeTableSpec(const char* schema, const char* record, const char* companion, const char* sqlName,
                        const char* accessor, const char* key, bool hasRowid, std::vector<ColumnSpec> columns) {
    TableSpec t;
    t.schemaName = QString::fromLatin1(schema);
    t.recordName = QString::fromLatin1(record);
    t.companionName = QString::fromLatin1(companion);
    t.name = QString::fromLatin1(sqlName);
    t.accessor = QString::fromLatin1(accessor);
    // The key "a, b" splits into "a" and " b", which the loop then trims to "b"; an empty string
    // gives an empty key.
    t.primaryKey = QString::fromLatin1(key).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (auto& k : t.primaryKey) k = k.trimmed();
    t.hasRowid = hasRowid;
    t.columns = std::move(columns);
    return t;
}

}  // namespace qv::db
