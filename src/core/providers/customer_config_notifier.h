#pragma once

#include "core/async/lifetime.h"
#include "core/customer/customer_config.h"
#include "core/di/async_value.h"
#include "core/di/notifier.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

struct CustomerTable;
namespace db {
class SettingsStore;
}

// The customer terminal's configuration: none until a server address and a branch code are
// stored (a staff terminal is configured for its own branch).
class CustomerConfigNotifier : public Notifier<AsyncValue<std::optional<CustomerConfig>>> {
public:
    // Signs the customer out; run before the server address changes.
    using SignOut = std::function<QCoro::Task<void>()>;
    // Looks a table code up on the given server address.
    using TableLookup = std::function<QCoro::Task<CustomerTable>(QString serverUrl, QString code)>;

    CustomerConfigNotifier(db::SettingsStore& settings, TableLookup lookupTable, SignOut signOut);
    ~CustomerConfigNotifier() override;

    // Reads the configuration again from the settings.
    QCoro::Task<void> reload();
    // Stores what the setup form typed and reloads. A failing table lookup (ApiException) leaves
    // every setting and the signed-in customer as they were.
    QCoro::Task<void> save(QString branch, QString address, QString table);
    // Whether this terminal was set up for staff (it has a terminal code): its server address is
    // then not the customer's to change.
    QCoro::Task<bool> staffTerminal();

    static QCoro::Task<std::optional<CustomerConfig>> readConfig(db::SettingsStore& settings);

private:
    db::SettingsStore& _settings;
    TableLookup _lookupTable;
    SignOut _signOut;
    // Last: a save or reload still waiting on the server or the database stops when this goes.
    Lifetime _life;
};

}  // namespace qv
