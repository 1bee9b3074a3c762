#pragma once

#include "core/async/lifetime.h"
#include "core/data/local/app_database.h"
#include "core/data/local/settings_store.h"
#include "core/hub/hub_client.h"
#include "core/hub/hub_store.h"
#include "core/hub/local_op_applier.h"
#include "core/security/secure_store.h"
#include "core/sync/lan_report.h"

#include <QCoroTask>

#include <chrono>

namespace qv {

// One LAN exchange while the server is away: shares this terminal's relayed operations that
// the hub does not have yet and, on a terminal that is not the hub, applies everybody else's.
// The outbox stays as it is: the operations still reach the server at the next push.
// "relay_sent" holds every operation this terminal must never take from a hub: its own once a
// hub has them, and the others' once applied. The place in the hub's log is kept per hub
// identity, so a hub at a new address continues and another hub starts over without replay.
class LanSync {
public:
    // A page shared with the hub holds at most this many operations and bytes of JSON (one
    // operation larger than that goes alone), so it crosses a slow link well within the hub's
    // and the client's deadlines; one exchange shares at most this many pages, then reads.
    static constexpr int sharePageOps = 500;
    static constexpr qint64 sharePageBytes = 128 * 1024;
    static constexpr int sharePagesPerExchange = 16;
    // Reading the hub's log goes on page after page while the hub holds more, and starts no
    // page after this long, so one exchange stays well inside the sync period.
    static constexpr std::chrono::milliseconds readBudget{8000};

    // The settings are read inside the exchange's own transactions, over the same database.
    LanSync(const db::AppDatabase& db, const db::SettingsStore& settings, HubClient& client,
            const LocalOpApplier& applier, SecureStore& secrets);

    // Fails with HubException when the hub is unknown, cannot be reached or changes during the
    // exchange, and with the error of an operation that cannot be applied for any reason other
    // than its format.
    QCoro::Task<LanReport> exchange();

    // The hub store while this terminal serves the hub; the sync controller sets and clears it.
    HubStore* hub() const { return _hub; }
    void setHub(HubStore* hub) { _hub = hub; }

private:
    // On the hub terminal: its own operations go into its log.
    QCoro::Task<void> _logOwn(HubStore& hub);
    // On any other terminal: shares with the hub at the stored address, then reads its log.
    QCoro::Task<void> _exchangeWithHub();

    const db::AppDatabase* _db;
    HubClient* _client;
    const LocalOpApplier* _applier;
    SecureStore* _secrets;
    HubStore* _hub = nullptr;
    // Last: an exchange still waiting on the hub or the database when this goes stops there.
    Lifetime _life;
};

}  // namespace qv
