#pragma once

#include "core/di/notifier_provider.h"
#include "core/di/provider.h"
#include "core/hub/hub_client.h"
#include "core/hub/hub_server.h"
#include "core/hub/hub_store.h"
#include "core/hub/local_op_applier.h"
#include "core/sync/lan_sync.h"
#include "core/sync/sync_controller.h"
#include "core/sync/sync_engine.h"

namespace qv {

// Push and pull with the staff server.
extern const Provider<SyncEngine> syncEngineProvider;
// The LAN hub server (every IPv4 interface, port 8765); stopped when the container is disposed.
extern const Provider<HubServer> hubServerProvider;
// The hub's relay log over the shared database and applier.
extern const Provider<HubStore> hubStoreProvider;
// The hub's HTTP client (2 s to connect, 5 s to receive).
extern const Provider<HubClient> hubClientProvider;
// Replays other terminals' operations on this terminal's tables.
extern const Provider<LocalOpApplier> localOpApplierProvider;
// The LAN exchange used while the server is away.
extern const Provider<LanSync> lanSyncProvider;
// The sync controller; its state is the SyncStatus the screens watch.
extern const NotifierProvider<SyncController> syncControllerProvider;
// A sync controller over the container's services (what the provider builds; overrides pass their
// own options).
std::shared_ptr<SyncController> makeSyncController(Ref& ref, SyncController::Options options = {});

}  // namespace qv
