/*
 * Describes hub_orders, which holds only order ids, so a row's presence is its whole information.
 */
#pragma once

#include "core/data/local/table_macros.h"

namespace qv::db {

#define QV_HUB_ORDERS_COLUMNS(X) \
    X(orderId, "order_id", Text, NotNull, NoDefault, Required, "")

QV_DB_TABLE(HubOrders, HubOrder, "hub_orders", "hubOrders", "order_id", WithRowid, QV_HUB_ORDERS_COLUMNS)

}  // namespace qv::db
