#pragma once

#include "core/async/lifetime.h"
#include "core/data/local/settings_store.h"
#include "core/data/remote/sync_api.h"
#include "core/data/repositories/session.h"
#include "core/data/repositories/terminal_config.h"
#include "core/security/secure_store.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace qv {

// The terminal's binding to a server and the staff PIN sign-in. There is no offline sign-in:
// every PIN is checked by the server.
class AuthRepository {
public:
    // Runs after the server accepted a sign-in and before anything of it is stored (the
    // container clears the demonstration data here).
    using LoginAction = std::function<QCoro::Task<void>()>;

    AuthRepository(SyncApi& api, const db::SettingsStore& settings, SecureStore& secureStore, LoginAction onLogin);

    // Nothing unless all three entries are stored (empty texts count).
    QCoro::Task<std::optional<TerminalConfig>> readConfig() const;
    // The address trimmed; the codes trimmed and upper-cased.
    QCoro::Task<void> saveConfig(TerminalConfig config) const;
    // Fails with ApiException; a refused role stores nothing and leaves the demo data.
    QCoro::Task<Session> loginWithPin(QString pin) const;
    // The saved session when both it and the access token are stored.
    QCoro::Task<std::optional<Session>> restore() const;
    // Forgets the token and the session; the terminal's binding stays.
    QCoro::Task<void> logout() const;

private:
    SyncApi& _api;
    db::SettingsStore _settings;
    SecureStore& _secureStore;
    LoginAction _onLogin;
    // Last: a sign-in answered after this went stores nothing.
    Lifetime _life;
};

}  // namespace qv
