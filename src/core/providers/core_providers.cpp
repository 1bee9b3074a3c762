#include "core/providers/core_providers.h"

#include "core/di/container.h"

#include <QStandardPaths>

namespace qv {

db::DatabasePaths defaultDatabasePaths() {
    return {QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
            QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
}

const Provider<db::AppDatabase> databaseProvider{"database", [](Ref& ref) {
    auto db = std::make_shared<db::AppDatabase>(defaultDatabasePaths());
    std::weak_ptr<db::AppDatabase> weak = db;
    ref.onDispose([weak] {
        if (auto d = weak.lock()) d->close();
    });
    return db;
}};

const Provider<db::SettingsStore> settingsProvider{"settings", [](Ref& ref) {
    return std::make_shared<db::SettingsStore>(ref.watch(databaseProvider));
}};

}  // namespace qv
