/*
 * Collects the spec of each local table into one ordered list, so code that walks the whole schema
 * reads it from a single place. The list is written by hand: a table header that is included but
 * has no entry here is left out of it.
 */
#include "core/data/local/tables.h"

namespace qv::db {

// Order matters to SQLite foreign keys: OrdersTable comes before OrderItemsTable because
// order_items.order_id references orders.
const std::vector<const TableSpec*>& allTableSpecs() {
    // Built on the first call and kept until exit; C++ runs this initialisation once even when
    // several threads call together. It stores plain pointers, so the specs must outlive it.
    static const std::vector<const TableSpec*> specs{
        &CategoriesTable::tableSpec(),
        &ProductsTable::tableSpec(),
        &DiningTablesTable::tableSpec(),
        &OrdersTable::tableSpec(),
        &OrderItemsTable::tableSpec(),
        &OutboxOpsTable::tableSpec(),
        &SyncStateTable::tableSpec(),
        &ModifierGroupsTable::tableSpec(),
        &ModifiersTable::tableSpec(),
        &ProductModifierGroupsTable::tableSpec(),
        &OrderItemModifiersTable::tableSpec(),
        &KitchenStationsTable::tableSpec(),
        &PrintersTable::tableSpec(),
        &PrintJobsTable::tableSpec(),
        &PaymentMethodsTable::tableSpec(),
        &CashSessionsTable::tableSpec(),
        &CashMovementsTable::tableSpec(),
        &InvoicesTable::tableSpec(),
        &PaymentsTable::tableSpec(),
        &TimeEntriesTable::tableSpec(),
        &RelayOpsTable::tableSpec(),
        &RelaySentTable::tableSpec(),
        &HubOrdersTable::tableSpec(),
        &DeliveriesTable::tableSpec(),
        &DriversTable::tableSpec(),
        &DeliveryPartnersTable::tableSpec(),
    };
    return specs;
}

}  // namespace qv::db
