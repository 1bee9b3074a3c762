/*
 * Describes order_items, the lines of an order, each with its own product name, price and tax
 * settings. Because these values live in the line, changing a product afterwards does not alter
 * what was already ordered.
 */
#pragma once

#include "core/data/local/table_macros.h"

namespace qv::db {

// SQLite checks the reference to orders only on connections where foreign_keys is on; there the
// order must be inserted before its items, and cannot be deleted while items remain. quantity is
// Real, so 0.5 of a unit is valid, while money stays in whole cents. total_cents has no default
// and is not derived here, so the writer must compute it. invoice_id sits on the line, which lets
// lines of one order belong to different invoices.
#define QV_ORDER_ITEMS_COLUMNS(X) \
    X(id, "id", Text, NotNull, NoDefault, Required, "")                                   \
    X(orderId, "order_id", Text, NotNull, NoDefault, Required, "REFERENCES orders (id)")  \
    X(productId, "product_id", Int, NotNull, NoDefault, Required, "")                     \
    X(kitchenStationId, "kitchen_station_id", Int, Nullable, NoDefault, Optional, "")     \
    X(productName, "product_name", Text, NotNull, NoDefault, Required, "")                \
    X(quantity, "quantity", Real, NotNull, 1.0, Optional, "")                             \
    X(unitPriceCents, "unit_price_cents", Int, NotNull, NoDefault, Required, "")          \
    X(modifiersCents, "modifiers_cents", Int, NotNull, 0, Optional, "")                   \
    X(discountCents, "discount_cents", Int, NotNull, 0, Optional, "")                     \
    X(taxRatePercent, "tax_rate_percent", Real, NotNull, NoDefault, Required, "")         \
    X(priceIncludesTax, "price_includes_tax", Bool, NotNull, true, Optional, "")          \
    X(taxCents, "tax_cents", Int, NotNull, 0, Optional, "")                               \
    X(totalCents, "total_cents", Int, NotNull, NoDefault, Required, "")                   \
    X(seat, "seat", Int, Nullable, NoDefault, Optional, "")                               \
    X(status, "status", Text, NotNull, "pendiente", Optional, "")                         \
    X(notes, "notes", Text, Nullable, NoDefault, Optional, "")                            \
    X(sentAt, "sent_at", DateTime, Nullable, NoDefault, Optional, "")                     \
    X(invoiceId, "invoice_id", Text, Nullable, NoDefault, Optional, "")                   \
    X(createdAt, "created_at", DateTime, NotNull, NoDefault, Required, "")

QV_DB_TABLE(OrderItems, OrderItem, "order_items", "orderItems", "id", WithRowid, QV_ORDER_ITEMS_COLUMNS)

}  // namespace qv::db
