/*
 * Describes order_item_modifiers, the modifiers attached to one order line.
 */
#pragma once

#include "core/data/local/table_macros.h"

namespace qv::db {

// name and price_cents are stored here beside modifier_id, so later edits to the modifiers table
// leave existing order lines unchanged. The text id has no default and must come from the caller.
#define QV_ORDER_ITEM_MODIFIERS_COLUMNS(X) \
    X(id, "id", Text, NotNull, NoDefault, Required, "")                                   \
    X(orderItemId, "order_item_id", Text, NotNull, NoDefault, Required, "")               \
    X(modifierId, "modifier_id", Int, NotNull, NoDefault, Required, "")                   \
    X(name, "name", Text, NotNull, NoDefault, Required, "")                               \
    X(priceCents, "price_cents", Int, NotNull, 0, Optional, "")

QV_DB_TABLE(OrderItemModifiers, OrderItemModifier, "order_item_modifiers", "orderItemModifiers", "id", WithRowid, QV_ORDER_ITEM_MODIFIERS_COLUMNS)

}  // namespace qv::db
