/*
 * Checks that database files of older schema versions reach the current schema with their rows
 * intact, and that a failed upgrade changes nothing. Older files come from two sources: today's
 * table specs with later tables and columns taken out, and SQL texts kept with the test data. Both
 * are upgraded through upgradeInTransaction and then compared with a reference schema read from a
 * newly created file. A version added to the schema also needs changes here: the tables of first
 * versions, the loop bound and the literal 11.
 */
#include "core/data/local/schema_migration.h"
#include "core/data/local/sql_connection.h"
#include "core/data/local/tables.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv::db;

namespace {

// What one column looks like in the file, as PRAGMA table_info reports it.
struct ColumnInfo {
    QString type;
    bool notNull;
    // Null when the column declares no default.
    SqlValue defaultValue;
    // Counts from 1 within the primary key; 0 means the column is not part of it.
    qint64 keyPosition;
    bool operator==(const ColumnInfo&) const = default;
};

// Lets GoogleTest print a column in words when a comparison fails.
std::ostream& operator<<(std::ostream& os, const ColumnInfo& c) {
    return os << c.type.toStdString() << (c.notNull ? " NOT NULL" : " NULL") << " DEFAULT "
              << sqlValueDebug(c.defaultValue).toStdString() << " pk " << c.keyPosition;
}

using TableInfo = QMap<QString, ColumnInfo>;
using Rows = QList<QMap<QString, SqlValue>>;

// Keyed by column name, so two tables with the same columns in a different order compare as equal.
// That matters because an upgrade appends columns which a new file has further forward.
TableInfo tableInfo(SqlConnection& c, const QString& table) {
    TableInfo info;
    for (const auto& r : c.query(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdent(table))))
        info.insert(*r.readText("name"), {*r.readText("type"), *r.readInt("notnull") != 0, r.value("dflt_value"),
                                          *r.readInt("pk")});
    return info;
}

// Keeps the order of the file, which the map from tableInfo loses by sorting its keys.
QStringList columnOrder(SqlConnection& c, const QString& table) {
    QStringList names;
    for (const auto& r : c.query(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdent(table))))
        names << *r.readText("name");
    return names;
}

// Leaves out sqlite_sequence, which SQLite creates by itself for AUTOINCREMENT columns. Ordering
// by rowid lists the tables as they were created.
QStringList tableNames(SqlConnection& c) {
    QStringList names;
    for (const auto& r : c.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' "
                                 "ORDER BY rowid"))
        names << *r.readText("name");
    return names;
}

// The fixed row order lets a caller compare row n before an upgrade with row n after it. Values
// are keyed by column name, so appended columns do not shift them.
Rows rowsOf(SqlConnection& c, const QString& table) {
    Rows rows;
    for (const auto& r : c.query(QStringLiteral("SELECT * FROM %1 ORDER BY _rowid_").arg(quoteIdent(table)))) {
        QMap<QString, SqlValue> row;
        for (const auto& col : columnOrder(c, table)) row.insert(col, r.value(col));
        rows << row;
    }
    return rows;
}

// Runs a SQL text of one statement per line-ending ";" (lines starting with "--" are comments).
void runSqlFile(SqlConnection& c, const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    QString statement;
    c.execute("BEGIN");
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
        if (line.trimmed().startsWith("--")) continue;
        statement += line + '\n';
        // Only a semicolon at the end of a line closes a statement, so one may span several lines,
        // and a semicolon inside a line does not split it.
        if (line.trimmed().endsWith(';')) {
            c.execute(statement);
            statement.clear();
        }
    }
    c.execute("COMMIT");
    // Text left over here means the last statement had no closing semicolon and was not run.
    ASSERT_TRUE(statement.trimmed().isEmpty());
}

// The upgrade exactly as the database object runs it: one transaction with the new version.
void upgradeInTransaction(SqlConnection& c, int from) {
    c.execute("BEGIN");
    try {
        upgradeSchema(c, from);
        // SQLite keeps the user version in the database file, so it is committed or rolled back
        // together with the tables. Set outside the transaction, it could disagree with them after
        // a crash.
        c.setUserVersion(kSchemaVersion);
        c.execute("COMMIT");
    } catch (...) {
        // The rollback comes before the rethrow, so the caller gets the original exception and a
        // connection with no open transaction.
        c.execute("ROLLBACK");
        throw;
    }
}

QMap<QString, TableInfo> currentSchema() {
    // Built once, on first use. The temporary file is gone when the lambda returns; only the map
    // stays.
    static const QMap<QString, TableInfo> schema = [] {
        QTemporaryDir dir;
        SqlConnection c(dir.filePath("new.sqlite"));
        c.open();
        createAllTables(c);
        QMap<QString, TableInfo> s;
        for (const auto& name : tableNames(c)) s.insert(name, tableInfo(c, name));
        return s;
    }();
    return schema;
}

void expectCurrentSchema(SqlConnection& c) {
    // A literal instead of kSchemaVersion, so raising the version makes this check fail until it
    // is changed here too.
    EXPECT_EQ(c.userVersion(), 11);
    QStringList names = tableNames(c);
    // The keys of a QMap come out sorted while tableNames gives creation order, so the names are
    // sorted before the two lists are compared.
    names.sort();
    QStringList expected = currentSchema().keys();
    EXPECT_EQ(names, expected);
    for (const auto& name : expected) EXPECT_EQ(tableInfo(c, name), currentSchema().value(name)) << name.toStdString();
}

// The version in which each table and each later column first appeared.
int tableSince(const QString& t) {
    static const QMap<QString, int> since{
        {"modifier_groups", 2}, {"modifiers", 2},      {"product_modifier_groups", 2}, {"order_item_modifiers", 2},
        {"kitchen_stations", 2}, {"printers", 2},      {"print_jobs", 2},              {"payment_methods", 3},
        {"cash_sessions", 3},   {"cash_movements", 3}, {"invoices", 3},                {"payments", 3},
        {"time_entries", 4},    {"relay_ops", 5},      {"relay_sent", 5},              {"hub_orders", 5},
        {"deliveries", 7},      {"drivers", 7},        {"delivery_partners", 9}};
    // A table not listed counts as present since version 1. A new table without an entry would
    // therefore be built into every older file.
    return since.value(t, 1);
}

int columnSince(const QString& t, const QString& c) {
    static const QMap<QString, int> since{
        {"order_items.invoice_id", 3},       {"products.image_url", 6},          {"deliveries.pickup_name", 8},
        {"deliveries.pickup_address", 8},    {"orders.partner_id", 9},           {"orders.partner_name", 9},
        {"orders.external_reference", 9},    {"deliveries.partner_id", 9},       {"deliveries.partner_name", 9},
        {"orders.customer_id", 10},          {"orders.customer_name", 10},       {"orders.scheduled_for", 10},
        {"orders.discounts_json", 10},       {"print_jobs.connection", 11},      {"print_jobs.paper_width_mm", 11}};
    // A column without an entry is as old as its table: deliveries.pickup_name gives 8, while an
    // unlisted column of deliveries gives 7.
    return since.value(t + '.' + c, tableSince(t));
}

// Values depend on the row, and integers also on the length of the column name, so mixed-up rows
// or columns are likely to show. An integer column "id" gets 102 in row 1 and 202 in row 2; a
// boolean gets 1 and then 0.
SqlValue sampleValue(const ColumnSpec& col, int row) {
    switch (col.type) {
    case ColumnType::Integer: return qint64(100 * row + col.sqlName.size());
    case ColumnType::Boolean: return qint64(row % 2);
    case ColumnType::Real: return 2.5 + row;
    case ColumnType::DateTime: return qint64(1714590309 + row);
    case ColumnType::Bytes: return QByteArray("\x1b\x40") + char(row);
    case ColumnType::Text: return col.sqlName + '-' + QString::number(row);
    }
    return {};
}

// Each test gets a temporary folder of its own, so no test sees a file made by another.
class MigrationTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath("quenvira.sqlite"); }
};

}  // namespace

TEST_F(MigrationTest, NewFileGetsAllTablesInCreationOrder) {
    SqlConnection c(path());
    c.open();
    createAllTables(c);
    createAllTables(c);  // a second run finds every table and changes nothing
    QStringList expected;
    for (const TableSpec* t : allTableSpecs()) expected << t->name;
    EXPECT_EQ(tableNames(c), expected);
    // Creating the tables does not set the version; that is left to the caller, as in
    // upgradeInTransaction.
    EXPECT_EQ(c.userVersion(), 0);
    // Place of the column in a new file. In a file upgraded from before version 6 it stands last
    // instead, as the fixture test below checks.
    EXPECT_EQ(columnOrder(c, "products").indexOf("image_url"), 4);
    for (const TableSpec* t : allTableSpecs()) {
        const TableInfo info = tableInfo(c, t->name);
        ASSERT_EQ(info.size(), qsizetype(t->columns.size())) << t->name.toStdString();
        for (const ColumnSpec& col : t->columns) {
            ASSERT_TRUE(info.contains(col.sqlName));
            EXPECT_EQ(info[col.sqlName].notNull, !col.nullable);
            // indexOf gives -1 for a column outside the key, which becomes the 0 that SQLite
            // reports; the first key column gives 0 + 1 = 1.
            EXPECT_EQ(info[col.sqlName].keyPosition, t->primaryKey.indexOf(col.sqlName) + 1);
        }
    }
}

// Every older version, built from what it lacked, with one row in each of its tables.
TEST_F(MigrationTest, EveryOlderVersionReachesTheCurrentSchemaKeepingItsRows) {
    for (int version = 1; version <= 10; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        const QString file = dir.filePath(QStringLiteral("v%1.sqlite").arg(version));
        QMap<QString, Rows> before;
        {
            SqlConnection c(file);
            c.open();
            c.execute("BEGIN");
            for (const TableSpec* t : allTableSpecs()) {
                if (tableSince(t->name) > version) continue;
                // Works on a copy, as the specs are shared and the later rounds need them
                // complete.
                TableSpec old = *t;
                // For version 8, orders loses partner_id (9) and customer_id (10), while
                // deliveries keeps pickup_name (8).
                std::erase_if(old.columns, [&](const ColumnSpec& col) { return columnSince(t->name, col.sqlName) > version; });
                c.execute(old.createTableSql());
                for (int row = 1; row <= 2; ++row) {
                    QStringList names, marks;
                    QList<SqlValue> values;
                    for (const ColumnSpec& col : old.columns) {
                        // SQLite assigns these ids itself. Skipping the column before all three
                        // lists keeps names, marks and values in step.
                        if (col.autoIncrement) continue;
                        names << quoteIdent(col.sqlName);
                        marks << "?";
                        values << sampleValue(col, row);
                    }
                    c.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(quoteIdent(t->name), names.join(", "), marks.join(", ")),
                              values);
                }
                // Read back from the table instead of kept from the inserts, so it includes the
                // assigned ids and the values in the form SQLite stored them.
                before.insert(t->name, rowsOf(c, t->name));
            }
            c.setUserVersion(version);
            c.execute("COMMIT");
        }
        {
            // The upgrade and the checks after it each open the file anew, so they work from what
            // was stored and not from the state of an earlier connection.
            SqlConnection c(file);
            c.open();
            ASSERT_EQ(c.userVersion(), version);
            ASSERT_NO_THROW(upgradeInTransaction(c, version));
        }
        SqlConnection c(file);
        c.open();
        expectCurrentSchema(c);
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const Rows after = rowsOf(c, it.key());
            ASSERT_EQ(after.size(), it.value().size()) << it.key().toStdString();
            for (qsizetype r = 0; r < after.size(); ++r) {
                for (auto col = after[r].cbegin(); col != after[r].cend(); ++col) {
                    // A column the old file had must keep its value. One added by the upgrade must
                    // hold its default: "lan" and 80 for the two print_jobs columns, null for the
                    // others. From version 7, for example, orders.partner_id is expected to be
                    // null.
                    const SqlValue expected = it.value()[r].contains(col.key())
                                                  ? it.value()[r].value(col.key())
                                                  : (col.key() == "connection" ? SqlValue(QString("lan"))
                                                     : col.key() == "paper_width_mm" ? SqlValue(qint64(80))
                                                                                     : SqlValue());
                    EXPECT_EQ(col.value(), expected) << it.key().toStdString() << "." << col.key().toStdString();
                }
            }
        }
    }
}

struct FixtureCase {
    int version;
    // Number of tables in the file before the upgrade, without sqlite_sequence.
    int tables;
    friend void PrintTo(const FixtureCase& f, std::ostream* os) { *os << "version " << f.version; }
};

// WithParamInterface adds only GetParam to the existing fixture; TestWithParam would bring in a
// second ::testing::Test base.
class MigrationFixtureTest : public MigrationTest, public ::testing::WithParamInterface<FixtureCase> {};

TEST_P(MigrationFixtureTest, OlderFileIsUpgradedInPlace) {
    const int version = GetParam().version;
    QMap<QString, qint64> counts;
    {
        SqlConnection c(path());
        c.open();
        runSqlFile(c, QStringLiteral(QUENVIRA_TEST_DATA_DIR "/schema/v%1.sql").arg(version));
        // Nothing in this test sets the version, so the SQL text has to do it. This also catches a
        // text stored under the wrong number.
        ASSERT_EQ(c.userVersion(), version);
        ASSERT_EQ(tableNames(c).size(), GetParam().tables);
        for (const auto& t : tableNames(c))
            counts.insert(t, *c.query(QStringLiteral("SELECT COUNT(*) AS n FROM %1").arg(quoteIdent(t)))[0].readInt("n"));
        upgradeInTransaction(c, version);
    }
    SqlConnection c(path());
    c.open();
    expectCurrentSchema(c);
    QStringList indexes;
    // Indexes are checked by name because table_info does not report them. The filter drops those
    // SQLite makes itself for keys and unique columns.
    for (const auto& r : c.query("SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%' ORDER BY name"))
        indexes << std::get<QString>(r.values()[0]);
    EXPECT_EQ(indexes, (QStringList{"invoices_session_id", "order_item_modifiers_order_item_id", "order_items_invoice_id",
                                    "order_items_order_id", "order_items_status", "orders_status", "outbox_ops_status",
                                    "print_jobs_status"}));
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        EXPECT_EQ(*c.query(QStringLiteral("SELECT COUNT(*) AS n FROM %1").arg(quoteIdent(it.key())))[0].readInt("n"),
                  it.value())
            << it.key().toStdString();

    // Rows read by column name whatever the column order of the file.
    const auto products = c.query("SELECT * FROM products ORDER BY id");
    ASSERT_EQ(products.size(), 2);
    const Product p1 = mapRow<ProductsTable>(products[0]);
    const Product p2 = mapRow<ProductsTable>(products[1]);
    EXPECT_EQ(p1.sku, "ENT-01");
    EXPECT_EQ(p1.kitchenStationId, 1);
    EXPECT_FALSE(p2.priceIncludesTax);
    EXPECT_EQ(p2.name, "Café");
    EXPECT_EQ(p1.imageUrl, version < 6 ? std::nullopt : std::optional<QString>("https://img.example.test/1.jpg"));
    // ALTER TABLE can only add a column at the end, so in the version 1 file it lands after the
    // nine old ones, at index 9. Files from version 6 on already have it at 4.
    EXPECT_EQ(columnOrder(c, "products").indexOf("image_url"), version < 6 ? 9 : 4);

    const Order o = mapRow<OrdersTable>(c.query("SELECT * FROM orders")[0]);
    EXPECT_EQ(o.number, "T1-000041");
    EXPECT_EQ(o.tableId, 1);
    EXPECT_EQ(o.totalCents, 9500);
    EXPECT_EQ(o.openedAt.toSecsSinceEpoch(), 1714590309);
    EXPECT_EQ(o.partnerId, std::nullopt);
    EXPECT_EQ(o.customerName, version < 10 ? std::nullopt : std::optional<QString>("Ana"));

    const auto items = c.query("SELECT * FROM order_items ORDER BY created_at");
    ASSERT_EQ(items.size(), 2);
    const OrderItem i1 = mapRow<OrderItemsTable>(items[0]);
    EXPECT_EQ(i1.quantity, 0.5);
    EXPECT_EQ(i1.status, "enviado");
    EXPECT_EQ(i1.invoiceId, std::nullopt);
    EXPECT_EQ(mapRow<OrderItemsTable>(items[1]).status, "pendiente");
    // invoice_id came with version 3, so in an older file the upgrade appends it as the last
    // column.
    if (version < 3) {
        EXPECT_EQ(columnOrder(c, "order_items").last(), "invoice_id");
    }

    const auto settings = c.query("SELECT * FROM sync_state WHERE key = 'next_order_number'");
    ASSERT_EQ(settings.size(), 1);
    EXPECT_EQ(mapRow<SyncStateTable>(settings[0]).value, "42");

    // The version 1 file has no print_jobs table, so there are no old jobs to check after its
    // upgrade.
    if (version >= 2) {
        const auto jobs = c.query("SELECT * FROM print_jobs ORDER BY id");
        ASSERT_EQ(jobs.size(), 2);
        const PrintJob j1 = mapRow<PrintJobsTable>(jobs[0]);
        const PrintJob j2 = mapRow<PrintJobsTable>(jobs[1]);
        // No fixture is newer than version 10, so this column and the paper width always come from
        // the upgrade and show the defaults given to existing rows.
        EXPECT_EQ(j1.connection, "lan");
        EXPECT_EQ(j1.paperWidthMm, 80);
        EXPECT_EQ(j1.bytes, QByteArray("\x1b\x40"));
        EXPECT_EQ(j2.connection, "lan");
        EXPECT_EQ(j2.paperWidthMm, 80);
        EXPECT_EQ(j2.status, "impreso");
        EXPECT_EQ(j2.lastError, "sin papel");
    }
    if (version >= 7) {
        const Delivery d = mapRow<DeliveriesTable>(c.query("SELECT * FROM deliveries")[0]);
        EXPECT_EQ(d.orderId, "WEB-1");
        EXPECT_EQ(d.totalCents, 28500);
        EXPECT_EQ(d.pickupName, version < 8 ? std::nullopt : std::optional<QString>("Cocina central"));
        // The column dates from version 9. No case uses version 9, so the test for 10 picks out
        // the one fixture that has a name stored.
        EXPECT_EQ(d.partnerName, version < 10 ? std::nullopt : std::optional<QString>("Reparto Veloz"));
        EXPECT_EQ(mapRow<DriversTable>(c.query("SELECT * FROM drivers")[0]), (Driver{6, "Driver Seis"}));
    }
}

// The table counts agree with tableSince: 7 in version 1, then 7, 5, 1 and 3 more in versions 2 to
// 5 make 23, two more in version 7 make 25, and delivery_partners in version 9 makes 26.
INSTANTIATE_TEST_SUITE_P(Versions, MigrationFixtureTest,
                         ::testing::Values(FixtureCase{1, 7}, FixtureCase{6, 23}, FixtureCase{7, 25},
                                           FixtureCase{8, 25}, FixtureCase{10, 26}),
                         [](const auto& info) { return "v" + std::to_string(info.param.version); });

// A file on which an earlier attempt already added a column cannot finish the steps; the whole
// attempt is undone and the file stays at its old version with every row.
TEST_F(MigrationTest, HalfUpgradedFileFailsAsAWholeAndKeepsNothingOfTheAttempt) {
    SqlConnection c(path());
    c.open();
    runSqlFile(c, QUENVIRA_TEST_DATA_DIR "/schema/v7.sql");
    // The upgrade adds customer_id for version 10, and SQLite refuses to add a column that already
    // exists, so an upgrade from 7 must throw.
    c.execute("ALTER TABLE \"orders\" ADD COLUMN \"customer_id\" INTEGER NULL;");
    const QStringList tablesBefore = tableNames(c);
    const TableInfo ordersBefore = tableInfo(c, "orders");
    const TableInfo deliveriesBefore = tableInfo(c, "deliveries");
    const Rows deliveryRows = rowsOf(c, "deliveries");

    // The second attempt has to fail in the same way and leave the same file, which shows that the
    // first left neither an open transaction nor a partial change.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_THROW(upgradeInTransaction(c, 7), SqliteException);
        EXPECT_EQ(c.userVersion(), 7);
        EXPECT_EQ(tableNames(c), tablesBefore);
        // This table belongs to version 9, so finding it would mean that part of the upgrade
        // outlived the rollback.
        EXPECT_FALSE(tableNames(c).contains("delivery_partners"));
        EXPECT_EQ(tableInfo(c, "orders"), ordersBefore);
        EXPECT_EQ(tableInfo(c, "deliveries"), deliveriesBefore);
        EXPECT_EQ(rowsOf(c, "deliveries"), deliveryRows);
    }
}

TEST_F(MigrationTest, CurrentVersionRunsNoStep) {
    SqlConnection c(path());
    c.open();
    // With a single table in the file, a step that ran by mistake would either fail on a missing
    // table or add one to the list checked below.
    c.execute(CategoriesTable::tableSpec().createTableSql());
    upgradeSchema(c, 11);
    EXPECT_EQ(tableNames(c), QStringList{"categories"});
}
