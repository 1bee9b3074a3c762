/*
 * Defines how the core services are built: the settings store on top of the database, the secret
 * store on its own, and a sync client that reads from both stores. Each builder asks for what it
 * needs through `ref.watch`, so the order of construction follows from the dependencies.
 */
#include "core/providers/core_providers.h"

#include "core/data/local/settings_keys.h"
#include "core/di/container.h"
#include "core/security/keychain_secure_store.h"

#include <QStandardPaths>

namespace qv {

db::DatabasePaths defaultDatabasePaths() {
    return {QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
            QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
}

const Provider<db::AppDatabase> databaseProvider{"database", [](Ref& ref) {
    auto db = std::make_shared<db::AppDatabase>(defaultDatabasePaths());
    std::weak_ptr<db::AppDatabase> weak = db;
    // Held weakly, so the callback does not keep the database alive by itself; when it is already
    // gone there is nothing to close.
    ref.onDispose([weak] {
        if (auto d = weak.lock()) d->close();
    });
    return db;
}};

const Provider<db::SettingsStore> settingsProvider{"settings", [](Ref& ref) {
    return std::make_shared<db::SettingsStore>(ref.watch(databaseProvider));
}};

const Provider<SecureStore> secureStoreProvider{"secureStore", [](Ref&) -> std::shared_ptr<SecureStore> {
    return std::make_shared<KeychainSecureStore>();
}};

const Provider<HttpSyncApi> syncApiProvider{"syncApi", [](Ref& ref) {
    db::SettingsStore* settings = &ref.watch(settingsProvider);
    SecureStore* secrets = &ref.watch(secureStoreProvider);
    return std::make_shared<HttpSyncApi>(
        [settings]() { return settings->read(QString::fromLatin1(keys::serverUrl)); },
        [secrets]() { return secrets->read(QString::fromLatin1(keys::secureToken)); });
}};

}  // namespace qv
