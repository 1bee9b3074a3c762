/*
 * Describes cash_movements as one column list and passes it to QV_DB_TABLE with the table's names
 * and key.
 */
#pragma once

#include "core/data/local/table_macros.h"

namespace qv::db {

// Each X entry gives the member, the column name, type, nullability, default, insert rule and
// extra SQL. Nothing here is nullable or defaulted, so an insert needs all six values.
#define QV_CASH_MOVEMENTS_COLUMNS(X) \
    X(id, "id", Text, NotNull, NoDefault, Required, "")                                   \
    X(sessionId, "session_id", Text, NotNull, NoDefault, Required, "")                    \
    X(type, "type", Text, NotNull, NoDefault, Required, "")                               \
    X(amountCents, "amount_cents", Int, NotNull, NoDefault, Required, "")                 \
    X(reason, "reason", Text, NotNull, NoDefault, Required, "")                           \
    X(createdAt, "created_at", DateTime, NotNull, NoDefault, Required, "")

QV_DB_TABLE(CashMovements, CashMovement, "cash_movements", "cashMovements", "id", WithRowid, QV_CASH_MOVEMENTS_COLUMNS)

}  // namespace qv::db
