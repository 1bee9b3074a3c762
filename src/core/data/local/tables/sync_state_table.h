/*
 * Describes the sync_state table as key and value pairs, both not-null text, so a value of another
 * type must be stored as text.
 */
#pragma once

#include "core/data/local/table_macros.h"

namespace qv::db {

#define QV_SYNC_STATE_COLUMNS(X)                                \
    X(key, "key", Text, NotNull, NoDefault, Required, "")       \
    X(value, "value", Text, NotNull, NoDefault, Required, "")

QV_DB_TABLE(SyncState, SyncStateData, "sync_state", "syncState", "key", WithRowid, QV_SYNC_STATE_COLUMNS)

}  // namespace qv::db
