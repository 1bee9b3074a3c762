/*
 * Reads, writes, removes and watches string values by key in one table. The overloads that take a
 * Tx work directly within that transaction, while the others are coroutines that await the
 * database.
 */
#include "core/data/local/settings_store.h"

namespace qv::db {

// A missing row gives nullopt, which differs from a stored empty string.
std::optional<QString> SettingsStore::read(Tx& tx, const QString& key) {
    const auto& t = tx.db().syncState();
    auto row = tx.getSingleOrNull(select(t).where(t.key.equals(key)));
    if (!row) return std::nullopt;
    return row->value;
}

void SettingsStore::write(Tx& tx, const QString& key, const QString& value) {
    const auto& t = tx.db().syncState();
    tx.insertOnConflictUpdate(t, SyncStateCompanion::insert({.key = key, .value = value}));
}

// Gives the number of rows deleted, 0 when the key was not there.
int SettingsStore::remove(Tx& tx, const QString& key) {
    const auto& t = tx.db().syncState();
    return int(tx.deleteWhere(t, t.key.equals(key)));
}

// The key is taken by value because the coroutine can be suspended after the caller's string is
// gone.
QCoro::Task<std::optional<QString>> SettingsStore::read(QString key) const {
    const auto& t = _db.syncState();
    auto row = co_await _db.getSingleOrNull(select(t).where(t.key.equals(key)));
    if (!row) co_return std::nullopt;
    co_return row->value;
}

QCoro::Task<void> SettingsStore::write(QString key, QString value) const {
    co_await _db.insertOnConflictUpdate(_db.syncState(), SyncStateCompanion::insert({.key = key, .value = value}));
}

QCoro::Task<int> SettingsStore::remove(QString key) const {
    const auto& t = _db.syncState();
    co_return int(co_await _db.deleteWhere(t, t.key.equals(key)));
}

// Emits nullopt while the key has no row, also after it is removed.
Stream<std::optional<QString>> SettingsStore::watch(QString key) const {
    const auto& t = _db.syncState();
    return _db.watchSingleOrNull(select(t).where(t.key.equals(key)))
        .map([](const std::optional<SyncStateData>& row) -> std::optional<QString> {
            if (!row) return std::nullopt;
            return row->value;
        });
}

}  // namespace qv::db
