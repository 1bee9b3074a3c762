#pragma once

#include "core/customer/password_vault.h"

namespace qv {

class SecureStore;

// The vault over the platform secure store, entry "customer_password". A failing store is
// treated as an empty one: the password is then simply not kept.
class SecurePasswordVault : public PasswordVault {
public:
    explicit SecurePasswordVault(SecureStore& store) : _store(store) {}

    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<void> write(QString password) override;
    QCoro::Task<void> remove() override;

private:
    SecureStore& _store;
};

}  // namespace qv
