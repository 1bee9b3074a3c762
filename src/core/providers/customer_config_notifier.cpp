/*
 * Reads and stores the customer terminal's server address, branch and optional table, and
 * publishes them as one state. `save` settles the address, looks up the table, signs the customer
 * out if the server changes, writes the settings one by one and finally calls `reload`, which is
 * what makes the new values visible. As with the account, each wait is followed by a check that
 * the notifier still exists.
 */
#include "core/providers/customer_config_notifier.h"

#include "core/data/local/settings_keys.h"
#include "core/data/local/settings_store.h"
#include "core/data/remote/customer_sign_in.h"

namespace qv {
namespace {
QString key(const char* k) { return QString::fromLatin1(k); }
}  // namespace

CustomerConfigNotifier::CustomerConfigNotifier(db::SettingsStore& settings, TableLookup lookupTable, SignOut signOut)
    : Notifier(AsyncValue<std::optional<CustomerConfig>>::loading()), _settings(settings), _lookupTable(std::move(lookupTable)),
      _signOut(std::move(signOut)) {}

CustomerConfigNotifier::~CustomerConfigNotifier() { _life.end(); }

// Static and free of notifier state, so it can run against any settings store. Address and branch
// are required; the table token and name stay empty when not stored.
QCoro::Task<std::optional<CustomerConfig>> CustomerConfigNotifier::readConfig(db::SettingsStore& settings) {
    const auto url = co_await settings.read(key(keys::serverUrl));
    auto branch = co_await settings.read(key(keys::customerBranch));
    // The customer's own branch wins; the terminal's branch code is used only when none is stored.
    if (!branch) branch = co_await settings.read(key(keys::branchCode));
    if (!url || !branch) co_return std::nullopt;
    CustomerConfig config;
    config.serverUrl = *url;
    config.branchCode = *branch;
    config.tableToken = co_await settings.read(key(keys::customerTableToken));
    config.tableName = co_await settings.read(key(keys::customerTableName));
    co_return config;
}

QCoro::Task<void> CustomerConfigNotifier::reload() {
    const Lifetime::Alive alive = _life.alive();
    // The first load starts from the constructor's loading state, so only later reloads need to
    // announce themselves.
    if (!state().isLoading()) setState(AsyncValue<std::optional<CustomerConfig>>::reloading(state()));
    std::optional<CustomerConfig> config;
    std::exception_ptr error;
    try {
        config = co_await readConfig(_settings);
    } catch (...) {
        error = std::current_exception();
    }
    if (!alive) co_return;
    if (error) {
        setState(AsyncValue<std::optional<CustomerConfig>>::errorAfter(state(), error));
    } else {
        setState(AsyncValue<std::optional<CustomerConfig>>::data(config));
    }
}

QCoro::Task<bool> CustomerConfigNotifier::staffTerminal() {
    // A code made only of spaces counts as no code.
    const auto code = co_await _settings.read(key(keys::terminalCode));
    co_return code.has_value() && !code->trimmed().isEmpty();
}

QCoro::Task<void> CustomerConfigNotifier::save(QString branch, QString address, QString table) {
    const Lifetime::Alive alive = _life.alive();
    const std::optional<QString> previousUrl = co_await _settings.read(key(keys::serverUrl));
    if (!alive) co_return;
    QString url = address.trimmed();
    // Staff PINs and tokens go to the terminal's own server; a customer screen never moves it.
    if (co_await staffTerminal() && previousUrl) url = *previousUrl;
    if (!alive) co_return;

    // Typed branch codes are normalised: " ab1 " becomes "AB1".
    QString branchCode = branch.trimmed().toUpper();
    const QString tableCode = table.trimmed();
    // Asked before anything changes, so a failed lookup leaves the address and the session alone.
    std::optional<CustomerTable> found;
    // An empty table code skips the lookup and means a terminal without a table.
    if (!tableCode.isEmpty()) found = co_await _lookupTable(url, tableCode);
    if (!alive) co_return;

    // A customer token belongs to the server that issued it.
    if (!previousUrl || previousUrl->trimmed() != url) co_await _signOut();
    if (!alive) co_return;
    co_await _settings.write(key(keys::serverUrl), url);
    if (!alive) co_return;
    if (found) {
        // The table decides the branch: with "AB1" typed and a table found in "CD2", "CD2" is
        // stored.
        branchCode = found->branchCode;
        co_await _settings.write(key(keys::customerTableToken), tableCode);
        if (!alive) co_return;
        co_await _settings.write(key(keys::customerTableName), found->table);
    } else {
        // Removed so that a table from an earlier setup does not stay attached to this
        // configuration.
        co_await _settings.remove(key(keys::customerTableToken));
        if (!alive) co_return;
        co_await _settings.remove(key(keys::customerTableName));
    }
    if (!alive) co_return;
    co_await _settings.write(key(keys::customerBranch), branchCode);
    if (!alive) co_return;
    co_await reload();
}

}  // namespace qv
