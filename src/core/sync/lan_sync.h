#pragma once

#include "core/data/local/app_database.h"
#include "core/data/local/settings_store.h"
#include "core/hub/hub_client.h"
#include "core/hub/hub_store.h"
#include "core/security/secure_store.h"
#include "core/sync/lan_report.h"
#include "core/sync/local_op_applier.h"

#include <QCoroTask>

namespace qv {

// One LAN exchange while the server is away: shares this terminal's relayed operations that
// the hub does not have yet and, on a terminal that is not the hub, applies everybody else's.
// The outbox stays as it is: the operations still reach the server at the next push.
class LanSync {
public:
    // The settings are read inside the exchange's own transactions, over the same database.
    LanSync(const db::AppDatabase& db, const db::SettingsStore& settings, HubClient& client,
            const LocalOpApplier& applier, SecureStore& secrets);

    // Fails with HubException when the hub is unknown or cannot be reached, and with the error
    // of an operation that cannot be applied for any reason other than its format.
    QCoro::Task<LanReport> exchange();

    // The hub store while this terminal serves the hub; the sync controller sets and clears it.
    HubStore* hub() const { return _hub; }
    void setHub(HubStore* hub) { _hub = hub; }

private:
    const db::AppDatabase* _db;
    HubClient* _client;
    const LocalOpApplier* _applier;
    SecureStore* _secrets;
    HubStore* _hub = nullptr;
};

}  // namespace qv
