/*
 * Describes payments, each bound to an order, an invoice and a cash session. invoice_id is not
 * unique, so several payments can settle one invoice.
 */
#pragma once

#include "core/data/local/table_macros.h"

namespace qv::db {

// method_name and method_type are kept beside method_id, so the record still reads the same after
// a method is renamed. received_cents is nullable while change_cents and tip_cents default to 0,
// so a null means no received amount was recorded, not that nothing was handed over. status
// defaults to "aprobado" (approved): a payment in any other state must say so on insert.
#define QV_PAYMENTS_COLUMNS(X) \
    X(id, "id", Text, NotNull, NoDefault, Required, "")                                   \
    X(orderId, "order_id", Text, NotNull, NoDefault, Required, "")                        \
    X(invoiceId, "invoice_id", Text, NotNull, NoDefault, Required, "")                    \
    X(sessionId, "session_id", Text, NotNull, NoDefault, Required, "")                    \
    X(methodId, "method_id", Int, NotNull, NoDefault, Required, "")                       \
    X(methodName, "method_name", Text, NotNull, NoDefault, Required, "")                  \
    X(methodType, "method_type", Text, NotNull, NoDefault, Required, "")                  \
    X(amountCents, "amount_cents", Int, NotNull, NoDefault, Required, "")                 \
    X(tipCents, "tip_cents", Int, NotNull, 0, Optional, "")                               \
    X(receivedCents, "received_cents", Int, Nullable, NoDefault, Optional, "")            \
    X(changeCents, "change_cents", Int, NotNull, 0, Optional, "")                         \
    X(reference, "reference", Text, Nullable, NoDefault, Optional, "")                    \
    X(status, "status", Text, NotNull, "aprobado", Optional, "")                          \
    X(paidAt, "paid_at", DateTime, NotNull, NoDefault, Required, "")

QV_DB_TABLE(Payments, Payment, "payments", "payments", "id", WithRowid, QV_PAYMENTS_COLUMNS)

}  // namespace qv::db
