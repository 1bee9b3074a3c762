#include "core/data/local/schema_migration.h"

#include "core/data/local/sql_connection.h"
#include "core/data/local/tables.h"

#include <QSet>

namespace qv::db {

namespace {

void create(SqlConnection& c, const TableSpec& t) { c.execute(t.createTableSql()); }

// Columns are added with their current definition; SQLite appends them after the existing ones.
void addColumn(SqlConnection& c, const TableSpec& t, const char* column) {
    const ColumnSpec* col = t.column(QString::fromLatin1(column));
    if (!col) throw std::logic_error(std::string("unknown column ") + column);
    c.execute(QStringLiteral("ALTER TABLE ") + quoteIdent(t.name) + QStringLiteral(" ADD COLUMN ") +
              col->definitionSql() + QLatin1Char(';'));
}

struct IndexSpec {
    const char* name;
    const char* table;
    const char* column;  // or several, joined by commas
};

// The filters that the watched reads and counts run after every change. Lines are read per
// order on every change at the table, the pending count and the kitchen's tickets filter by
// status, and the unpaid lines by invoice; without these a busy day's file is scanned whole on
// each tap. Printed tickets stay in their table; the print queue seeks its pending jobs printer by
// printer, in id order.
constexpr IndexSpec kIndexes[] = {
    {"order_items_order_id", "order_items", "order_id"},
    {"order_item_modifiers_order_item_id", "order_item_modifiers", "order_item_id"},
    {"outbox_ops_status", "outbox_ops", "status"},
    {"order_items_status", "order_items", "status"},
    {"order_items_invoice_id", "order_items", "invoice_id"},
    {"orders_status", "orders", "status"},
    {"invoices_session_id", "invoices", "session_id"},
    {"print_jobs_status", "print_jobs", "status,address,port,connection,id"},
};

QString createIndexSql(const IndexSpec& i) {
    QStringList columns;
    for (const QString& c : QString::fromLatin1(i.column).split(QLatin1Char(','))) columns << quoteIdent(c);
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3);")
        .arg(quoteIdent(QLatin1String(i.name)), quoteIdent(QLatin1String(i.table)), columns.join(QStringLiteral(", ")));
}

void createIndexes(SqlConnection& c) {
    for (const IndexSpec& i : kIndexes) c.execute(createIndexSql(i));
}

}  // namespace

void createAllTables(SqlConnection& c) {
    for (const TableSpec* t : allTableSpecs()) create(c, *t);
    createIndexes(c);
}

void upgradeSchema(SqlConnection& c, int from) {
    if (from >= kSchemaVersion) return;
    const TableSpec& orders = OrdersTable::tableSpec();
    const TableSpec& orderItems = OrderItemsTable::tableSpec();
    const TableSpec& products = ProductsTable::tableSpec();
    const TableSpec& deliveries = DeliveriesTable::tableSpec();
    const TableSpec& printJobs = PrintJobsTable::tableSpec();

    if (from < 2) {
        create(c, ModifierGroupsTable::tableSpec());
        create(c, ModifiersTable::tableSpec());
        create(c, ProductModifierGroupsTable::tableSpec());
        create(c, OrderItemModifiersTable::tableSpec());
        create(c, KitchenStationsTable::tableSpec());
        create(c, PrintersTable::tableSpec());
        create(c, printJobs);
    }
    if (from < 3) {
        addColumn(c, orderItems, "invoice_id");
        create(c, PaymentMethodsTable::tableSpec());
        create(c, CashSessionsTable::tableSpec());
        create(c, CashMovementsTable::tableSpec());
        create(c, InvoicesTable::tableSpec());
        create(c, PaymentsTable::tableSpec());
    }
    if (from < 4) create(c, TimeEntriesTable::tableSpec());
    if (from < 5) {
        create(c, RelayOpsTable::tableSpec());
        create(c, RelaySentTable::tableSpec());
        create(c, HubOrdersTable::tableSpec());
    }
    if (from < 6) addColumn(c, products, "image_url");
    // Tables created from here on already carry every current column, so the later additions to
    // them apply only to files that had the table before.
    if (from < 7) {
        create(c, deliveries);
        create(c, DriversTable::tableSpec());
    }
    if (from == 7) {
        addColumn(c, deliveries, "pickup_name");
        addColumn(c, deliveries, "pickup_address");
    }
    if (from < 9) {
        create(c, DeliveryPartnersTable::tableSpec());
        addColumn(c, orders, "partner_id");
        addColumn(c, orders, "partner_name");
        addColumn(c, orders, "external_reference");
        if (from > 6) {
            addColumn(c, deliveries, "partner_id");
            addColumn(c, deliveries, "partner_name");
        }
    }
    if (from < 10) {
        addColumn(c, orders, "customer_id");
        addColumn(c, orders, "customer_name");
        addColumn(c, orders, "scheduled_for");
        addColumn(c, orders, "discounts_json");
    }
    if (from > 1 && from < 11) {
        addColumn(c, printJobs, "connection");
        addColumn(c, printJobs, "paper_width_mm");
    }
    createIndexes(c);
}

}  // namespace qv::db

namespace qv::db {

bool addMissingIndexes(SqlConnection& c) {
    QSet<QString> tables, indexes;
    for (const ResultRow& r : c.query(QStringLiteral("SELECT type, name FROM sqlite_master WHERE type IN ('table', 'index')"))) {
        const QString type = std::get<QString>(r.values().at(0));
        (type == QLatin1String("table") ? tables : indexes).insert(std::get<QString>(r.values().at(1)));
    }
    bool added = false;
    for (const IndexSpec& i : kIndexes) {
        if (indexes.contains(QLatin1String(i.name)) || !tables.contains(QLatin1String(i.table))) continue;
        c.execute(createIndexSql(i));
        added = true;
    }
    return added;
}

}  // namespace qv::db
