/*
 * Describes the time_entries table: a text id, an integer user_id and two times, of which only
 * clock_out_at may be null, so an entry can exist without an end.
 */
#pragma once

#include "core/data/local/table_macros.h"

namespace qv::db {

#define QV_TIME_ENTRIES_COLUMNS(X) \
    X(id, "id", Text, NotNull, NoDefault, Required, "")                                   \
    X(userId, "user_id", Int, NotNull, NoDefault, Required, "")                           \
    X(clockInAt, "clock_in_at", DateTime, NotNull, NoDefault, Required, "")               \
    X(clockOutAt, "clock_out_at", DateTime, Nullable, NoDefault, Optional, "")

QV_DB_TABLE(TimeEntries, TimeEntry, "time_entries", "timeEntries", "id", WithRowid, QV_TIME_ENTRIES_COLUMNS)

}  // namespace qv::db
