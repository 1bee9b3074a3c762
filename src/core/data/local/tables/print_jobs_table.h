/*
 * Describes print_jobs, a queue of ready-made bytes with the printer's connection details stored
 * in each job. A job therefore keeps its destination even if the printers row is later edited.
 */
#pragma once

#include "core/data/local/table_macros.h"

namespace qv::db {

// AUTOINCREMENT makes SQLite give each job an id above any used before, so the id of a deleted job
// is not handed out again. bytes is required, but printer_id and address are nullable, so a
// consumer must cope with a job that has no address. port and paper_width_mm default to the same
// 9100 and 80 as in printers; change them together.
#define QV_PRINT_JOBS_COLUMNS(X) \
    X(id, "id", Int, NotNull, NoDefault, Auto, "PRIMARY KEY AUTOINCREMENT")              \
    X(orderId, "order_id", Text, NotNull, NoDefault, Required, "")                        \
    X(title, "title", Text, NotNull, NoDefault, Required, "")                             \
    X(printerId, "printer_id", Int, Nullable, NoDefault, Optional, "")                    \
    X(printerName, "printer_name", Text, Nullable, NoDefault, Optional, "")               \
    X(address, "address", Text, Nullable, NoDefault, Optional, "")                        \
    X(port, "port", Int, NotNull, 9100, Optional, "")                                     \
    X(connection, "connection", Text, NotNull, "lan", Optional, "")                       \
    X(paperWidthMm, "paper_width_mm", Int, NotNull, 80, Optional, "")                     \
    X(bytes, "bytes", Bytes, NotNull, NoDefault, Required, "")                            \
    X(status, "status", Text, NotNull, "pendiente", Optional, "")                         \
    X(attempts, "attempts", Int, NotNull, 0, Optional, "")                                \
    X(lastError, "last_error", Text, Nullable, NoDefault, Optional, "")                   \
    X(createdAt, "created_at", DateTime, NotNull, NoDefault, Required, "")

QV_DB_TABLE(PrintJobs, PrintJob, "print_jobs", "printJobs", "id", NoRowid, QV_PRINT_JOBS_COLUMNS)

}  // namespace qv::db
