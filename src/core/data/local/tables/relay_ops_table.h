/*
 * Describes relay_ops, a numbered log of operations and their origin.
 */
#pragma once

#include "core/data/local/table_macros.h"

namespace qv::db {

// seq grows with each insert and is not reused after deletes, so a reader can resume from the last
// value it saw, though gaps can occur. UNIQUE on op_id is needed because the key is seq: without
// it one operation could be logged twice.
#define QV_RELAY_OPS_COLUMNS(X) \
    X(seq, "seq", Int, NotNull, NoDefault, Auto, "PRIMARY KEY AUTOINCREMENT")            \
    X(opId, "op_id", Text, NotNull, NoDefault, Required, "UNIQUE")                        \
    X(type, "type", Text, NotNull, NoDefault, Required, "")                               \
    X(aggregateId, "aggregate_id", Text, NotNull, NoDefault, Required, "")                \
    X(payload, "payload", Text, NotNull, NoDefault, Required, "")                         \
    X(origin, "origin", Text, NotNull, NoDefault, Required, "")                           \
    X(createdAt, "created_at", DateTime, NotNull, NoDefault, Required, "")

QV_DB_TABLE(RelayOps, RelayOp, "relay_ops", "relayOps", "seq", NoRowid, QV_RELAY_OPS_COLUMNS)

}  // namespace qv::db
