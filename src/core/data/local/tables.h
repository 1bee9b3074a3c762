#pragma once

// Every table of the local database, in creation order.

#include "core/data/local/tables/categories_table.h"
#include "core/data/local/tables/products_table.h"
#include "core/data/local/tables/dining_tables_table.h"
#include "core/data/local/tables/orders_table.h"
#include "core/data/local/tables/order_items_table.h"
#include "core/data/local/tables/outbox_ops_table.h"
#include "core/data/local/tables/sync_state_table.h"
#include "core/data/local/tables/modifier_groups_table.h"
#include "core/data/local/tables/modifiers_table.h"
#include "core/data/local/tables/product_modifier_groups_table.h"
#include "core/data/local/tables/order_item_modifiers_table.h"
#include "core/data/local/tables/kitchen_stations_table.h"
#include "core/data/local/tables/printers_table.h"
#include "core/data/local/tables/print_jobs_table.h"
#include "core/data/local/tables/payment_methods_table.h"
#include "core/data/local/tables/cash_sessions_table.h"
#include "core/data/local/tables/cash_movements_table.h"
#include "core/data/local/tables/invoices_table.h"
#include "core/data/local/tables/payments_table.h"
#include "core/data/local/tables/time_entries_table.h"
#include "core/data/local/tables/relay_ops_table.h"
#include "core/data/local/tables/relay_sent_table.h"
#include "core/data/local/tables/hub_orders_table.h"
#include "core/data/local/tables/deliveries_table.h"
#include "core/data/local/tables/drivers_table.h"
#include "core/data/local/tables/delivery_partners_table.h"

#include <vector>

namespace qv::db {

// The 26 table specs in the order in which a new file creates them.
const std::vector<const TableSpec*>& allTableSpecs();

}  // namespace qv::db
