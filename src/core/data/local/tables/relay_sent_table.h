/*
 * Describes the relay_sent table to the table macro: a single not-null text column, op_id.
 */
#pragma once

#include "core/data/local/table_macros.h"

namespace qv::db {

#define QV_RELAY_SENT_COLUMNS(X) \
    X(opId, "op_id", Text, NotNull, NoDefault, Required, "")

QV_DB_TABLE(RelaySent, RelaySentData, "relay_sent", "relaySent", "op_id", WithRowid, QV_RELAY_SENT_COLUMNS)

}  // namespace qv::db
