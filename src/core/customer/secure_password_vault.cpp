/*
 * Keeps the password under one entry of the secure store, and all three operations share that key.
 * Store errors end here; other exceptions still reach the caller.
 */
#include "core/customer/secure_password_vault.h"

#include "core/data/local/settings_keys.h"
#include "core/security/secure_store.h"
#include "core/security/secure_store_error.h"

namespace qv {
namespace {
QString entry() { return QString::fromLatin1(keys::secureCustomerPassword); }
}  // namespace

QCoro::Task<std::optional<QString>> SecurePasswordVault::read() {
    try {
        // Awaited inside the try, so an error raised while the store works is caught too;
        // returning the task unawaited would let it escape.
        co_return co_await _store.read(entry());
    } catch (const SecureStoreError&) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> SecurePasswordVault::write(QString password) {
    try {
        co_await _store.write(entry(), password);
    } catch (const SecureStoreError&) {
    }
}

QCoro::Task<void> SecurePasswordVault::remove() {
    try {
        co_await _store.remove(entry());
    } catch (const SecureStoreError&) {
    }
}

}  // namespace qv
