/*
 * Assembles the two ways operations travel, the engine talking to the server and the exchange over
 * the LAN, and puts one controller over both. The hub store and the LAN exchange use the same
 * applier and database. The controller gets the hub and the exchange at once and looks the other
 * services up when needed.
 */
#include "core/providers/sync_providers.h"

#include "core/di/container.h"
#include "core/hub/http_hub_client.h"
#include "core/providers/core_providers.h"

namespace qv {

const Provider<SyncEngine> syncEngineProvider{"syncEngine", [](Ref& ref) {
    return std::make_shared<SyncEngine>(ref.watch(databaseProvider), ref.watch(syncApiProvider),
                                        ref.watch(settingsProvider), ref.watch(secureStoreProvider));
}};

const Provider<HubServer> hubServerProvider{"hubServer", [](Ref& ref) {
    std::shared_ptr<HubServer> server = createPlatformHubServer();
    std::weak_ptr<HubServer> weak = server;
    // The callback holds the server weakly, so it does not keep it alive; if the server is already
    // gone there is nothing to stop.
    ref.onDispose([weak] {
        if (auto s = weak.lock()) s->stop();
    });
    return server;
}};

const Provider<LocalOpApplier> localOpApplierProvider{"localOpApplier", [](Ref& ref) {
    return std::make_shared<LocalOpApplier>(ref.watch(databaseProvider));
}};

const Provider<HubStore> hubStoreProvider{"hubStore", [](Ref& ref) {
    return std::make_shared<HubStore>(ref.watch(databaseProvider), ref.watch(localOpApplierProvider));
}};

const Provider<HubClient> hubClientProvider{"hubClient", [](Ref&) -> std::shared_ptr<HubClient> {
    return std::make_shared<HttpHubClient>();
}};

const Provider<LanSync> lanSyncProvider{"lanSync", [](Ref& ref) {
    return std::make_shared<LanSync>(ref.watch(databaseProvider), ref.watch(settingsProvider),
                                     ref.watch(hubClientProvider), ref.watch(localOpApplierProvider),
                                     ref.watch(secureStoreProvider));
}};

std::shared_ptr<SyncController> makeSyncController(Ref& ref, SyncController::Options options) {
    Container* c = &ref.container();
    // The hub and the LAN exchange must exist by now, as their plain addresses are passed on. The
    // others are getters, looked up when the controller calls them; they capture the container
    // because they outlive this call.
    SyncController::Services services{
        .hub = &ref.read(hubServerProvider),
        .lan = &ref.read(lanSyncProvider),
        .engine = [c]() -> SyncEngine& { return c->read(syncEngineProvider); },
        .secrets = [c]() -> SecureStore& { return c->read(secureStoreProvider); },
        .hubStore = [c]() -> HubStore& { return c->read(hubStoreProvider); },
        .api = [c]() -> SyncApi& { return c->read(syncApiProvider); },
        .settings = [c]() -> const db::SettingsStore& { return c->read(settingsProvider); },
    };
    return std::make_shared<SyncController>(ref, std::move(services), std::move(options));
}

const NotifierProvider<SyncController> syncControllerProvider{"syncController",
                                                              [](Ref& ref) { return makeSyncController(ref); }};

}  // namespace qv
