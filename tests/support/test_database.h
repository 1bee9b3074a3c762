#pragma once

#include "core/data/local/app_database.h"
#include "core/data/local/settings_store.h"

#include "support/await.h"

#include <QCoroTask>
#include <QTemporaryDir>

#include <memory>

namespace qv::test {

// A real database file in a fresh temporary folder.
class TestDatabase {
public:
    TestDatabase() : db(std::make_unique<qv::db::AppDatabase>(paths())) {}
    explicit TestDatabase(const QString& documentsDir)
        : db(std::make_unique<qv::db::AppDatabase>(qv::db::DatabasePaths{documentsDir, _dir.path() + "/tmp"})) {}

    qv::db::AppDatabase& operator*() { return *db; }
    qv::db::AppDatabase* operator->() { return db.get(); }
    QString folder() const { return _dir.path(); }
    QString filePath() const { return db->filePath(); }
    qv::db::SettingsStore settings() const { return qv::db::SettingsStore(*db); }

    // Re-creates the database object over the same file, as a restart of the program would.
    void reopen() {
        db.reset();
        db = std::make_unique<qv::db::AppDatabase>(paths());
    }

private:
    qv::db::DatabasePaths paths() const { return {_dir.path() + "/docs", _dir.path() + "/tmp"}; }
    QTemporaryDir _dir;

public:
    std::unique_ptr<qv::db::AppDatabase> db;
};


}  // namespace qv::test
