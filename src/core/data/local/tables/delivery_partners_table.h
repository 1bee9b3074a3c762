/*
 * Describes delivery_partners, a name with two capability flags.
 */
#pragma once

#include "core/data/local/table_macros.h"

namespace qv::db {

// Both flags default to true, so a partner inserted with only a name counts as delivering and
// collecting payment; false has to be written explicitly.
#define QV_DELIVERY_PARTNERS_COLUMNS(X) \
    X(id, "id", Int, NotNull, NoDefault, Auto, "")                                        \
    X(name, "name", Text, NotNull, NoDefault, Required, "")                               \
    X(collectsPayment, "collects_payment", Bool, NotNull, true, Optional, "")             \
    X(delivers, "delivers", Bool, NotNull, true, Optional, "")

QV_DB_TABLE(DeliveryPartners, DeliveryPartner, "delivery_partners", "deliveryPartners", "id", NoRowid, QV_DELIVERY_PARTNERS_COLUMNS)

}  // namespace qv::db
