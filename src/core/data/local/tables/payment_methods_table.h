/*
 * Describes payment_methods, including whether a method calls for a reference.
 */
#pragma once

#include "core/data/local/table_macros.h"

namespace qv::db {

// requires_reference is not enforced by the schema: payments.reference is nullable, so the check
// has to happen before a payment is written.
#define QV_PAYMENT_METHODS_COLUMNS(X) \
    X(id, "id", Int, NotNull, NoDefault, Auto, "")                                        \
    X(name, "name", Text, NotNull, NoDefault, Required, "")                               \
    X(type, "type", Text, NotNull, NoDefault, Required, "")                               \
    X(requiresReference, "requires_reference", Bool, NotNull, false, Optional, "")

QV_DB_TABLE(PaymentMethods, PaymentMethod, "payment_methods", "paymentMethods", "id", NoRowid, QV_PAYMENT_METHODS_COLUMNS)

}  // namespace qv::db
