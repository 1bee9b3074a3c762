/*
 * Describes products, the catalogue entries whose name, price and tax settings order_items stores
 * again per line.
 */
#pragma once

#include "core/data/local/table_macros.h"

namespace qv::db {

// tax_rate_percent has no default, so each product must state its rate, and price_includes_tax is
// true unless set otherwise. sku is required but not UNIQUE, so duplicates are accepted.
// kitchen_station_id may be null, so routing code needs a case for products with no station.
#define QV_PRODUCTS_COLUMNS(X) \
    X(id, "id", Int, NotNull, NoDefault, Auto, "")                                        \
    X(categoryId, "category_id", Int, NotNull, NoDefault, Required, "")                   \
    X(kitchenStationId, "kitchen_station_id", Int, Nullable, NoDefault, Optional, "")     \
    X(sku, "sku", Text, NotNull, NoDefault, Required, "")                                 \
    X(imageUrl, "image_url", Text, Nullable, NoDefault, Optional, "")                     \
    X(name, "name", Text, NotNull, NoDefault, Required, "")                               \
    X(priceCents, "price_cents", Int, NotNull, NoDefault, Required, "")                   \
    X(taxRatePercent, "tax_rate_percent", Real, NotNull, NoDefault, Required, "")         \
    X(priceIncludesTax, "price_includes_tax", Bool, NotNull, true, Optional, "")          \
    X(isActive, "is_active", Bool, NotNull, true, Optional, "")

QV_DB_TABLE(Products, Product, "products", "products", "id", NoRowid, QV_PRODUCTS_COLUMNS)

}  // namespace qv::db
