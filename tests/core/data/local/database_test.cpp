/*
 * Checks the local SQLite layer: how its file is created, taken, refused and closed to other
 * users, how rows, transactions and batches behave, and when watchers are woken. Statements go
 * through AppDatabase to a worker, and their answers come back to the test's thread through await.
 * Raw opens the same file with plain sqlite3, to prepare it beforehand or to look at it without
 * the layer under test. Watcher tests collect results in a Recorder; before claiming that no
 * further result came they call drain, since silence proves something only after the worker has
 * passed that point.
 */
#include "core/data/local/app_database.h"
#include "core/data/local/settings_store.h"
#include "support/recorder.h"
#include "support/test_database.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <future>
#include <optional>

#include <sys/stat.h>

#include <sqlite3.h>

using namespace qv;
using namespace qv::db;
using qv::test::await;
using qv::test::TestDatabase;
using qv::test::waitUntil;

namespace {

struct Raw {
    sqlite3* db = nullptr;
    // The program's connection closes on its worker after close() returns; while it checkpoints
    // the log, this one waits instead of reading nothing.
    explicit Raw(const QString& path) {
        sqlite3_open(path.toUtf8().constData(), &db);
        sqlite3_busy_timeout(db, 5000);
    }
    ~Raw() { sqlite3_close(db); }
    // Gives one column of the result as text. A statement that cannot be prepared leaves s null;
    // stepping it returns no row and finalizing it does nothing, so the list is empty and the
    // comparison in the test fails.
    QStringList column(const char* sql, int at = 0) {
        QStringList out;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, at)));
        sqlite3_finalize(s);
        return out;
    }
    void exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
};

using test::Recorder;

// Listed in the order that ORDER BY name gives, since the results are compared as lists. An
// underscore sorts before an s, so order_item_modifiers comes before order_items, and
// orders_status after both. A new index has to be added at its sorted place.
QStringList filterIndexes() {
    return {"invoices_session_id",   "order_item_modifiers_order_item_id", "order_items_invoice_id",
            "order_items_order_id",  "order_items_status",                 "orders_status",
            "outbox_ops_status",     "print_jobs_status"};
}

// A change set with a chosen id, so tests can provoke key conflicts and compare whole rows. The
// sort order and the active flag stay absent and take their defaults.
CategoriesCompanion category(qint64 id, const QString& name) {
    auto c = CategoriesCompanion::insert({.name = name});
    c.id = id;
    return c;
}

}  // namespace

TEST(Database, NothingIsOpenedBeforeTheFirstStatement) {
    TestDatabase db;
    EXPECT_FALSE(QFileInfo::exists(db.filePath()));
    EXPECT_EQ(db->engine().state(), DatabaseEngine::State::NotOpened);
    // Any statement would do; a count is simply the cheapest one that makes the engine open its
    // file.
    await(db->count(db->categories()));
    EXPECT_TRUE(QFileInfo::exists(db.filePath()));
}

TEST(Database, NewFileGetsEveryTableInCreationOrderAndVersion11) {
    TestDatabase db;
    await(db->count(db->categories()));
    // Lets go of the file, so that Raw reads what was really written to it.
    db->close();
    Raw raw(db.filePath());
    QStringList expected;
    for (const auto* t : db->allTables()) expected << t->actualTableName();
    // The rowids of sqlite_master grow as tables are created, so ordering by them gives the
    // creation order. Names starting with sqlite_ belong to SQLite itself.
    auto names = raw.column("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid");
    EXPECT_EQ(names, expected);
    // The fixed number catches a table dropped from allTables(), which the comparison above cannot
    // see because both sides would lack it.
    EXPECT_EQ(names.size(), 26);
    EXPECT_EQ(raw.column("PRAGMA user_version"), QStringList{"11"});
    EXPECT_EQ(raw.column("SELECT name FROM sqlite_master WHERE type='index' AND name NOT LIKE 'sqlite_%' ORDER BY name"),
              filterIndexes());
}

// A file written at the current version by an earlier build, without the filter indexes, gets
// them when opened; its tables stay exactly as they were.
TEST(Database, CurrentFileWithoutFilterIndexesGetsThemAndKeepsItsTables) {
    QTemporaryDir dir;
    // The folder is made by hand because Raw has to put a file there before the program opens it.
    QDir().mkpath(dir.path() + "/docs");
    const QString file = dir.path() + "/docs/quenvira.sqlite";
    QStringList tablesBefore;
    {
        Raw raw(file);
        for (const TableSpec* t : allTableSpecs()) raw.exec(t->createTableSql().toUtf8().constData());
        // One of the indexes is already there, so opening has to add the other seven without
        // failing on this one.
        raw.exec("CREATE INDEX order_items_order_id ON order_items (order_id)");
        raw.exec("PRAGMA user_version = 11");
        // The stored SQL text is kept, so even a table dropped and created again with other
        // wording would show.
        tablesBefore = raw.column("SELECT sql FROM sqlite_master WHERE type='table' ORDER BY name");
    }
    {
        AppDatabase db(DatabasePaths{dir.path() + "/docs", dir.path() + "/tmp"});
        // The first statement opens the file, and with that the indexes are added.
        EXPECT_EQ(await(db.count(db.outboxOps())), 0);
    }
    Raw raw(file);
    EXPECT_EQ(raw.column("SELECT name FROM sqlite_master WHERE type='index' AND name NOT LIKE 'sqlite_%' ORDER BY name"),
              filterIndexes());
    EXPECT_EQ(raw.column("SELECT sql FROM sqlite_master WHERE type='table' ORDER BY name"), tablesBefore);
    EXPECT_EQ(raw.column("PRAGMA user_version"), QStringList{"11"});
}

// The reads that run after every change find their rows through an index, not a full scan.
TEST(Database, WatchedFiltersUseAnIndex) {
    TestDatabase db;
    // Opens the file and so creates the tables and indexes; Raw would otherwise have nothing to
    // plan against.
    await(db->count(db->categories()));
    Raw raw(db.filePath());
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"pending count", "SELECT COUNT(*) FROM outbox_ops WHERE status = 'pendiente'"},
        {"kitchen lines", "SELECT * FROM order_items WHERE status IN ('enviado', 'en_preparacion') ORDER BY sent_at"},
        {"ready lines", "SELECT * FROM order_items WHERE status = 'listo'"},
        {"unpaid lines", "SELECT * FROM order_items WHERE invoice_id IS NULL AND status NOT IN ('pendiente', 'anulado')"},
        {"open orders", "SELECT * FROM orders WHERE status IN ('abierto', 'enviado')"},
        {"lines of an order", "SELECT * FROM order_items WHERE order_id = 'o1'"},
        {"session invoices", "SELECT * FROM invoices WHERE session_id = 's1'"},
    };
    for (const auto& [name, sql] : cases) {
        SCOPED_TRACE(name);
        // Column 3 of EXPLAIN QUERY PLAN is the text that describes each step; the columns before
        // it are numbers.
        const QString plan = raw.column((QByteArray("EXPLAIN QUERY PLAN ") + sql).constData(), 3).join(" ");
        // Either wording will do. A covering index holds all the columns a query needs, so the
        // table itself is not read, as can happen with the pending count.
        EXPECT_TRUE(plan.contains("USING INDEX") || plan.contains("USING COVERING INDEX")) << plan.toStdString();
    }
}

// Every commit is synced to the write-ahead log before it is reported done.
TEST(Database, FileUsesWriteAheadLoggingWithFullSync) {
    TestDatabase db;
    EXPECT_EQ(await(db->customSelect("PRAGMA journal_mode"))[0].values()[0], SqlValue(QString("wal")));
    // Two is SQLite's number for FULL. The setting belongs to a connection and not to the file, so
    // it has to be asked through the program's own one.
    EXPECT_EQ(await(db->customSelect("PRAGMA synchronous"))[0].values()[0], SqlValue(qint64(2)));
    await(db->insert(db->categories(), category(1, "A")));
    // A row written before the file is closed and opened again has to be there afterwards.
    db.reopen();
    EXPECT_EQ(await(db->count(db->categories())), 1);
    Raw raw(db.filePath());
    // The journal mode, unlike the sync level, is recorded in the file, so a second connection
    // sees it.
    EXPECT_EQ(raw.column("PRAGMA journal_mode"), QStringList{"wal"});
}

TEST(Database, FileAtCurrentVersionOpensWithoutSchemaStatements) {
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/docs");
    {
        Raw raw(dir.path() + "/docs/quenvira.sqlite");
        // One table out of 26 in a file already at version 11. If opening ran the table statements
        // regardless of the version, the other 25 would appear.
        raw.exec(CategoriesTable::tableSpec().createTableSql().toUtf8().constData());
        raw.exec("PRAGMA user_version = 11");
    }
    {
        AppDatabase db(DatabasePaths{dir.path() + "/docs", dir.path() + "/tmp"});
        EXPECT_EQ(await(db.count(db.categories())), 0);
    }
    Raw raw(dir.path() + "/docs/quenvira.sqlite");
    EXPECT_EQ(raw.column("SELECT name FROM sqlite_master WHERE type='table'"), QStringList{"categories"});
}

TEST(Database, NewerFileIsRefusedAndLeftUntouched) {
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/docs");
    const QString path = dir.path() + "/docs/quenvira.sqlite";
    {
        Raw raw(path);
        raw.exec("CREATE TABLE future (x INTEGER)");
        // One above the version this program writes.
        raw.exec("PRAGMA user_version = 12");
    }
    AppDatabase db(DatabasePaths{dir.path() + "/docs", dir.path() + "/tmp"});
    // Asked twice, because the refusal has to hold for later statements too, and with the same
    // message.
    for (int i = 0; i < 2; ++i) {
        try {
            await(db.count(db.categories()));
            FAIL() << "a newer file must not open";
        } catch (const DatabaseUnavailableException& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("El archivo de datos de este terminal es de una versión más nueva del programa y "
                                     "se dejó como estaba."));
        }
    }
    Raw raw(path);
    EXPECT_EQ(raw.column("PRAGMA user_version"), QStringList{"12"});
    EXPECT_EQ(raw.column("SELECT name FROM sqlite_master WHERE type='table'"), QStringList{"future"});
    // The file is still in SQLite's default mode, which shows that the version is checked before
    // write-ahead logging is switched on. That switch would already have changed the file.
    EXPECT_EQ(raw.column("PRAGMA journal_mode"), QStringList{"delete"});
}

// What a file and its logs hold and their modes, to show that a refused file was left exactly as it
// was.
struct FileState {
    bool exists = false;
    QByteArray bytes;
    // No real mode is negative, so an absent file cannot be mistaken for one with no rights.
    int mode = -1;
    friend bool operator==(const FileState&, const FileState&) = default;
};

// The map has an entry for each of the four suffixes even where there is no file. A log that
// appears during the refused opening therefore shows up as a difference, just like one that
// disappears.
QMap<QString, FileState> filesAt(const QString& path) {
    QMap<QString, FileState> out;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        FileState state;
        const QString p = path + suffix;
        struct stat st {};
        // stat needs no right to read the file, so existence and mode are known even where the
        // content cannot be read.
        if (::stat(QFile::encodeName(p).constData(), &st) == 0) {
            state.exists = true;
            // Keeps the permission bits and the three special ones and drops the file type.
            state.mode = int(st.st_mode & 07777);
            QFile f(p);
            if (f.open(QIODevice::ReadOnly)) state.bytes = f.readAll();
        }
        out.insert(suffix, state);
    }
    return out;
}

// ASSERT_EQ needs a function that returns void. A failure leaves this helper but not the test that
// called it, which goes on and is marked as failed.
void chmodFile(const QString& path, mode_t mode) { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0); }

// A database of this program with a committed write still in its write-ahead log: the file, its
// -wal and its -shm, copied while the connection that wrote them is open.
void ourFileWithItsLogs(const QString& path) {
    // Declared before the connection, so it is destroyed after it and the folder is removed once
    // the connection is closed.
    QTemporaryDir source;
    const QString from = source.path() + "/quenvira.sqlite";
    // Has to stay open until the copies are made. Closing the last connection writes the log back
    // into the main file and deletes it, and there would be no logs to copy.
    Raw raw(from);
    for (const TableSpec* t : allTableSpecs()) raw.exec(t->createTableSql().toUtf8().constData());
    raw.exec("PRAGMA user_version = 11");
    raw.exec("PRAGMA journal_mode = WAL");
    // Written after the switch to write-ahead logging, so the row is in the -wal file and not yet
    // in the main one. Losing or ignoring the log would lose the row.
    raw.exec("INSERT INTO categories (id, name) VALUES (1, 'Bebidas')");
    for (const char* suffix : {"", "-wal", "-shm"}) ASSERT_TRUE(QFile::copy(from + suffix, path + suffix)) << suffix;
}

// A file at the database's path that this program did not write, or may not write, is refused
// with one message and keeps every byte and its mode, its logs too; an empty file is taken as a
// new one.
TEST(Database, AnotherProgramsFileIsRefusedByteForByte) {
    const QString unreadable = QStringLiteral("El archivo de datos de este terminal no se pudo leer y se dejó como estaba.");
    const QString readOnly =
        QStringLiteral("El archivo de datos de este terminal está protegido contra escritura y se dejó como estaba.");
    // One file to be found at the database's path: write creates it, mode is then set on the main
    // file, and message is the refusal expected.
    struct Case {
        const char* name;
        std::function<void(const QString& path)> write;
        std::optional<QString> message;  // nothing: the file is taken
        // Applied after write has run, so a file meant to be read-only can still be filled first.
        mode_t mode = 0644;
    };
    auto sql = [](std::initializer_list<const char*> list) {
        // The list is copied into a vector because an initializer_list does not outlive the call.
        // The pointers may be kept, as they point to string literals.
        return [statements = std::vector<const char*>(list)](const QString& path) {
            Raw raw(path);
            for (const char* s : statements) raw.exec(s);
        };
    };
    auto bytes = [](QByteArray content) {
        return [content](const QString& path) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(content);
        };
    };
    // Our tables at the current version without switching to write-ahead logging, so this file
    // comes with no logs.
    auto ours = [](const QString& path) {
        Raw raw(path);
        for (const TableSpec* t : allTableSpecs()) raw.exec(t->createTableSql().toUtf8().constData());
        raw.exec("PRAGMA user_version = 11");
    };
    // Sets the modes of the two logs on their own. One log that cannot be written is enough for a
    // refusal, even when the main file is 0644.
    auto logsMode = [](mode_t wal, mode_t shm) {
        return [wal, shm](const QString& path) {
            ourFileWithItsLogs(path);
            chmodFile(path + "-wal", wal);
            chmodFile(path + "-shm", shm);
        };
    };
    // Our file whose header reads but whose list of tables (the rest of its first page) is garbage.
    auto brokenSchema = [ours](const QString& path) {
        ours(path);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The first 100 bytes are SQLite's file header, which holds the version number. Writing
        // after them leaves the version at 11 and breaks what follows, so the version check alone
        // cannot catch this file.
        ASSERT_TRUE(f.seek(100));
        f.write(QByteArray(3000, '\x5a'));
    };
    // A table called categories does not make a file ours as long as its version is 0. A version-0
    // file without any table or view has nothing to lose, so it is taken as new.
    const std::vector<Case> cases = {
        {"another program's tables", sql({"CREATE TABLE products (id INTEGER PRIMARY KEY)", "INSERT INTO products VALUES (7)"}),
         unreadable},
        {"a view alone", sql({"CREATE VIEW v AS SELECT 1"}), unreadable},
        {"a table named like ours", sql({"CREATE TABLE categories (id INTEGER)"}), unreadable},
        {"text, not a database", bytes(QByteArray("nombre,telefono\n").repeated(300)), unreadable},
        {"our file with its list of tables broken", brokenSchema, unreadable},
        {"a newer version", sql({"PRAGMA user_version = 12"}),
         QStringLiteral("El archivo de datos de este terminal es de una versión más nueva del programa y se dejó como estaba.")},
        {"text, read-only", bytes(QByteArray("nombre,telefono\n").repeated(300)), readOnly, 0444},
        {"our file, read-only for everybody", ours, readOnly, 0444},
        {"our file, read-only for its owner", ours, readOnly, 0400},
        {"our file with its logs, all read-only", logsMode(0444, 0444), readOnly, 0444},
        {"our file with a read-only log", logsMode(0444, 0644), readOnly, 0644},
        {"our file with a read-only shared-memory file", logsMode(0644, 0444), readOnly, 0644},
        {"an empty file", bytes(QByteArray()), std::nullopt},
        {"a version-0 database without tables", sql({"PRAGMA page_size = 4096", "VACUUM"}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QDir().mkpath(dir.path() + "/docs");
        const QString path = dir.path() + "/docs/quenvira.sqlite";
        c.write(path);
        chmodFile(path, c.mode);
        // Taken after the mode is set and before the program touches the file, so any later
        // difference comes from the opening.
        const auto before = filesAt(path);
        {
            AppDatabase db(DatabasePaths{dir.path() + "/docs", dir.path() + "/tmp"});
            // The second round shows that a refused file stays refused and that a taken one keeps
            // answering.
            for (int i = 0; i < 2; ++i) {
                try {
                    EXPECT_EQ(await(db.count(db.categories())), 0);
                    // Reached when the count succeeded, which is wrong for a case that expects a
                    // message.
                    EXPECT_FALSE(c.message) << "the file must not open";
                } catch (const DatabaseUnavailableException& e) {
                    // If a file that should be taken is refused, the text is compared with a null
                    // string and the check fails.
                    EXPECT_EQ(QString::fromUtf8(e.what()), c.message.value_or(QString()));
                }
            }
        }
        if (!c.message) {
            Raw raw(path);
            // Being taken as new means that the file was brought to the current version, not
            // merely opened.
            EXPECT_EQ(raw.column("PRAGMA user_version"), QStringList{"11"});
            continue;
        }
        const auto after = filesAt(path);
        for (const QString& suffix : before.keys()) {
            SCOPED_TRACE(suffix.toStdString());
            EXPECT_EQ(after[suffix].exists, before[suffix].exists);
            // Compared inside EXPECT_TRUE, so a mismatch does not print whole files.
            EXPECT_TRUE(after[suffix].bytes == before[suffix].bytes);
            EXPECT_EQ(after[suffix].mode, before[suffix].mode);
        }
    }
}

// A file marked read-only that is made writable again is taken by the next statement.
TEST(Database, AReadOnlyFileMadeWritableAgainIsTaken) {
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/docs");
    const QString path = dir.path() + "/docs/quenvira.sqlite";
    ourFileWithItsLogs(path);
    chmodFile(path, 0444);
    AppDatabase db(DatabasePaths{dir.path() + "/docs", dir.path() + "/tmp"});
    // This first refusal must not be remembered: the same database object has to try again at the
    // next statement.
    EXPECT_THROW(await(db.count(db.categories())), DatabaseUnavailableException);
    chmodFile(path, 0640);
    // The one row comes out of the write-ahead log copied with the file, so the log was read and
    // not thrown away.
    EXPECT_EQ(await(db.count(db.categories())), 1);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The file was put at 0640, so opening it has also taken the group's right to read.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Customer names, RTN and phone numbers are the user's alone: the file and its logs are created
// readable by the user only whatever the process's umask, and a file of an older run is closed up.
TEST(Database, FileAndItsLogsAreTheUsersAlone) {
    // With this mask a new file would normally come out as 0644, so 0600 below has to be the
    // program's own doing. The mask belongs to the whole process, hence the old one is kept and
    // put back at the end.
    const mode_t previous = ::umask(0022);
    QTemporaryDir dir;
    const QString path = dir.path() + "/docs/quenvira.sqlite";
    auto mode = [](const QString& p) {
        struct stat st {};
        if (::stat(QFile::encodeName(p).constData(), &st) != 0) return -1;
        return int(st.st_mode & 0777);
    };
    {
        AppDatabase db(DatabasePaths{dir.path() + "/docs", dir.path() + "/tmp"});
        await(db.insert(db.categories(), category(1, "Bebidas")));
        EXPECT_EQ(mode(path), 0600);
        // Checked while the database is open, since SQLite removes both logs when the last
        // connection closes.
        EXPECT_EQ(mode(path + "-wal"), 0600);
        EXPECT_EQ(mode(path + "-shm"), 0600);
    }
    // Makes the file look like one from a run that left it readable by everybody, which is 0644.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    {
        AppDatabase db(DatabasePaths{dir.path() + "/docs", dir.path() + "/tmp"});
        EXPECT_EQ(await(db.count(db.categories())), 1);
        EXPECT_EQ(mode(path), 0600);
    }
    // Only the group's and others' rights are taken; the owner's stay as they were.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0766), 0);
    {
        AppDatabase db(DatabasePaths{dir.path() + "/docs", dir.path() + "/tmp"});
        EXPECT_EQ(await(db.count(db.categories())), 1);
        // From 0766 the group's and others' bits go and the owner's seven stays. Setting a flat
        // 0600 would fail here.
        EXPECT_EQ(mode(path), 0700);
    }
    ::umask(previous);
}

TEST(Database, MissingFoldersFailEveryStatement) {
    // The documents folder is unknown while the temporary one is valid, so the first alone has to
    // be enough to fail.
    AppDatabase noDocs(DatabasePaths{QString(), QDir::tempPath()});
    EXPECT_THROW(await(noDocs.count(noDocs.categories())), DatabaseUnavailableException);
    EXPECT_THROW(await(noDocs.count(noDocs.categories())), DatabaseUnavailableException);
}

TEST(Database, InsertedRowReadsBackWithDefaults) {
    TestDatabase db;
    // No id is given, so SQLite picks one and insert returns it.
    const qint64 id = await(db->insert(db->categories(), CategoriesCompanion::insert({.name = "Bebidas"})));
    EXPECT_GT(id, 0);
    auto rows = await(db->get(select(db->categories())));
    ASSERT_EQ(rows.size(), 1);
    // The name was given; the sort order of 0 and the active flag come from the table's defaults.
    EXPECT_EQ(rows[0], (Category{id, "Bebidas", 0, true}));
}

// A nullable field of a change set has three states. Absent leaves the column out of the
// statement, nullopt writes NULL, and a value writes that value. Mixing up the first two would
// clear columns nobody meant to touch.
TEST(Database, PresentNullDiffersFromAbsent) {
    TestDatabase db;
    auto p = ProductsCompanion::insert({.categoryId = 1, .sku = "A-1", .name = "Sopa", .priceCents = 100, .taxRatePercent = 15.0});
    p.id = 7;
    p.kitchenStationId = qint64(3);
    await(db->insert(db->products(), p));
    const auto& t = db->products();
    // Absent: the station stays.
    await(db->update(t, t.id.equals(7), ProductsCompanion{.name = QString("Sopa del día")}));
    auto row = await(db->getSingle(select(t).where(t.id.equals(7))));
    EXPECT_EQ(row.kitchenStationId, std::optional<qint64>(3));
    // Present null: the station is cleared.
    await(db->update(t, t.id.equals(7), ProductsCompanion{.kitchenStationId = std::nullopt}));
    row = await(db->getSingle(select(t).where(t.id.equals(7))));
    EXPECT_EQ(row.kitchenStationId, std::nullopt);
    // The second update did not mention the name, so the one from the first update is still there.
    EXPECT_EQ(row.name, "Sopa del día");
}

TEST(Database, InvalidChangeSetIsRefusedBeforeAnyStatement) {
    TestDatabase db;
    // Built directly and not through insert(), which would have asked for the name. The missing
    // field is therefore found when the statement is about to be made.
    KitchenStationsCompanion c{.id = 3};
    try {
        await(db->insert(db->kitchenStations(), c));
        FAIL();
    } catch (const InvalidDataException& e) {
        const QString msg = e.what();
        EXPECT_TRUE(msg.contains("KitchenStationsCompanion(")) << msg.toStdString();
        // The message names the change set and the field, one problem to a line, so the caller can
        // tell what was missing.
        EXPECT_TRUE(msg.contains("\nname: required but absent")) << msg.toStdString();
    }
    EXPECT_EQ(await(db->count(db->kitchenStations())), 0);
}

TEST(Database, RowThatBreaksMappingFailsTheRead) {
    TestDatabase db;
    await(db->customStatement("INSERT INTO products (id, category_id, sku, name, price_cents, tax_rate_percent) "
                              "VALUES (1, 1, 'A', 'x', 100, 15.0)"));
    // SQLite allows NULL into a NOT NULL column only through a raw statement that drops the
    // constraint; simulate a corrupt row with a joined read of a missing column instead.
    auto rows = await(db->customSelect("SELECT id, category_id, NULL AS sku, name, price_cents, tax_rate_percent, "
                                       "price_includes_tax, is_active FROM products"));
    ASSERT_EQ(rows.size(), 1);
    // The select itself succeeds. The failure comes when the row is turned into a product, because
    // sku may not be null there.
    EXPECT_THROW(mapRow<ProductsTable>(rows[0]), RowMappingException);
}

// A watcher is woken because an insert ran on its table, not because a row changed. The answer
// tells the cases apart: the new row's id, here 1, or 0 when the row was ignored.
TEST(Database, InsertOrIgnoreOnExistingKeyGivesZeroAndStillWakesWatchers) {
    TestDatabase db;
    EXPECT_EQ(await(db->insert(db->categories(), category(1, "A"), InsertMode::OrIgnore)), 1);
    Recorder<QList<Category>> rec;
    rec.listen(db->watch(select(db->categories())));
    ASSERT_TRUE(rec.waitFor(1));
    EXPECT_EQ(await(db->insert(db->categories(), category(1, "B"), InsertMode::OrIgnore)), 0);
    ASSERT_TRUE(rec.waitFor(2));
    EXPECT_EQ(rec.values[1], rec.values[0]);
    EXPECT_EQ(rec.values[1][0].name, "A");
}

namespace {
// One more statement through the worker: a watcher woken by anything before it has queued its
// re-run ahead of it, and that re-run's answer reaches this thread first.
void drain(TestDatabase& db) { (void)await(db->count(db->syncState())); }
}  // namespace

TEST(Database, UpdatesThatChangeNothingWakeNobody) {
    TestDatabase db;
    await(db->insert(db->categories(), category(1, "A")));
    Recorder<QList<Category>> rec;
    rec.listen(db->watch(select(db->categories())));
    ASSERT_TRUE(rec.waitFor(1));
    const auto& t = db->categories();
    // A change set with nothing present has nothing to set, so it changes no row.
    EXPECT_EQ(await(db->update(t, t.id.equals(1), CategoriesCompanion{})), 0);
    EXPECT_EQ(await(db->update(t, t.id.equals(99), CategoriesCompanion{.name = QString("Z")})), 0);
    EXPECT_EQ(await(db->deleteWhere(t, t.id.equals(99))), 0);
    drain(db);
    // Silence can be claimed only after drain: a re-run caused by the calls above would have been
    // queued before it and delivered by now.
    EXPECT_EQ(rec.values.size(), 1);
    // A raw statement announces nothing either.
    await(db->customStatement("DELETE FROM order_item_modifiers WHERE order_item_id IN "
                              "(SELECT id FROM order_items WHERE order_id = ?)", {QString("o1")}));
    await(db->customStatement("UPDATE categories SET name = 'raw'"));
    drain(db);
    // The raw update did change the name, yet the watcher still holds the old list. Code that
    // writes with customStatement cannot count on watchers to follow.
    EXPECT_EQ(rec.values.size(), 1);
}

TEST(Database, WatchedSelectReEmitsUnchangedResult) {
    TestDatabase db;
    Recorder<QList<Category>> rec;
    const auto& t = db->categories();
    rec.listen(db->watch(select(t).where(t.isActive.equals(true)).orderBy({t.sortOrder.asc()})));
    ASSERT_TRUE(rec.waitFor(1));
    EXPECT_TRUE(rec.values[0].isEmpty());
    auto inactive = category(5, "Oculta");
    // The watcher's filter leaves this row out, so its result is empty before and after. It is
    // still sent again, as results are not compared with the previous one.
    inactive.isActive = false;
    await(db->insert(t, inactive));
    ASSERT_TRUE(rec.waitFor(2));
    EXPECT_TRUE(rec.values[1].isEmpty());
    // Other tables do not wake it.
    await(db->insert(db->kitchenStations(), KitchenStationsCompanion{.id = 1, .name = QString("Fríos")}));
    drain(db);
    EXPECT_EQ(rec.values.size(), 2);
    // After this the insert into the same table must not add a result.
    rec.sub.cancel();
    await(db->insert(t, category(6, "X")));
    drain(db);
    EXPECT_EQ(rec.values.size(), 2);
}

namespace {
// A type of its own, so the tests can tell that the error thrown by a body comes out unchanged and
// not wrapped in a database error.
struct BodyError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
}  // namespace

TEST(Database, FailingTransactionRollsBackAndWakesWatchersOnce) {
    TestDatabase db;
    Recorder<QList<Category>> rec;
    rec.listen(db->watch(select(db->categories())));
    ASSERT_TRUE(rec.waitFor(1));
    // The body always throws, so its result type is written out; it would otherwise be deduced as
    // void.
    EXPECT_THROW(await(db->transaction([](Tx& tx) -> int {
                     tx.insert(tx.db().categories(), category(1, "A"));
                     tx.insert(tx.db().categories(), category(2, "B"));
                     SettingsStore::write(tx, "k", "v");
                     throw BodyError("no");
                 })),
                 BodyError);
    // Two inserts and a rollback make one wake-up, not three, and the re-run finds the table as it
    // was.
    ASSERT_TRUE(rec.waitFor(2));
    drain(db);
    EXPECT_EQ(rec.values.size(), 2);
    EXPECT_TRUE(rec.values[1].isEmpty());
    // The settings write went through the same transaction, so it is undone along with the rows.
    EXPECT_EQ(await(db.settings().read("k")), std::nullopt);
}

TEST(Database, TransactionCommitsAndGivesItsResult) {
    TestDatabase db;
    const int n = await(db->transaction([](Tx& tx) {
        tx.insert(tx.db().categories(), category(1, "A"));
        // A nested failure rolls back only itself.
        try {
            // The inner transaction undoes B and passes its error on. It is caught inside the
            // outer body; if it left that body, A would be undone as well.
            tx.transaction([](Tx& inner) {
                inner.insert(inner.db().categories(), category(2, "B"));
                throw BodyError("inner");
            });
        } catch (const BodyError&) {
        }
        // Counted within the transaction, before the commit: A is there and B is gone, which gives
        // 1.
        return int(tx.count(tx.db().categories()));
    }));
    EXPECT_EQ(n, 1);
    EXPECT_EQ(await(db->count(db->categories())), 1);
}

TEST(Database, StatementIssuedDuringATransactionRunsAfterIt) {
    TestDatabase db;
    await(db->count(db->categories()));
    // Atomic because the body runs on the worker while this thread reads and sets the flags.
    std::atomic<bool> inBody{false};
    std::atomic<bool> release{false};
    // The body is queued by the call itself and runs before anything awaits the task, which is why
    // the test can wait for inBody first.
    auto tx = db->transaction([&](Tx& tx) {
        inBody = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        tx.insert(tx.db().categories(), category(1, "A"));
        return 0;
    });
    ASSERT_TRUE(test::waitUntil([&] { return inBody.load(); }));
    std::optional<qint64> seen;
    // Kept in a variable and not called in place, because the coroutine still uses the lambda's
    // captures after it has been suspended.
    auto counter = [&]() -> QCoro::Task<void> { seen = co_await db->count(db->categories()); };
    auto t2 = counter();
    // What decides is the count's answer below: it holds the row the transaction inserted, so
    // it ran after the transaction, however long the body was held.
    QCoreApplication::processEvents();
    EXPECT_FALSE(seen.has_value());
    // Must come before the transaction is awaited; the body would otherwise never leave its loop
    // and the test would hang.
    release = true;
    await(std::move(tx));
    ASSERT_TRUE(test::waitUntil([&] { return seen.has_value(); }));
    EXPECT_EQ(*seen, 1);
}

TEST(Database, OutboxRowsComeBackInRowIdOrder) {
    TestDatabase db;
    const auto& t = db->outboxOps();
    // One time for all rows, so the creation time cannot be what puts them in order.
    const QDateTime now = QDateTime::currentDateTime();
    for (const char* id : {"zzz", "aaa", "mmm"})
        await(db->insert(t, OutboxOpsCompanion::insert({.opId = QString(id), .type = QString("order.open"),
                                                         .aggregateId = QString("o"), .payload = QString("{}"),
                                                         .createdAt = now})));
    // Rowids so far are 1 for zzz, 2 for aaa and 3 for mmm. SQLite gives a new row one more than
    // the largest in use, so bbb gets 4 and not the freed 1, and comes last although it sorts
    // before mmm by name.
    await(db->deleteWhere(t, t.opId.equals(QString("zzz"))));
    await(db->insert(t, OutboxOpsCompanion::insert({.opId = QString("bbb"), .type = QString("order.send"),
                                                     .aggregateId = QString("o"), .payload = QString("{}"),
                                                     .createdAt = now})));
    auto all = await(db->get(select(t).where(t.status.equals(QString("pendiente"))).orderBy({t.rowidAsc()})));
    QStringList ids;
    for (const auto& r : all) ids << r.opId;
    EXPECT_EQ(ids, (QStringList{"aaa", "mmm", "bbb"}));
    EXPECT_EQ(all[0].status, "pendiente");
    EXPECT_EQ(all[0].attempts, 0);
    EXPECT_EQ(all[0].lastError, std::nullopt);
}

TEST(Database, JoinedAndColumnSelects) {
    TestDatabase db;
    await(db->insert(db->categories(), category(1, "Platos")));
    auto p = ProductsCompanion::insert({.categoryId = 1, .sku = "P-1", .name = "Baleada", .priceCents = 4500, .taxRatePercent = 15.0});
    p.id = 10;
    await(db->insert(db->products(), p));
    // The same change set is used again for a second product whose category 99 does not exist.
    p.id = 11;
    p.categoryId = 99;
    p.sku = QString("P-2");
    await(db->insert(db->products(), p));
    const auto& pr = db->products();
    const auto& ca = db->categories();
    auto rows = await(db->getJoined(join(select(pr).orderBy({pr.name.asc()}), {innerJoin(ca, ca.id.equalsExp(pr.categoryId))})));
    // The inner join drops the product without a category, so one of the two is left.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].read(pr).id, 10);
    EXPECT_EQ(rows[0].read(ca).name, "Platos");
    auto cats = await(db->getColumns(selectOnly(pr, {pr.categoryId}).distinct().orderBy({pr.categoryId.asc()})));
    // The column is read without the join, so the missing category 99 counts too, next to 1.
    ASSERT_EQ(cats.size(), 2);
    EXPECT_EQ(cats[1].read(pr.categoryId), std::optional<qint64>(99));
    // Category 99 is not in the list, which leaves the first product.
    EXPECT_EQ(await(db->count(pr, pr.categoryId.isIn(QList<qint64>{1, 2}))), 1);
    // SQLite's LIKE ignores case for ASCII letters, so ALE matches Baleada, the name both products
    // carry.
    EXPECT_EQ(await(db->count(pr, pr.name.like("%ALE%"))), 2);
}

TEST(Database, BatchIsAllOrNothing) {
    TestDatabase db;
    Recorder<QList<Category>> rec;
    rec.listen(db->watch(select(db->categories())));
    ASSERT_TRUE(rec.waitFor(1));
    EXPECT_THROW(await(db->batch([](AppDatabase::Batch& b) {
                     b.insert(b.db().categories(), category(1, "A"));
                     b.insert(b.db().categories(), category(1, "again"));  // key taken: fails
                 })),
                 SqliteException);
    // The first insert of the batch was fine on its own and is still undone with the second.
    EXPECT_EQ(await(db->count(db->categories())), 0);
    await(db->batch([](AppDatabase::Batch& b) {
        b.insert(b.db().categories(), category(1, "A"));
        b.insert(b.db().categories(), category(1, "B"), InsertMode::OrReplace);
    }));
    // Three results: the first one on listening, one after the failed batch and one after the good
    // one.
    ASSERT_TRUE(rec.waitFor(3));
    drain(db);
    // One announcement for the whole batch after each run, failed or not.
    EXPECT_EQ(rec.values.size(), 3);
    EXPECT_EQ(rec.values.last(), (QList<Category>{Category{1, "B", 0, true}}));
}

// An update on conflict writes the columns that are present and leaves the rest, so the sort order
// stays 5. InsertMode::OrReplace would put a new row in its place, with the sort order back at 0.
TEST(Database, UpsertReplacesOnlyPresentColumns) {
    TestDatabase db;
    auto c = category(1, "A");
    c.sortOrder = 5;
    await(db->insert(db->categories(), c));
    await(db->insertOnConflictUpdate(db->categories(), category(1, "B")));
    auto row = await(db->getSingle(select(db->categories())));
    EXPECT_EQ(row, (Category{1, "B", 5, true}));
}

TEST(Database, StatementAfterCloseFails) {
    TestDatabase db;
    await(db->count(db->categories()));
    db->close();
    try {
        // The file must not be opened again behind the caller's back; a statement after close() is
        // an error.
        await(db->count(db->categories()));
        FAIL();
    } catch (const DatabaseClosedException& e) {
        EXPECT_TRUE(QString(e.what()).contains("closed"));
    }
}

// The awaiting code gets an answer even when the database object goes before the answer is
// handed over: the closed error, never a coroutine left suspended.
TEST(Database, AwaitersAreResumedWhenTheDatabaseGoesFirst) {
    TestDatabase db;
    await(db->count(db->categories()));
    // Counted apart from finished, so a coroutine that resumes with a normal answer can be told
    // from one that never resumes.
    int closedSeen = 0;
    int finished = 0;
    auto write = [&]() -> QCoro::Task<void> {
        try {
            co_await db->insert(db->categories(), category(7, "Bebidas"));
        } catch (const DatabaseClosedException&) {
            ++closedSeen;
        }
        ++finished;
    };
    auto afterClose = [&]() -> QCoro::Task<void> {
        try {
            co_await db->count(db->categories());
        } catch (const DatabaseClosedException&) {
            ++closedSeen;
        }
        ++finished;
    };
    // Started before close() and the other one after it. Both have to end with the closed error,
    // because neither answer is delivered before the engine is gone.
    auto w = write();
    db->close();
    auto c = afterClose();
    db.db.reset();  // drains the worker, then the engine is gone before its answers are delivered
    // The time limit turns a coroutine that stays suspended into a failed test, not an endless
    // one.
    ASSERT_TRUE(waitUntil([&] { return finished == 2; }, 5000));
    EXPECT_EQ(closedSeen, 2);
}

TEST(Settings, AbsentValueRemoved) {
    TestDatabase db;
    auto s = db.settings();
    Recorder<std::optional<QString>> rec;
    rec.listen(s.watch("cursor"));
    ASSERT_TRUE(rec.waitFor(1));
    EXPECT_EQ(rec.values[0], std::nullopt);
    EXPECT_EQ(await(s.read("cursor")), std::nullopt);
    await(s.write("cursor", "c1"));
    ASSERT_TRUE(rec.waitFor(2));
    EXPECT_EQ(rec.values[1], QString("c1"));
    await(s.write("cursor", "c1"));  // same value: emitted again
    ASSERT_TRUE(rec.waitFor(3));
    await(s.write("other", ""));  // any key wakes every watcher
    ASSERT_TRUE(rec.waitFor(4));
    EXPECT_EQ(await(s.read("other")), QString(""));
    // remove tells how many rows went: 1 here, and 0 when it is called again for a key that is no
    // longer there.
    EXPECT_EQ(await(s.remove("cursor")), 1);
    ASSERT_TRUE(rec.waitFor(5));
    EXPECT_EQ(rec.values[4], std::nullopt);
    EXPECT_EQ(await(s.remove("cursor")), 0);
    drain(db);
    // The second removal found nothing, so it woke nobody and the number of results stays at five.
    EXPECT_EQ(rec.values.size(), 5);
    // Settings are rows of syncState; the one left belongs to the key "other".
    EXPECT_EQ(await(db->count(db->syncState())), 1);
}

TEST(Settings, WriteInsideRolledBackTransactionLeavesOldValue) {
    TestDatabase db;
    auto s = db.settings();
    await(s.write("next_order_number", "7"));
    EXPECT_THROW(await(db->transaction([](Tx& tx) -> int {
                     // These forms of read and write take the transaction and run inside it, so
                     // they see its own uncommitted value: 7 first, then 8. After the rollback, 7
                     // is back.
                     EXPECT_EQ(SettingsStore::read(tx, "next_order_number"), QString("7"));
                     SettingsStore::write(tx, "next_order_number", "8");
                     EXPECT_EQ(SettingsStore::read(tx, "next_order_number"), QString("8"));
                     throw BodyError("rollback");
                 })),
                 BodyError);
    EXPECT_EQ(await(s.read("next_order_number")), QString("7"));
}

// A burst of writes queues one re-run of a watcher, not one per write, and the result after the
// burst holds every write.
TEST(Database, BurstOfWritesReRunsAWatcherOnceItIsQueued) {
    TestDatabase db;
    // Counts runs of the job itself, on the worker, where rec counts the results that reach this
    // thread. It is atomic and shared because both sides use it.
    auto runs = std::make_shared<std::atomic<int>>(0);
    Recorder<qint64> rec;
    // The job may run any query, so the engine cannot tell what it reads. The set of table names
    // says which changes have to run it again.
    rec.listen(db->engine().watchJob<qint64>(
        [runs](Tx& tx) {
            ++*runs;
            return tx.count(tx.db().categories());
        },
        {QStringLiteral("categories")}));
    ASSERT_TRUE(rec.waitFor(1));
    EXPECT_EQ(runs->load(), 1);

    // The worker is held until the whole burst is queued, so the result does not depend on how
    // fast this thread queues compared with the worker.
    std::promise<void> gate;
    // A shared_future can be copied, so the body can carry its own copy to the worker.
    std::shared_future<void> opened = gate.get_future().share();
    auto held = db->transaction([opened](Tx&) {
        opened.wait();
        return 0;
    });
    const int writes = 30;
    std::vector<QCoro::Task<qint64>> burst;
    // Calling insert already queues the statement, so all 30 wait behind the held transaction
    // before the gate is opened.
    for (int i = 1; i <= writes; ++i) burst.push_back(db->insert(db->categories(), category(i, "C")));
    gate.set_value();
    await(std::move(held));
    for (auto& t : burst) await(std::move(t));
    ASSERT_TRUE(waitUntil([&] { return !rec.values.isEmpty() && rec.last() == writes; }));
    drain(db);
    EXPECT_EQ(rec.last(), writes);
    // One run per write would make 31 with the first. The limit of 4 proves that runs are merged
    // and leaves some room for how the worker's steps fall.
    EXPECT_LE(runs->load(), 4);
    // Each run hands over exactly one result; none is dropped on the way.
    EXPECT_EQ(rec.values.size(), runs->load());

    // A later write still wakes it (its result may arrive while the write is being awaited).
    const int before = rec.values.size();
    await(db->insert(db->categories(), category(writes + 1, "D")));
    // Merging must not leave the watcher marked as still queued, or this later write would go
    // unnoticed.
    ASSERT_TRUE(rec.waitFor(before + 1));
    EXPECT_EQ(rec.last(), writes + 1);
}
