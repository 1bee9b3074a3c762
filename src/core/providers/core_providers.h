#pragma once

#include "core/data/local/app_database.h"
#include "core/data/local/settings_store.h"
#include "core/data/remote/http_sync_api.h"
#include "core/di/provider.h"
#include "core/security/secure_store.h"

namespace qv {

// Where the database file and SQLite's temporary files go; overridden in tests.
db::DatabasePaths defaultDatabasePaths();

// The one database of the process; closed when the container is disposed.
extern const Provider<db::AppDatabase> databaseProvider;
// The settings store over that database.
extern const Provider<db::SettingsStore> settingsProvider;
// The platform's secret store (tokens, hub key); tests override it with the in-memory store.
extern const Provider<SecureStore> secureStoreProvider;
// The staff server client. The server address ("server_url") and the access token are read
// again for every request, so a new address or token needs no rebuild.
extern const Provider<HttpSyncApi> syncApiProvider;

}  // namespace qv
