/*
 * Describes deliveries, one row per order, holding the order's summary, the drop-off, the driver
 * and the partner side by side. Driver and partner names sit next to their ids, so a row can be
 * shown without joining other tables, but a rename elsewhere does not reach it.
 */
#pragma once

#include "core/data/local/table_macros.h"

namespace qv::db {

// order_status and status are separate: the first must be supplied, the second starts as
// "pendiente" (pending). Latitude and longitude are nullable one by one, for both the destination
// and the driver, so a reader must check both halves before using a position. fee_cents defaults
// to 0, which means a fee that was not set looks the same as a free delivery.
#define QV_DELIVERIES_COLUMNS(X) \
    X(orderId, "order_id", Text, NotNull, NoDefault, Required, "")                        \
    X(number, "number", Text, NotNull, NoDefault, Required, "")                           \
    X(orderStatus, "order_status", Text, NotNull, NoDefault, Required, "")                \
    X(totalCents, "total_cents", Int, NotNull, NoDefault, Required, "")                   \
    X(status, "status", Text, NotNull, "pendiente", Optional, "")                         \
    X(driverId, "driver_id", Int, Nullable, NoDefault, Optional, "")                      \
    X(driverName, "driver_name", Text, Nullable, NoDefault, Optional, "")                 \
    X(zone, "zone", Text, Nullable, NoDefault, Optional, "")                              \
    X(feeCents, "fee_cents", Int, NotNull, 0, Optional, "")                               \
    X(address, "address", Text, NotNull, NoDefault, Required, "")                         \
    X(reference, "reference", Text, Nullable, NoDefault, Optional, "")                    \
    X(customerName, "customer_name", Text, Nullable, NoDefault, Optional, "")             \
    X(customerPhone, "customer_phone", Text, Nullable, NoDefault, Optional, "")           \
    X(latitude, "latitude", Real, Nullable, NoDefault, Optional, "")                      \
    X(longitude, "longitude", Real, Nullable, NoDefault, Optional, "")                    \
    X(driverLatitude, "driver_latitude", Real, Nullable, NoDefault, Optional, "")         \
    X(driverLongitude, "driver_longitude", Real, Nullable, NoDefault, Optional, "")       \
    X(driverLocatedAt, "driver_located_at", DateTime, Nullable, NoDefault, Optional, "")  \
    X(partnerId, "partner_id", Int, Nullable, NoDefault, Optional, "")                    \
    X(partnerName, "partner_name", Text, Nullable, NoDefault, Optional, "")               \
    X(pickupName, "pickup_name", Text, Nullable, NoDefault, Optional, "")                 \
    X(pickupAddress, "pickup_address", Text, Nullable, NoDefault, Optional, "")           \
    X(createdAt, "created_at", DateTime, NotNull, NoDefault, Required, "")

// The key is order_id rather than an id of its own, so a second insert for the same order
// conflicts instead of adding a row.
QV_DB_TABLE(Deliveries, Delivery, "deliveries", "deliveries", "order_id", WithRowid, QV_DELIVERIES_COLUMNS)

}  // namespace qv::db
