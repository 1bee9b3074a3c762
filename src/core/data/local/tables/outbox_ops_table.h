/*
 * Describes outbox_ops, a queue of operations with their payload, delivery state and last error.
 */
#pragma once

#include "core/data/local/table_macros.h"

namespace qv::db {

// A fresh row starts as "pendiente" with 0 attempts and no error. created_at is the only listed
// column that gives an order, so equal timestamps tie.
#define QV_OUTBOX_OPS_COLUMNS(X) \
    X(opId, "op_id", Text, NotNull, NoDefault, Required, "")                              \
    X(type, "type", Text, NotNull, NoDefault, Required, "")                               \
    X(aggregateId, "aggregate_id", Text, NotNull, NoDefault, Required, "")                \
    X(payload, "payload", Text, NotNull, NoDefault, Required, "")                         \
    X(status, "status", Text, NotNull, "pendiente", Optional, "")                         \
    X(attempts, "attempts", Int, NotNull, 0, Optional, "")                                \
    X(lastError, "last_error", Text, Nullable, NoDefault, Optional, "")                   \
    X(createdAt, "created_at", DateTime, NotNull, NoDefault, Required, "")

// Keying on op_id makes a repeated insert of the same operation conflict instead of queueing it
// twice.
QV_DB_TABLE(OutboxOps, OutboxOp, "outbox_ops", "outboxOps", "op_id", WithRowid, QV_OUTBOX_OPS_COLUMNS)

}  // namespace qv::db
