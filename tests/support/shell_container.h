#pragma once

#include "core/di/container.h"
#include "core/hub/hub_server.h"
#include "core/providers/core_providers.h"
#include "core/providers/sync_providers.h"
#include "core/security/memory_secure_store.h"
#include "core/sync/sync_controller.h"
#include "support/test_database.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace qv::test {

// A service container as the program builds it, over a real database file in a temporary
// folder and the in-memory secure store; the LAN hub listens on 127.0.0.1 only and the realtime
// client reconnects quickly. Further overrides (a fake location service, say) are added by the
// test and win over these.
class ShellContainer {
public:
    explicit ShellContainer(std::vector<ProviderOverride> extra = {}) {
        std::vector<ProviderOverride> overrides;
        std::shared_ptr<db::AppDatabase> shared(database.db.get(), [](db::AppDatabase*) {});
        overrides.push_back(databaseProvider.overrideWithValue(shared));
        overrides.push_back(secureStoreProvider.overrideWithValue(secrets));
        overrides.push_back(hubServerProvider.overrideWith([](Ref&) {
            return createPlatformHubServer(HubServerOptions{.bindAddress = QHostAddress(QHostAddress::LocalHost),
                                                            .port = 0,
                                                            .addresses = [] { return QList<QHostAddress>{}; }});
        }));
        overrides.push_back(syncControllerProvider.overrideWith([](Ref& ref) {
            using namespace std::chrono_literals;
            return makeSyncController(
                ref, SyncController::Options{.realtimeInterval = [](std::chrono::seconds) { return 50ms; }});
        }));
        for (auto& o : extra) overrides.push_back(std::move(o));  // later overrides win
        container = std::make_unique<Container>(std::move(overrides));
    }
    ~ShellContainer() {
        // A sync run still under way would outlive the objects it uses.
        if (container->isBuilt(syncControllerProvider)) {
            auto& sync = container->notifier(syncControllerProvider);
            sync.stop();
            if (!waitUntil([&] { return !sync.isRunning(); })) ADD_FAILURE() << "the sync never stopped";
        }
        container->dispose();
        container.reset();
    }

    Container& operator*() { return *container; }
    Container* operator->() { return container.get(); }
    db::SettingsStore settings() const { return database.settings(); }

    TestDatabase database;
    std::shared_ptr<MemorySecureStore> secrets = std::make_shared<MemorySecureStore>();
    std::unique_ptr<Container> container;
};

}  // namespace qv::test
