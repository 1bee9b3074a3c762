/*
 * Describes cash_sessions, whose rows can be stored at opening and completed at closing.
 */
#pragma once

#include "core/data/local/table_macros.h"

namespace qv::db {

// expected_cents, counted_cents and closed_at are nullable because they may be unknown while the
// status is still "abierta" (open). Keep null apart from zero: a counted_cents of 0 is a count
// that found nothing, null is no count.
#define QV_CASH_SESSIONS_COLUMNS(X) \
    X(id, "id", Text, NotNull, NoDefault, Required, "")                                   \
    X(status, "status", Text, NotNull, "abierta", Optional, "")                           \
    X(openingCents, "opening_cents", Int, NotNull, NoDefault, Required, "")               \
    X(expectedCents, "expected_cents", Int, Nullable, NoDefault, Optional, "")            \
    X(countedCents, "counted_cents", Int, Nullable, NoDefault, Optional, "")              \
    X(openedAt, "opened_at", DateTime, NotNull, NoDefault, Required, "")                  \
    X(closedAt, "closed_at", DateTime, Nullable, NoDefault, Optional, "")

QV_DB_TABLE(CashSessions, CashSession, "cash_sessions", "cashSessions", "id", WithRowid, QV_CASH_SESSIONS_COLUMNS)

}  // namespace qv::db
