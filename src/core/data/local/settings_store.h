#pragma once

#include "core/async/stream.h"
#include "core/data/local/app_database.h"
#include "core/data/local/settings_keys.h"

#include <QCoroTask>

#include <optional>

namespace qv::db {

// String settings kept in "sync_state". Holds nothing but the database: every read is a query.
class SettingsStore {
public:
    explicit SettingsStore(const AppDatabase& db) : _db(db) {}

    QCoro::Task<std::optional<QString>> read(QString key) const;
    QCoro::Task<void> write(QString key, QString value) const;
    QCoro::Task<int> remove(QString key) const;
    // The key's value now and after every change of the table, repeats included.
    Stream<std::optional<QString>> watch(QString key) const;

    // The same operations inside a transaction body (they join it).
    static std::optional<QString> read(Tx& tx, const QString& key);
    static void write(Tx& tx, const QString& key, const QString& value);
    static int remove(Tx& tx, const QString& key);

    const AppDatabase& database() const { return _db; }

private:
    const AppDatabase& _db;
};

}  // namespace qv::db
