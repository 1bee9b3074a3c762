/*
 * Describes invoices, tying an order and a cash session to the amounts billed, split by tax group.
 */
#pragma once

#include "core/data/local/table_macros.h"

namespace qv::db {

// number and cai are nullable, so an invoice can be stored before it has them. The five breakdown
// amounts default to 0 while total_cents is required, and no constraint compares them: a row with
// total_cents 11500 and no breakdown is accepted with five zeros. The code that writes the row
// must make the parts agree with the total. A further tax rate would need its own pair of columns.
#define QV_INVOICES_COLUMNS(X) \
    X(id, "id", Text, NotNull, NoDefault, Required, "")                                   \
    X(orderId, "order_id", Text, NotNull, NoDefault, Required, "")                        \
    X(sessionId, "session_id", Text, NotNull, NoDefault, Required, "")                    \
    X(number, "number", Text, Nullable, NoDefault, Optional, "")                          \
    X(cai, "cai", Text, Nullable, NoDefault, Optional, "")                                \
    X(customerName, "customer_name", Text, NotNull, NoDefault, Required, "")              \
    X(customerRtn, "customer_rtn", Text, Nullable, NoDefault, Optional, "")               \
    X(exemptCents, "exempt_cents", Int, NotNull, 0, Optional, "")                         \
    X(taxable15Cents, "taxable15_cents", Int, NotNull, 0, Optional, "")                   \
    X(taxable18Cents, "taxable18_cents", Int, NotNull, 0, Optional, "")                   \
    X(tax15Cents, "tax15_cents", Int, NotNull, 0, Optional, "")                           \
    X(tax18Cents, "tax18_cents", Int, NotNull, 0, Optional, "")                           \
    X(totalCents, "total_cents", Int, NotNull, NoDefault, Required, "")                   \
    X(status, "status", Text, NotNull, "emitida", Optional, "")                           \
    X(issuedAt, "issued_at", DateTime, NotNull, NoDefault, Required, "")

QV_DB_TABLE(Invoices, Invoice, "invoices", "invoices", "id", WithRowid, QV_INVOICES_COLUMNS)

}  // namespace qv::db
