/*
 * Serves the secret store's coroutine interface from one hash map without waiting on anything.
 * Writing an existing key replaces its value, and removing an absent one changes nothing.
 */
#include "core/security/memory_secure_store.h"

namespace qv {

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key) { co_return value(key); }

QCoro::Task<void> MemorySecureStore::write(QString key, QString value) {
    _values.insert(key, value);
    co_return;
}

QCoro::Task<void> MemorySecureStore::remove(QString key) {
    _values.remove(key);
    co_return;
}

std::optional<QString> MemorySecureStore::value(const QString& key) const {
    auto it = _values.constFind(key);
    if (it == _values.constEnd()) return std::nullopt;
    return *it;
}

}  // namespace qv
