#pragma once

#include "core/data/local/app_database.h"
#include "core/data/local/settings_store.h"
#include "core/di/provider.h"

namespace qv {

// Where the database file and SQLite's temporary files go; overridden in tests.
db::DatabasePaths defaultDatabasePaths();

// The one database of the process; closed when the container is disposed.
extern const Provider<db::AppDatabase> databaseProvider;
// The settings store over that database.
extern const Provider<db::SettingsStore> settingsProvider;

}  // namespace qv
