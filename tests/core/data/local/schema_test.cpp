/*
 * Checks the local database's table descriptions against a second copy of the schema written by
 * hand in kExpected. One test walks allTableSpecs() and compares names, keys, types, defaults and
 * constraints in memory; another creates a new SQLite file and compares what the engine reports
 * with the same rows. The small helper functions turn the words of kExpected into the values those
 * tests compare. The remaining tests derive the insert rules from the column attributes, pin exact
 * CREATE TABLE text, and check how records and change sets print, compare, convert to JSON and get
 * verified. A schema change therefore has to be made in both places, at the same position in the
 * list.
 */
#include "core/data/local/schema_migration.h"
#include "core/data/local/sql_connection.h"
#include "core/data/local/tables.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <concepts>

using namespace qv::db;

namespace {

// Column tables as written down for the local database: SQL name, member, type, null, default,
// on insert, constraint ("PRIMARY KEY" marks a column of the table-level key).
struct ExpectedColumn {
    const char* sql;
    // The C++ member name, which also appears in record text, in JSON keys and in verification
    // refusals, so renaming it changes more than the code. The SQL name does not stand in for it:
    // taxable15_cents is paired with taxable15Cents.
    const char* member;
    // One of the six words typeOf accepts. Booleans and date-times have words of their own here
    // but are both declared INTEGER in the file, so the test on a new file cannot tell them apart
    // and the in-memory comparison has to.
    const char* type;
    // Must be exactly "yes" or "no": one test compares it with "yes" and the other with "no", so
    // any third word would count as not nullable in the first and as lacking NOT NULL in the
    // second.
    const char* null;
    // "-" means no default. A text default carries its own double quotes, as in "\"libre\"", which
    // is how the helpers tell it from a number or from the words true and false.
    const char* def;
    // "auto", "required" or "optional". OnInsertFollowsTheColumnAttributes derives the same
    // property from key, nullability and default, so this word has to agree with the fields beside
    // it.
    const char* onInsert;
    // "-" means none, and other text must match the description's constraint exactly. The
    // exception is a plain "PRIMARY KEY", for which the column's own constraint must be empty
    // because the key is written at the end of the table. "PRIMARY KEY AUTOINCREMENT" does stay
    // with the column.
    const char* constraint;
};

// One table of the schema. Entries of kExpected are matched with allTableSpecs() by index, so
// their order is the creation order and a new table must be inserted at the same place in both.
struct ExpectedTable {
    const char* name;
    // Lower camel case form of the table name, such as diningTables for dining_tables.
    const char* accessor;
    // Name of the row type, which is also the prefix of its printed text. It is not always the
    // singular of the table name: sync_state expects SyncStateData and relay_sent expects
    // RelaySentData.
    const char* record;
    const char* companion;
    // Compared with the description's schemaName plus "Table", so a schemaName of Categories
    // matches CategoriesTable.
    const char* descriptor;
    // Stated apart from the rows so that a row forgotten in the list below shows up: the
    // description must have this many columns and also as many as there are rows.
    int columnCount;
    // The part before " (text)" or ", auto-increment" is what keyOf keeps. With several columns
    // the order matters, since it gives each one its position in the primary key.
    const char* key;  // "id (text)", "id, auto-increment", "product_id, group_id"
    // True where the table keeps a row id apart from its key, which is the case for text keys and
    // for the two-column key. It is false where the key is one integer column, because SQLite then
    // uses that column as the row id.
    bool rowid;
    std::vector<ExpectedColumn> columns;
};

// clang-format off
const std::vector<ExpectedTable> kExpected = {
    {"categories", "categories", "Category", "CategoriesCompanion", "CategoriesTable", 4, "id", false, {
        {"id", "id", "integer", "no", "-", "auto", "PRIMARY KEY"},
        {"name", "name", "text", "no", "-", "required", "-"},
        {"sort_order", "sortOrder", "integer", "no", "0", "optional", "-"},
        {"is_active", "isActive", "boolean", "no", "true", "optional", "CHECK (\"is_active\" IN (0, 1))"},
    }},
    {"products", "products", "Product", "ProductsCompanion", "ProductsTable", 10, "id", false, {
        {"id", "id", "integer", "no", "-", "auto", "PRIMARY KEY"},
        {"category_id", "categoryId", "integer", "no", "-", "required", "-"},
        {"kitchen_station_id", "kitchenStationId", "integer", "yes", "-", "optional", "-"},
        {"sku", "sku", "text", "no", "-", "required", "-"},
        {"image_url", "imageUrl", "text", "yes", "-", "optional", "-"},
        {"name", "name", "text", "no", "-", "required", "-"},
        {"price_cents", "priceCents", "integer", "no", "-", "required", "-"},
        {"tax_rate_percent", "taxRatePercent", "real", "no", "-", "required", "-"},
        {"price_includes_tax", "priceIncludesTax", "boolean", "no", "true", "optional", "CHECK (\"price_includes_tax\" IN (0, 1))"},
        {"is_active", "isActive", "boolean", "no", "true", "optional", "CHECK (\"is_active\" IN (0, 1))"},
    }},
    {"dining_tables", "diningTables", "DiningTable", "DiningTablesCompanion", "DiningTablesTable", 8, "id", false, {
        {"id", "id", "integer", "no", "-", "auto", "PRIMARY KEY"},
        {"area", "area", "text", "no", "-", "required", "-"},
        {"name", "name", "text", "no", "-", "required", "-"},
        {"seats", "seats", "integer", "no", "4", "optional", "-"},
        {"status", "status", "text", "no", "\"libre\"", "optional", "-"},
        {"current_order_id", "currentOrderId", "text", "yes", "-", "optional", "-"},
        {"pos_x", "posX", "integer", "no", "0", "optional", "-"},
        {"pos_y", "posY", "integer", "no", "0", "optional", "-"},
    }},
    {"orders", "orders", "Order", "OrdersCompanion", "OrdersTable", 22, "id (text)", true, {
        {"id", "id", "text", "no", "-", "required", "PRIMARY KEY"},
        {"number", "number", "text", "no", "-", "required", "-"},
        {"channel", "channel", "text", "no", "-", "required", "-"},
        {"status", "status", "text", "no", "\"abierto\"", "optional", "-"},
        {"table_id", "tableId", "integer", "yes", "-", "optional", "-"},
        {"waiter_id", "waiterId", "integer", "yes", "-", "optional", "-"},
        {"partner_id", "partnerId", "integer", "yes", "-", "optional", "-"},
        {"partner_name", "partnerName", "text", "yes", "-", "optional", "-"},
        {"external_reference", "externalReference", "text", "yes", "-", "optional", "-"},
        {"guests", "guests", "integer", "no", "1", "optional", "-"},
        {"subtotal_cents", "subtotalCents", "integer", "no", "0", "optional", "-"},
        {"discount_cents", "discountCents", "integer", "no", "0", "optional", "-"},
        {"tax_cents", "taxCents", "integer", "no", "0", "optional", "-"},
        {"tip_cents", "tipCents", "integer", "no", "0", "optional", "-"},
        {"total_cents", "totalCents", "integer", "no", "0", "optional", "-"},
        {"notes", "notes", "text", "yes", "-", "optional", "-"},
        {"opened_at", "openedAt", "date-time", "no", "-", "required", "-"},
        {"closed_at", "closedAt", "date-time", "yes", "-", "optional", "-"},
        {"customer_id", "customerId", "integer", "yes", "-", "optional", "-"},
        {"customer_name", "customerName", "text", "yes", "-", "optional", "-"},
        {"scheduled_for", "scheduledFor", "date-time", "yes", "-", "optional", "-"},
        {"discounts_json", "discountsJson", "text", "yes", "-", "optional", "-"},
    }},
    {"order_items", "orderItems", "OrderItem", "OrderItemsCompanion", "OrderItemsTable", 19, "id (text)", true, {
        {"id", "id", "text", "no", "-", "required", "PRIMARY KEY"},
        {"order_id", "orderId", "text", "no", "-", "required", "REFERENCES orders (id)"},
        {"product_id", "productId", "integer", "no", "-", "required", "-"},
        {"kitchen_station_id", "kitchenStationId", "integer", "yes", "-", "optional", "-"},
        {"product_name", "productName", "text", "no", "-", "required", "-"},
        {"quantity", "quantity", "real", "no", "1.0", "optional", "-"},
        {"unit_price_cents", "unitPriceCents", "integer", "no", "-", "required", "-"},
        {"modifiers_cents", "modifiersCents", "integer", "no", "0", "optional", "-"},
        {"discount_cents", "discountCents", "integer", "no", "0", "optional", "-"},
        {"tax_rate_percent", "taxRatePercent", "real", "no", "-", "required", "-"},
        {"price_includes_tax", "priceIncludesTax", "boolean", "no", "true", "optional", "CHECK (\"price_includes_tax\" IN (0, 1))"},
        {"tax_cents", "taxCents", "integer", "no", "0", "optional", "-"},
        {"total_cents", "totalCents", "integer", "no", "-", "required", "-"},
        {"seat", "seat", "integer", "yes", "-", "optional", "-"},
        {"status", "status", "text", "no", "\"pendiente\"", "optional", "-"},
        {"notes", "notes", "text", "yes", "-", "optional", "-"},
        {"sent_at", "sentAt", "date-time", "yes", "-", "optional", "-"},
        {"invoice_id", "invoiceId", "text", "yes", "-", "optional", "-"},
        {"created_at", "createdAt", "date-time", "no", "-", "required", "-"},
    }},
    {"outbox_ops", "outboxOps", "OutboxOp", "OutboxOpsCompanion", "OutboxOpsTable", 8, "op_id (text)", true, {
        {"op_id", "opId", "text", "no", "-", "required", "PRIMARY KEY"},
        {"type", "type", "text", "no", "-", "required", "-"},
        {"aggregate_id", "aggregateId", "text", "no", "-", "required", "-"},
        {"payload", "payload", "text", "no", "-", "required", "-"},
        {"status", "status", "text", "no", "\"pendiente\"", "optional", "-"},
        {"attempts", "attempts", "integer", "no", "0", "optional", "-"},
        {"last_error", "lastError", "text", "yes", "-", "optional", "-"},
        {"created_at", "createdAt", "date-time", "no", "-", "required", "-"},
    }},
    {"sync_state", "syncState", "SyncStateData", "SyncStateCompanion", "SyncStateTable", 2, "key (text)", true, {
        {"key", "key", "text", "no", "-", "required", "PRIMARY KEY"},
        {"value", "value", "text", "no", "-", "required", "-"},
    }},
    {"modifier_groups", "modifierGroups", "ModifierGroup", "ModifierGroupsCompanion", "ModifierGroupsTable", 4, "id", false, {
        {"id", "id", "integer", "no", "-", "auto", "PRIMARY KEY"},
        {"name", "name", "text", "no", "-", "required", "-"},
        {"min_select", "minSelect", "integer", "no", "0", "optional", "-"},
        {"max_select", "maxSelect", "integer", "no", "1", "optional", "-"},
    }},
    {"modifiers", "modifiers", "Modifier", "ModifiersCompanion", "ModifiersTable", 6, "id", false, {
        {"id", "id", "integer", "no", "-", "auto", "PRIMARY KEY"},
        {"group_id", "groupId", "integer", "no", "-", "required", "-"},
        {"name", "name", "text", "no", "-", "required", "-"},
        {"price_cents", "priceCents", "integer", "no", "0", "optional", "-"},
        {"sort_order", "sortOrder", "integer", "no", "0", "optional", "-"},
        {"is_active", "isActive", "boolean", "no", "true", "optional", "CHECK (\"is_active\" IN (0, 1))"},
    }},
    {"product_modifier_groups", "productModifierGroups", "ProductModifierGroup", "ProductModifierGroupsCompanion", "ProductModifierGroupsTable", 2, "product_id, group_id", true, {
        {"product_id", "productId", "integer", "no", "-", "required", "PRIMARY KEY"},
        {"group_id", "groupId", "integer", "no", "-", "required", "PRIMARY KEY"},
    }},
    {"order_item_modifiers", "orderItemModifiers", "OrderItemModifier", "OrderItemModifiersCompanion", "OrderItemModifiersTable", 5, "id (text)", true, {
        {"id", "id", "text", "no", "-", "required", "PRIMARY KEY"},
        {"order_item_id", "orderItemId", "text", "no", "-", "required", "-"},
        {"modifier_id", "modifierId", "integer", "no", "-", "required", "-"},
        {"name", "name", "text", "no", "-", "required", "-"},
        {"price_cents", "priceCents", "integer", "no", "0", "optional", "-"},
    }},
    {"kitchen_stations", "kitchenStations", "KitchenStation", "KitchenStationsCompanion", "KitchenStationsTable", 2, "id", false, {
        {"id", "id", "integer", "no", "-", "auto", "PRIMARY KEY"},
        {"name", "name", "text", "no", "-", "required", "-"},
    }},
    {"printers", "printers", "Printer", "PrintersCompanion", "PrintersTable", 8, "id", false, {
        {"id", "id", "integer", "no", "-", "auto", "PRIMARY KEY"},
        {"kitchen_station_id", "kitchenStationId", "integer", "yes", "-", "optional", "-"},
        {"name", "name", "text", "no", "-", "required", "-"},
        {"purpose", "purpose", "text", "no", "-", "required", "-"},
        {"connection", "connection", "text", "no", "-", "required", "-"},
        {"address", "address", "text", "yes", "-", "optional", "-"},
        {"port", "port", "integer", "no", "9100", "optional", "-"},
        {"paper_width_mm", "paperWidthMm", "integer", "no", "80", "optional", "-"},
    }},
    {"print_jobs", "printJobs", "PrintJob", "PrintJobsCompanion", "PrintJobsTable", 14, "id, auto-increment", false, {
        {"id", "id", "integer", "no", "-", "auto", "PRIMARY KEY AUTOINCREMENT"},
        {"order_id", "orderId", "text", "no", "-", "required", "-"},
        {"title", "title", "text", "no", "-", "required", "-"},
        {"printer_id", "printerId", "integer", "yes", "-", "optional", "-"},
        {"printer_name", "printerName", "text", "yes", "-", "optional", "-"},
        {"address", "address", "text", "yes", "-", "optional", "-"},
        {"port", "port", "integer", "no", "9100", "optional", "-"},
        {"connection", "connection", "text", "no", "\"lan\"", "optional", "-"},
        {"paper_width_mm", "paperWidthMm", "integer", "no", "80", "optional", "-"},
        {"bytes", "bytes", "bytes", "no", "-", "required", "-"},
        {"status", "status", "text", "no", "\"pendiente\"", "optional", "-"},
        {"attempts", "attempts", "integer", "no", "0", "optional", "-"},
        {"last_error", "lastError", "text", "yes", "-", "optional", "-"},
        {"created_at", "createdAt", "date-time", "no", "-", "required", "-"},
    }},
    {"payment_methods", "paymentMethods", "PaymentMethod", "PaymentMethodsCompanion", "PaymentMethodsTable", 4, "id", false, {
        {"id", "id", "integer", "no", "-", "auto", "PRIMARY KEY"},
        {"name", "name", "text", "no", "-", "required", "-"},
        {"type", "type", "text", "no", "-", "required", "-"},
        {"requires_reference", "requiresReference", "boolean", "no", "false", "optional", "CHECK (\"requires_reference\" IN (0, 1))"},
    }},
    {"cash_sessions", "cashSessions", "CashSession", "CashSessionsCompanion", "CashSessionsTable", 7, "id (text)", true, {
        {"id", "id", "text", "no", "-", "required", "PRIMARY KEY"},
        {"status", "status", "text", "no", "\"abierta\"", "optional", "-"},
        {"opening_cents", "openingCents", "integer", "no", "-", "required", "-"},
        {"expected_cents", "expectedCents", "integer", "yes", "-", "optional", "-"},
        {"counted_cents", "countedCents", "integer", "yes", "-", "optional", "-"},
        {"opened_at", "openedAt", "date-time", "no", "-", "required", "-"},
        {"closed_at", "closedAt", "date-time", "yes", "-", "optional", "-"},
    }},
    {"cash_movements", "cashMovements", "CashMovement", "CashMovementsCompanion", "CashMovementsTable", 6, "id (text)", true, {
        {"id", "id", "text", "no", "-", "required", "PRIMARY KEY"},
        {"session_id", "sessionId", "text", "no", "-", "required", "-"},
        {"type", "type", "text", "no", "-", "required", "-"},
        {"amount_cents", "amountCents", "integer", "no", "-", "required", "-"},
        {"reason", "reason", "text", "no", "-", "required", "-"},
        {"created_at", "createdAt", "date-time", "no", "-", "required", "-"},
    }},
    {"invoices", "invoices", "Invoice", "InvoicesCompanion", "InvoicesTable", 15, "id (text)", true, {
        {"id", "id", "text", "no", "-", "required", "PRIMARY KEY"},
        {"order_id", "orderId", "text", "no", "-", "required", "-"},
        {"session_id", "sessionId", "text", "no", "-", "required", "-"},
        {"number", "number", "text", "yes", "-", "optional", "-"},
        {"cai", "cai", "text", "yes", "-", "optional", "-"},
        {"customer_name", "customerName", "text", "no", "-", "required", "-"},
        {"customer_rtn", "customerRtn", "text", "yes", "-", "optional", "-"},
        {"exempt_cents", "exemptCents", "integer", "no", "0", "optional", "-"},
        {"taxable15_cents", "taxable15Cents", "integer", "no", "0", "optional", "-"},
        {"taxable18_cents", "taxable18Cents", "integer", "no", "0", "optional", "-"},
        {"tax15_cents", "tax15Cents", "integer", "no", "0", "optional", "-"},
        {"tax18_cents", "tax18Cents", "integer", "no", "0", "optional", "-"},
        {"total_cents", "totalCents", "integer", "no", "-", "required", "-"},
        {"status", "status", "text", "no", "\"emitida\"", "optional", "-"},
        {"issued_at", "issuedAt", "date-time", "no", "-", "required", "-"},
    }},
    {"payments", "payments", "Payment", "PaymentsCompanion", "PaymentsTable", 14, "id (text)", true, {
        {"id", "id", "text", "no", "-", "required", "PRIMARY KEY"},
        {"order_id", "orderId", "text", "no", "-", "required", "-"},
        {"invoice_id", "invoiceId", "text", "no", "-", "required", "-"},
        {"session_id", "sessionId", "text", "no", "-", "required", "-"},
        {"method_id", "methodId", "integer", "no", "-", "required", "-"},
        {"method_name", "methodName", "text", "no", "-", "required", "-"},
        {"method_type", "methodType", "text", "no", "-", "required", "-"},
        {"amount_cents", "amountCents", "integer", "no", "-", "required", "-"},
        {"tip_cents", "tipCents", "integer", "no", "0", "optional", "-"},
        {"received_cents", "receivedCents", "integer", "yes", "-", "optional", "-"},
        {"change_cents", "changeCents", "integer", "no", "0", "optional", "-"},
        {"reference", "reference", "text", "yes", "-", "optional", "-"},
        {"status", "status", "text", "no", "\"aprobado\"", "optional", "-"},
        {"paid_at", "paidAt", "date-time", "no", "-", "required", "-"},
    }},
    {"time_entries", "timeEntries", "TimeEntry", "TimeEntriesCompanion", "TimeEntriesTable", 4, "id (text)", true, {
        {"id", "id", "text", "no", "-", "required", "PRIMARY KEY"},
        {"user_id", "userId", "integer", "no", "-", "required", "-"},
        {"clock_in_at", "clockInAt", "date-time", "no", "-", "required", "-"},
        {"clock_out_at", "clockOutAt", "date-time", "yes", "-", "optional", "-"},
    }},
    {"relay_ops", "relayOps", "RelayOp", "RelayOpsCompanion", "RelayOpsTable", 7, "seq, auto-increment", false, {
        {"seq", "seq", "integer", "no", "-", "auto", "PRIMARY KEY AUTOINCREMENT"},
        {"op_id", "opId", "text", "no", "-", "required", "UNIQUE"},
        {"type", "type", "text", "no", "-", "required", "-"},
        {"aggregate_id", "aggregateId", "text", "no", "-", "required", "-"},
        {"payload", "payload", "text", "no", "-", "required", "-"},
        {"origin", "origin", "text", "no", "-", "required", "-"},
        {"created_at", "createdAt", "date-time", "no", "-", "required", "-"},
    }},
    {"relay_sent", "relaySent", "RelaySentData", "RelaySentCompanion", "RelaySentTable", 1, "op_id (text)", true, {
        {"op_id", "opId", "text", "no", "-", "required", "PRIMARY KEY"},
    }},
    {"hub_orders", "hubOrders", "HubOrder", "HubOrdersCompanion", "HubOrdersTable", 1, "order_id (text)", true, {
        {"order_id", "orderId", "text", "no", "-", "required", "PRIMARY KEY"},
    }},
    {"deliveries", "deliveries", "Delivery", "DeliveriesCompanion", "DeliveriesTable", 23, "order_id (text)", true, {
        {"order_id", "orderId", "text", "no", "-", "required", "PRIMARY KEY"},
        {"number", "number", "text", "no", "-", "required", "-"},
        {"order_status", "orderStatus", "text", "no", "-", "required", "-"},
        {"total_cents", "totalCents", "integer", "no", "-", "required", "-"},
        {"status", "status", "text", "no", "\"pendiente\"", "optional", "-"},
        {"driver_id", "driverId", "integer", "yes", "-", "optional", "-"},
        {"driver_name", "driverName", "text", "yes", "-", "optional", "-"},
        {"zone", "zone", "text", "yes", "-", "optional", "-"},
        {"fee_cents", "feeCents", "integer", "no", "0", "optional", "-"},
        {"address", "address", "text", "no", "-", "required", "-"},
        {"reference", "reference", "text", "yes", "-", "optional", "-"},
        {"customer_name", "customerName", "text", "yes", "-", "optional", "-"},
        {"customer_phone", "customerPhone", "text", "yes", "-", "optional", "-"},
        {"latitude", "latitude", "real", "yes", "-", "optional", "-"},
        {"longitude", "longitude", "real", "yes", "-", "optional", "-"},
        {"driver_latitude", "driverLatitude", "real", "yes", "-", "optional", "-"},
        {"driver_longitude", "driverLongitude", "real", "yes", "-", "optional", "-"},
        {"driver_located_at", "driverLocatedAt", "date-time", "yes", "-", "optional", "-"},
        {"partner_id", "partnerId", "integer", "yes", "-", "optional", "-"},
        {"partner_name", "partnerName", "text", "yes", "-", "optional", "-"},
        {"pickup_name", "pickupName", "text", "yes", "-", "optional", "-"},
        {"pickup_address", "pickupAddress", "text", "yes", "-", "optional", "-"},
        {"created_at", "createdAt", "date-time", "no", "-", "required", "-"},
    }},
    {"drivers", "drivers", "Driver", "DriversCompanion", "DriversTable", 2, "id", false, {
        {"id", "id", "integer", "no", "-", "auto", "PRIMARY KEY"},
        {"name", "name", "text", "no", "-", "required", "-"},
    }},
    {"delivery_partners", "deliveryPartners", "DeliveryPartner", "DeliveryPartnersCompanion", "DeliveryPartnersTable", 4, "id", false, {
        {"id", "id", "integer", "no", "-", "auto", "PRIMARY KEY"},
        {"name", "name", "text", "no", "-", "required", "-"},
        {"collects_payment", "collectsPayment", "boolean", "no", "true", "optional", "CHECK (\"collects_payment\" IN (0, 1))"},
        {"delivers", "delivers", "boolean", "no", "true", "optional", "CHECK (\"delivers\" IN (0, 1))"},
    }},
};
// clang-format on

ColumnType typeOf(const QString& word) {
    // The comparison is exact and case-sensitive, so "Integer" or "datetime" would end in the
    // failure branch.
    if (word == "integer") return ColumnType::Integer;
    if (word == "text") return ColumnType::Text;
    if (word == "real") return ColumnType::Real;
    if (word == "boolean") return ColumnType::Boolean;
    if (word == "date-time") return ColumnType::DateTime;
    if (word == "bytes") return ColumnType::Bytes;
    // ADD_FAILURE records the failure and lets the function go on, which is needed here because
    // gtest's fatal macros return without a value and cannot be used in a function that returns
    // one. The Text below only satisfies the return type; the test has failed already.
    ADD_FAILURE() << "unknown type " << word.toStdString();
    return ColumnType::Text;
}

// Gives the default as the description holds it, with the stored type included: an integer 1 and a
// real 1.0 are different alternatives of SqlValue and would not compare equal. That is why the
// column type is needed to read a plain number. "-" gives nullopt, meaning no DEFAULT at all,
// which differs from a default of 0.
std::optional<SqlValue> defaultOf(const QString& word, ColumnType type) {
    if (word == "-") return std::nullopt;
    // Drops the first and last quote: "\"libre\"" is seven characters long, so mid(1, 5) leaves
    // libre. This test comes before the number branches, so a quoted digit would stay a text.
    if (word.startsWith('"')) return SqlValue(word.mid(1, word.size() - 2));
    // Booleans are stored as the integers 1 and 0, so their defaults are integers as well. The
    // words are caught here because the number conversions below would turn them into 0.
    if (word == "true") return SqlValue(qint64(1));
    if (word == "false") return SqlValue(qint64(0));
    // "1.0" on a real column, as for the quantity of order_items, becomes the double 1.0. The
    // integer conversion below would reject the decimal point and give 0.
    if (type == ColumnType::Real) return SqlValue(word.toDouble());
    // Qt returns 0 for text it cannot parse, so a new kind of default word needs its own branch
    // above this line.
    return SqlValue(word.toLongLong());
}

// Only two words are tested; "optional" and anything else give Optional, so a misspelt word
// appears as a mismatch only where the description says something different.
OnInsert onInsertOf(const QString& word) {
    if (word == "auto") return OnInsert::Auto;
    if (word == "required") return OnInsert::Required;
    return OnInsert::Optional;
}

// Takes its argument by value because QString::remove edits in place. "id (text)" gives one name,
// id, and "product_id, group_id" gives two.
QStringList keyOf(QString key) {
    // Must run before the split, because ", auto-increment" contains the separator: "seq,
    // auto-increment" would otherwise yield auto-increment as a second key column.
    key.remove(" (text)").remove(", auto-increment");
    return key.split(", ");
}

}  // namespace

// Compares position by position, so two swapped tables or columns fail even when the sets of names
// are equal. The nested traces put the table and column name into each failure message.
TEST(Schema, EveryTableMatchesItsColumnTable) {
    const auto& specs = allTableSpecs();
    // A fatal check, since the loop uses one index for both lists and would read past the end of
    // the shorter one.
    ASSERT_EQ(specs.size(), kExpected.size());
    for (size_t i = 0; i < specs.size(); ++i) {
        const TableSpec& t = *specs[i];
        const ExpectedTable& e = kExpected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(t.name, e.name) << "creation order";
        EXPECT_EQ(t.accessor, e.accessor);
        EXPECT_EQ(t.recordName, e.record);
        EXPECT_EQ(t.companionName, e.companion);
        EXPECT_EQ(t.schemaName + "Table", e.descriptor);
        EXPECT_EQ(t.hasRowid, e.rowid);
        // The key is checked from two sides: here against the key text of the table entry, and
        // after the loop against the key assembled from the column rows. An entry that contradicts
        // itself therefore fails as well.
        EXPECT_EQ(t.primaryKey, keyOf(e.key));
        // Fatal like the size check after it, because the column loop indexes the description with
        // positions taken from the expected rows.
        ASSERT_EQ(int(t.columns.size()), e.columnCount);
        ASSERT_EQ(t.columns.size(), e.columns.size());
        // Collects the key columns in row order. For product_modifier_groups both rows say
        // "PRIMARY KEY", so it ends as product_id, group_id.
        QStringList keyFromColumns;
        for (size_t c = 0; c < e.columns.size(); ++c) {
            const ColumnSpec& col = t.columns[c];
            const ExpectedColumn& ec = e.columns[c];
            SCOPED_TRACE(ec.sql);
            EXPECT_EQ(col.sqlName, ec.sql);
            EXPECT_EQ(col.member, ec.member);
            EXPECT_EQ(col.type, typeOf(ec.type));
            EXPECT_EQ(col.nullable, QString(ec.null) == "yes");
            // Reads the word by the description's own type. A wrong type is reported by the type
            // comparison above and may then cause a second failure here.
            EXPECT_EQ(col.defaultValue, defaultOf(ec.def, col.type));
            EXPECT_EQ(col.onInsert, onInsertOf(ec.onInsert));
            const QString constraint = ec.constraint;
            // A key column of the table-level kind carries no constraint of its own; if it did,
            // the CREATE TABLE text would declare the primary key twice.
            if (constraint == "PRIMARY KEY") {
                keyFromColumns << ec.sql;
                EXPECT_EQ(col.constraint, "");
            } else {
                // "-" becomes a null QString, which Qt treats as equal to an empty one, so it does
                // not matter which of the two the description uses.
                EXPECT_EQ(col.constraint, constraint == "-" ? QString() : constraint);
            }
            // The flag and the constraint text are separate properties of the description, and
            // this line keeps them in step. Only print_jobs and relay_ops expect it to be true.
            EXPECT_EQ(col.autoIncrement, constraint == "PRIMARY KEY AUTOINCREMENT");
            // An auto-increment key does not pass through the "PRIMARY KEY" branch, so it is added
            // here; without this the final key comparison would see an empty list for those
            // tables.
            if (col.autoIncrement) keyFromColumns << ec.sql;
        }
        EXPECT_EQ(t.primaryKey, keyFromColumns);
    }
}

// What a new file holds, as SQLite reports it, against the same column tables.
TEST(Schema, NewFileColumnsMatchTheColumnTables) {
    // The directory is deleted with everything in it when this object is destroyed. It is declared
    // before the connection so that it is destroyed after it.
    QTemporaryDir dir;
    SqlConnection c(dir.filePath("new.sqlite"));
    c.open();
    createAllTables(c);
    for (const ExpectedTable& e : kExpected) {
        SCOPED_TRACE(e.name);
        // The table name is part of the statement text and not a bound value, so it goes through
        // quoteIdent first.
        const auto info = c.query(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdent(e.name)));
        // table_info gives one row per column in declaration order, which is what allows the rows
        // to be matched by index. The check is fatal because info is indexed below.
        ASSERT_EQ(info.size(), qsizetype(e.columns.size()));
        const QStringList key = keyOf(e.key);
        for (size_t i = 0; i < e.columns.size(); ++i) {
            const ExpectedColumn& ec = e.columns[i];
            const ResultRow& r = info[qsizetype(i)];
            SCOPED_TRACE(ec.sql);
            const QString type = ec.type;
            EXPECT_EQ(r.readText("name"), ec.sql);
            // SQLite reports the type as it was declared. Integers, booleans and date-times all
            // fall through to "INTEGER".
            EXPECT_EQ(r.readText("type"), type == "text" ? "TEXT" : type == "real" ? "REAL" : type == "bytes" ? "BLOB" : "INTEGER");
            // notnull is 1 for a NOT NULL column and 0 otherwise, the reverse of the nullable flag
            // in the description.
            EXPECT_EQ(r.readInt("notnull"), QString(ec.null) == "no" ? 1 : 0);
            // dflt_value holds the SQL text of the default and not its value, so defaultOf cannot
            // be reused. A text default comes back in single quotes, so "\"libre\"" becomes
            // 'libre'. true becomes 1, numbers stay as written, with 1.0 keeping its decimal
            // point, and a column without a default reports null, which is nullopt here.
            const QString def = ec.def;
            const std::optional<QString> literal =
                def == "-" ? std::nullopt
                : def.startsWith('"') ? std::optional<QString>("'" + def.mid(1, def.size() - 2) + "'")
                : def == "true"  ? std::optional<QString>("1")
                : def == "false" ? std::optional<QString>("0")
                                 : std::optional<QString>(def);
            EXPECT_EQ(r.readText("dflt_value"), literal);
            // pk is the 1-based place of the column in the primary key and 0 for the others.
            // indexOf returns -1 for a column outside the key, so adding 1 covers both cases: for
            // product_modifier_groups, product_id gives 1 and group_id gives 2.
            EXPECT_EQ(r.readInt("pk"), key.indexOf(ec.sql) + 1);
        }
    }
}

// Works out the insert rule from key, nullability and default instead of reading it from
// kExpected, so a table that is wrong in the same way in both places is still caught.
TEST(Schema, OnInsertFollowsTheColumnAttributes) {
    for (const TableSpec* t : allTableSpecs()) {
        // The size is tested first, so a key of several columns never counts as a single integer
        // key even if its first column is an integer. Both columns of product_modifier_groups are
        // therefore required on insert.
        const bool singleIntegerKey =
            t->primaryKey.size() == 1 && t->column(t->primaryKey.first())->type == ColumnType::Integer;
        for (const ColumnSpec& c : t->columns) {
            // Required is what remains: a column that SQLite does not number, that may not be null
            // and that has no default must be given by the caller.
            OnInsert rule = OnInsert::Required;
            // The key test comes first because such a column is neither nullable nor has a
            // default, and would otherwise come out as Required. SQLite assigns the value of a
            // single INTEGER PRIMARY KEY when an insert leaves it out.
            if (singleIntegerKey && c.sqlName == t->primaryKey.first()) rule = OnInsert::Auto;
            else if (c.nullable || c.defaultValue) rule = OnInsert::Optional;
            // The message names the table and column because these loops set no trace.
            EXPECT_EQ(c.onInsert, rule) << t->name.toStdString() << "." << c.sqlName.toStdString();
        }
        // A hidden row id is kept exactly where the key is not one integer column.
        EXPECT_EQ(t->hasRowid, !singleIntegerKey) << t->name.toStdString();
    }
}

// Satisfied by a type for which c.rowid compiles; the type of that member is not looked at.
template <class C>
concept HasRowid = requires(C c) { c.rowid; };

TEST(Schema, RowidMemberOnlyWhereTheKeyIsNotOneInteger) {
    // These are checked at compile time, so a change set that gains or loses the member stops this
    // file from building instead of failing a test run. The first three stand for tables with a
    // text key or a two-column key.
    static_assert(HasRowid<OrdersCompanion>);
    static_assert(HasRowid<ProductModifierGroupsCompanion>);
    static_assert(HasRowid<RelaySentCompanion>);
    // Here the key is one integer column, with or without auto-increment. A separate rowid would
    // be a second name for that same column.
    static_assert(!HasRowid<PrintJobsCompanion>);
    static_assert(!HasRowid<DriversCompanion>);
    static_assert(!HasRowid<RelayOpsCompanion>);
    // The body has nothing left to do at run time; this marks the test as passed explicitly.
    SUCCEED();
}

// Compares whole statements character by character, so spacing, quoting and clause order count as
// well. The tables chosen cover the different ways a key is written.
TEST(Schema, TableDefinitions) {
    // The plain integer key is written as a clause at the end. The boolean shows the order inside
    // a column: type, nullability, default, then CHECK.
    EXPECT_EQ(CategoriesTable::tableSpec().createTableSql(),
              "CREATE TABLE IF NOT EXISTS \"categories\" (\"id\" INTEGER NOT NULL, \"name\" TEXT NOT NULL, "
              "\"sort_order\" INTEGER NOT NULL DEFAULT 0, \"is_active\" INTEGER NOT NULL DEFAULT 1 "
              "CHECK (\"is_active\" IN (0, 1)), PRIMARY KEY (\"id\"));");
    // SQLite accepts AUTOINCREMENT only directly after PRIMARY KEY in the column definition, so
    // the statement has no key clause at the end. Nullable columns say NULL explicitly, and a text
    // default is written in single quotes.
    EXPECT_EQ(PrintJobsTable::tableSpec().createTableSql(),
              "CREATE TABLE IF NOT EXISTS \"print_jobs\" (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
              "\"order_id\" TEXT NOT NULL, \"title\" TEXT NOT NULL, \"printer_id\" INTEGER NULL, "
              "\"printer_name\" TEXT NULL, \"address\" TEXT NULL, \"port\" INTEGER NOT NULL DEFAULT 9100, "
              "\"connection\" TEXT NOT NULL DEFAULT 'lan', \"paper_width_mm\" INTEGER NOT NULL DEFAULT 80, "
              "\"bytes\" BLOB NOT NULL, \"status\" TEXT NOT NULL DEFAULT 'pendiente', "
              "\"attempts\" INTEGER NOT NULL DEFAULT 0, \"last_error\" TEXT NULL, \"created_at\" INTEGER NOT NULL);");
    // UNIQUE on op_id stands next to a separate numeric key, so the engine rejects a second row
    // with the same op_id although seq would differ.
    EXPECT_EQ(RelayOpsTable::tableSpec().createTableSql(),
              "CREATE TABLE IF NOT EXISTS \"relay_ops\" (\"seq\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
              "\"op_id\" TEXT NOT NULL UNIQUE, \"type\" TEXT NOT NULL, \"aggregate_id\" TEXT NOT NULL, "
              "\"payload\" TEXT NOT NULL, \"origin\" TEXT NOT NULL, \"created_at\" INTEGER NOT NULL);");
    // A key of two columns can only be written as a table clause, and the names appear there in
    // key order.
    EXPECT_EQ(ProductModifierGroupsTable::tableSpec().createTableSql(),
              "CREATE TABLE IF NOT EXISTS \"product_modifier_groups\" (\"product_id\" INTEGER NOT NULL, "
              "\"group_id\" INTEGER NOT NULL, PRIMARY KEY (\"product_id\", \"group_id\"));");
    // A real default keeps its decimal point; a reference is written into the column.
    const auto& items = OrderItemsTable::tableSpec();
    EXPECT_EQ(items.column("quantity")->definitionSql(), "\"quantity\" REAL NOT NULL DEFAULT 1.0");
    EXPECT_EQ(items.column("order_id")->definitionSql(), "\"order_id\" TEXT NOT NULL REFERENCES orders (id)");
}

TEST(Schema, TextAndJsonForms) {
    // A whole real prints with ".0".
    Product p{1, 1, std::nullopt, "ENT-01", std::nullopt, "Anafre", 12000, 15.0, true, true};
    // Uses the member names in declaration order and prints a missing value as null. Texts are
    // printed without quotes.
    EXPECT_EQ(p.toString(),
              "Product(id: 1, categoryId: 1, kitchenStationId: null, sku: ENT-01, imageUrl: null, name: Anafre, "
              "priceCents: 12000, taxRatePercent: 15.0, priceIncludesTax: true, isActive: true)");
    // The dumped text is compared, so key order matters: id comes before categoryId, which sorted
    // keys would reverse. Missing values are written as null and not left out.
    EXPECT_EQ(p.toJson().dump(),
              R"({"id":1,"categoryId":1,"kitchenStationId":null,"sku":"ENT-01","imageUrl":null,"name":"Anafre",)"
              R"("priceCents":12000,"taxRatePercent":15.0,"priceIncludesTax":true,"isActive":true})");

    // Date-times print in local time with milliseconds; JSON gives milliseconds since the epoch.
    const QDateTime at(QDate(2024, 5, 1), QTime(13, 5, 9));
    // The time above is built without a zone, so it is local time, and the expected text holds
    // wherever the test runs.
    TimeEntry e{"01hx", 3, at, std::nullopt};
    EXPECT_EQ(e.toString(), "TimeEntry(id: 01hx, userId: 3, clockInAt: 2024-05-01 13:05:09.000, clockOutAt: null)");
    // The column map is coarser than JSON: it holds whole seconds, as the insert test below shows.
    EXPECT_EQ(e.toJson()["clockInAt"].get<qint64>(), at.toMSecsSinceEpoch());

    // Bytes are a list of byte values, compared and hashed by content.
    PrintJob job{1, "o", "Factura", std::nullopt, std::nullopt, std::nullopt, 9100, "lan", 80,
                 QByteArray("\x1b\x40"), "pendiente", 0, std::nullopt, at};
    // 0x1b is 27 and 0x40 is 64. The second value is also the character @, yet it is printed as a
    // number like the first.
    EXPECT_TRUE(job.toString().contains("bytes: [27, 64]"));
    EXPECT_EQ(job.toJson()["bytes"].dump(), "[27,64]");
    PrintJob same = job;
    // Builds the same two bytes in a separate buffer, so the equality below cannot come from the
    // copy sharing its data with the original.
    same.bytes = QByteArray::fromHex("1b40");
    EXPECT_EQ(job, same);
    EXPECT_EQ(qHash(job), qHash(same));
    // Writing through the index detaches the array from any shared data, so only this record
    // changes and the two must now differ in one byte.
    same.bytes[1] = 65;
    EXPECT_NE(job, same);

    // Records of different tables never compare equal, even with the same JSON shape.
    KitchenStation k{1, "Barra"};
    Driver d{1, "Barra"};
    // Not even a comparison expression may compile between the two types, so mixing up records is
    // a build error. Their JSON is equal because it holds no type name, while the printed text
    // starts with one.
    static_assert(!std::equality_comparable_with<KitchenStation, Driver>);
    EXPECT_EQ(k.toJson(), d.toJson());
    EXPECT_NE(k.toString(), d.toString());

    // A change set with nothing present maps no column and marks every member absent.
    OrdersCompanion empty;
    // Absent members are left out of the map altogether, which is different from mapping them to
    // null.
    EXPECT_TRUE(empty.toColumns().isEmpty());
    const QString text = empty.toString();
    EXPECT_TRUE(text.startsWith("OrdersCompanion(id: Value.absent(), number: Value.absent()"));
    EXPECT_TRUE(text.endsWith("discountsJson: Value.absent(), rowid: Value.absent())"));
    // The 22 columns of orders plus rowid, which is printed last although it is not one of the
    // listed columns.
    EXPECT_EQ(text.count("Value.absent()"), 23);
    // Present members print as Value(...). The text Value.absent() does not contain "Value(", so a
    // single match would mean that some member is set.
    EXPECT_FALSE(text.contains("Value("));
}

TEST(Schema, InsertFormTakesTheRequiredMembers) {
    const QDateTime at(QDate(2024, 5, 1), QTime(13, 5, 9));
    // The argument names the six columns of deliveries that are required on insert. The other
    // seventeen stay absent and are left to their defaults or to null.
    auto c = DeliveriesCompanion::insert(
        {.orderId = "o1", .number = "WEB-1", .orderStatus = "enviado", .totalCents = 100, .address = "x", .createdAt = at});
    // The second argument selects the insert check, in which an absent required member is refused.
    EXPECT_TRUE(verify<DeliveriesTable>(c, true).isValid());
    const auto m = c.toColumns();
    QStringList names;
    for (const auto& [name, value] : m) names << name;
    // The map keeps the column order of the table and holds the SQL names, not the member names.
    EXPECT_EQ(names, QStringList({"order_id", "number", "order_status", "total_cents", "address", "created_at"}));
    // created_at is the last column of deliveries, so last() reaches it. It is stored as whole
    // seconds since the epoch.
    EXPECT_EQ(std::get<qint64>(m.last().second), at.toSecsSinceEpoch());

    // Filling the change set directly skips the insert form, so nothing forces openedAt to be
    // given and only verify notices. The other required members of orders, id, number and channel,
    // are present; the rest may be null or have a default. Hence exactly one refusal, reported
    // under its member name.
    auto r = verify<OrdersTable>(OrdersCompanion{.id = QString("o"), .number = QString("1"), .channel = QString("mesa")}, true);
    ASSERT_EQ(r.refused.size(), 1);
    EXPECT_EQ(r.refused[0].member, "openedAt");
}
