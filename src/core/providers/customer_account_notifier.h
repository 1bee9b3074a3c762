#pragma once

#include "core/async/lifetime.h"
#include "core/customer/customer_profile.h"
#include "core/customer/password_recovery.h"
#include "core/di/async_value.h"
#include "core/di/notifier.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

class CustomerApi;
class PasswordVault;
class SecureStore;
class SocialSignIn;
namespace db {
class SettingsStore;
}

// The signed-in customer, or none. The only place that signs in, registers, edits the profile,
// recovers or changes the password and signs out. The token lives in the secure store, the
// password in the vault.
class CustomerAccountNotifier : public Notifier<AsyncValue<std::optional<CustomerProfile>>> {
public:
    struct Services {
        db::SettingsStore& settings;
        SecureStore& secrets;
        CustomerApi& api;
        PasswordVault& vault;
        SocialSignIn& social;
        // Tells the screens showing the stored password to read it again.
        std::function<void()> passwordChanged;
        // Drops what was loaded for the customer before (reservations and the like).
        std::function<void()> customerChanged;
    };

    explicit CustomerAccountNotifier(Services services);
    ~CustomerAccountNotifier() override;

    // Restores the signed-in customer from the stored profile and token.
    QCoro::Task<void> load();

    QCoro::Task<void> login(QString login, QString password);
    // Gives the password the server generated.
    QCoro::Task<QString> registerCustomer(QString name, QString phone, QString email);
    // False when the customer cancelled the provider's sign-in.
    QCoro::Task<bool> socialLogin(QString provider);
    QCoro::Task<CustomerProfile> refresh();
    QCoro::Task<CustomerProfile> updateProfile(QString phone);
    QCoro::Task<PasswordRecovery> forgotPassword(QString login);
    QCoro::Task<void> resetPassword(QString code, QString login, QString password);
    QCoro::Task<QString> changePassword(std::optional<QString> currentPassword, QString password);
    QCoro::Task<void> logout();

    // The signed-in profile, when one is known.
    std::optional<CustomerProfile> profile() const;

private:
    QCoro::Task<void> _store(QString token, CustomerProfile profile);
    QCoro::Task<void> _saveProfile(CustomerProfile profile);
    QCoro::Task<void> _remember(QString password);
    void _set(std::optional<CustomerProfile> profile);

    Services _s;
    // Last: an operation still waiting on the server or the stores stops when this goes.
    Lifetime _life;
};

}  // namespace qv
