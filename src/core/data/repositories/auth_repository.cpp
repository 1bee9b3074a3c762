/*
 * Signs a user in with a PIN and keeps the result across restarts, split between two stores: the
 * token goes to the secure store, the session and terminal settings to the settings store. Signing
 * in needs a saved configuration first, and restoring needs both token and session text. The
 * coroutines can outlive the repository, so they take a life token at the start and test it after
 * waiting.
 */
#include "core/data/repositories/auth_repository.h"

#include "core/data/remote/api_exception.h"

namespace qv {

AuthRepository::AuthRepository(SyncApi& api, const db::SettingsStore& settings, SecureStore& secureStore,
                               LoginAction onLogin)
    : _api(api), _settings(settings), _secureStore(secureStore), _onLogin(std::move(onLogin)) {}

QCoro::Task<std::optional<TerminalConfig>> AuthRepository::readConfig() const {
    const std::optional<QString> serverUrl = co_await _settings.read(keys::serverUrl);
    const std::optional<QString> branchCode = co_await _settings.read(keys::branchCode);
    const std::optional<QString> terminalCode = co_await _settings.read(keys::terminalCode);
    // A partly filled configuration counts as none, so callers get three present values or
    // nothing.
    if (!serverUrl || !branchCode || !terminalCode) co_return std::nullopt;
    co_return TerminalConfig{*serverUrl, *branchCode, *terminalCode};
}

QCoro::Task<void> AuthRepository::saveConfig(TerminalConfig config) const {
    co_await _settings.write(keys::serverUrl, config.serverUrl.trimmed());
    // Codes are stored trimmed and in upper case, so " suc1 " is kept as "SUC1"; the server
    // address above keeps its case.
    co_await _settings.write(keys::branchCode, config.branchCode.trimmed().toUpper());
    co_await _settings.write(keys::terminalCode, config.terminalCode.trimmed().toUpper());
}

QCoro::Task<Session> AuthRepository::loginWithPin(QString pin) const {
    // Taken before the first suspension, while this object surely exists; after a wait, members
    // may be used only if it still holds.
    const Lifetime::Alive alive = _life.alive();
    const std::optional<TerminalConfig> config = co_await readConfig();
    if (!alive) throw ApiException::noAnswer();
    if (!config) throw ApiException(QStringLiteral("Falta configurar esta terminal."), false);

    const LoginResult answer =
        co_await _api.loginWithPin(config->serverUrl, config->branchCode, pin, config->terminalCode);
    // Gone while the server answered (the program ends): nothing of this sign-in is kept.
    if (!alive) throw ApiException::noAnswer();

    const std::optional<AppRole> role = appRoleFromName(answer.role);
    // An unknown or empty role is refused like the two excluded ones, before anything is stored or
    // onLogin runs.
    if (!role || *role == AppRole::comensal || *role == AppRole::mesa) {
        throw ApiException(QStringLiteral("El rol \"") + answer.role + QStringLiteral("\" no tiene acceso a la terminal."),
                           false);
    }

    Session session;
    session.role = *role;
    session.displayName = answer.userName;
    session.userId = answer.userId;
    session.tableId = answer.tableId;
    session.terminalCode = answer.terminalCode;
    session.branchName = answer.branchName;
    session.branchId = answer.branchId;

    // Demo data go first, so nothing of this sign-in is cleared with them.
    if (_onLogin) co_await _onLogin();
    if (!alive) throw ApiException::noAnswer();

    co_await _secureStore.write(keys::secureToken, answer.token);
    if (!alive) throw ApiException::noAnswer();
    co_await _settings.write(keys::session, dumpJson(session.toJson()));
    if (answer.realtime) {
        co_await _settings.write(keys::realtime, dumpJson(answer.realtime->toJson()));
    } else {
        // Without this, settings saved by an earlier sign-in would outlive an answer that carries
        // none.
        co_await _settings.remove(keys::realtime);
    }

    // The counter only ever rises. Read and written in one step, so a number the order
    // numbering takes meanwhile is never written back lower.
    const qint64 serverNext = answer.nextOrderNumber;
    // With 40 stored, a server value of 35 changes nothing and 52 is written. A missing or
    // unreadable number counts as 1.
    co_await _settings.database().transaction([serverNext](db::Tx& tx) {
        bool ok = false;
        qint64 stored = db::SettingsStore::read(tx, keys::nextOrderNumber).value_or(QString()).toLongLong(&ok);
        if (!ok) stored = 1;
        if (stored < serverNext) db::SettingsStore::write(tx, keys::nextOrderNumber, QString::number(serverNext));
    });
    co_return session;
}

QCoro::Task<std::optional<Session>> AuthRepository::restore() const {
    const Lifetime::Alive alive = _life.alive();
    const std::optional<QString> text = co_await _settings.read(keys::session);
    // Nobody signed in: the secure store is left alone (it may not be running on this desktop).
    if (!text || !alive) co_return std::nullopt;
    const std::optional<QString> token = co_await _secureStore.read(keys::secureToken);
    // Session text without a token is not a sign-in.
    if (!token) co_return std::nullopt;
    co_return std::optional<Session>(Session::fromJson(parseJson(*text)));
}

QCoro::Task<void> AuthRepository::logout() const {
    const Lifetime::Alive alive = _life.alive();
    // The token goes first: once it is gone, restore finds nobody signed in, even if the session
    // text stays behind.
    co_await _secureStore.remove(keys::secureToken);
    if (!alive) co_return;
    co_await _settings.remove(keys::session);
}

}  // namespace qv
