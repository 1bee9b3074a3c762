#pragma once

#include "core/async/lifetime.h"
#include "core/data/local/app_database.h"
#include "core/data/local/settings_store.h"
#include "core/data/remote/sync_api.h"
#include "core/domain/clock.h"
#include "core/security/secure_store.h"
#include "core/sync/sync_report.h"

#include <QCoroTask>

#include <utility>

namespace qv {

// Moves data between the local database and the staff server: pushes the outbox, pulls the
// server's view of the branch back. Keeps no state of its own; progress lives in the outbox
// and the settings. Only the sync controller runs it, never two runs at once.
class SyncEngine {
public:
    // The LAN hub key from the pull goes to `secureStore`, never to the settings table.
    SyncEngine(const db::AppDatabase& db, SyncApi& api, const db::SettingsStore& settings,
               SecureStore& secureStore, Clock clock = systemNow);
    virtual ~SyncEngine() = default;
    SyncEngine(const SyncEngine&) = delete;
    SyncEngine& operator=(const SyncEngine&) = delete;

    // Push, then pull, then "last_sync_at". Every failure reaches the caller.
    virtual QCoro::Task<SyncReport> sync() const;

    // Sends the pending outbox in batches of `batchSize`, oldest first. Returns the counts
    // (applied, rejected). An ApiException reaches the caller after the first row of the failed
    // batch has noted the attempt.
    virtual QCoro::Task<std::pair<int, int>> push() const;

    // Fetches the server's view since the stored cursor and writes it in one transaction.
    // Returns the number of categories, products, tables and orders in the answer.
    virtual QCoro::Task<int> pull() const;

    static constexpr int batchSize = 50;

private:
    const db::AppDatabase& _db;
    SyncApi& _api;
    const db::SettingsStore& _settings;
    SecureStore& _secureStore;
    Clock _clock;
    // Last: a run still waiting on the server or the database when the engine goes stops there.
    Lifetime _life;
};

}  // namespace qv
