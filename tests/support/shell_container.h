#pragma once

#include "core/di/container.h"
#include "core/providers/core_providers.h"
#include "core/security/memory_secure_store.h"
#include "support/test_database.h"

#include <memory>
#include <vector>

namespace qv::test {

// A service container as the program builds it, over a real database file in a temporary
// folder and the in-memory secure store. Further overrides (a fake location service, say) are
// added by the test.
class ShellContainer {
public:
    explicit ShellContainer(std::vector<ProviderOverride> extra = {}) {
        std::shared_ptr<db::AppDatabase> shared(database.db.get(), [](db::AppDatabase*) {});
        extra.push_back(databaseProvider.overrideWithValue(shared));
        extra.push_back(secureStoreProvider.overrideWithValue(secrets));
        container = std::make_unique<Container>(std::move(extra));
    }
    ~ShellContainer() {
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
