/*
 * Describes orders, the parent row that order_items references, with its state, origin, customer
 * and running amounts. Every amount starts at 0, so an order can be saved before it has any lines,
 * and whoever changes the lines has to update the totals here.
 */
#pragma once

#include "core/data/local/table_macros.h"

namespace qv::db {

// A new row needs only id, number, channel and opened_at; it then starts as "abierto" (open) with
// 1 guest. table_id, waiter_id, partner_id and customer_id are nullable, so readers must handle an
// order that has none of them. closed_at is nullable too and is not tied to status by a
// constraint. discounts_json is plain text to the database, so malformed JSON is not rejected on
// insert.
#define QV_ORDERS_COLUMNS(X) \
    X(id, "id", Text, NotNull, NoDefault, Required, "")                                   \
    X(number, "number", Text, NotNull, NoDefault, Required, "")                           \
    X(channel, "channel", Text, NotNull, NoDefault, Required, "")                         \
    X(status, "status", Text, NotNull, "abierto", Optional, "")                           \
    X(tableId, "table_id", Int, Nullable, NoDefault, Optional, "")                        \
    X(waiterId, "waiter_id", Int, Nullable, NoDefault, Optional, "")                      \
    X(partnerId, "partner_id", Int, Nullable, NoDefault, Optional, "")                    \
    X(partnerName, "partner_name", Text, Nullable, NoDefault, Optional, "")               \
    X(externalReference, "external_reference", Text, Nullable, NoDefault, Optional, "")   \
    X(guests, "guests", Int, NotNull, 1, Optional, "")                                    \
    X(subtotalCents, "subtotal_cents", Int, NotNull, 0, Optional, "")                     \
    X(discountCents, "discount_cents", Int, NotNull, 0, Optional, "")                     \
    X(taxCents, "tax_cents", Int, NotNull, 0, Optional, "")                               \
    X(tipCents, "tip_cents", Int, NotNull, 0, Optional, "")                               \
    X(totalCents, "total_cents", Int, NotNull, 0, Optional, "")                           \
    X(notes, "notes", Text, Nullable, NoDefault, Optional, "")                            \
    X(openedAt, "opened_at", DateTime, NotNull, NoDefault, Required, "")                  \
    X(closedAt, "closed_at", DateTime, Nullable, NoDefault, Optional, "")                 \
    X(customerId, "customer_id", Int, Nullable, NoDefault, Optional, "")                  \
    X(customerName, "customer_name", Text, Nullable, NoDefault, Optional, "")             \
    X(scheduledFor, "scheduled_for", DateTime, Nullable, NoDefault, Optional, "")         \
    X(discountsJson, "discounts_json", Text, Nullable, NoDefault, Optional, "")

QV_DB_TABLE(Orders, Order, "orders", "orders", "id", WithRowid, QV_ORDERS_COLUMNS)

}  // namespace qv::db
