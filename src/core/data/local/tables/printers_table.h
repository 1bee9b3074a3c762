/*
 * Describes printers, with their connection details, purpose and optional kitchen station.
 */
#pragma once

#include "core/data/local/table_macros.h"

namespace qv::db {

// connection must be given here, whereas print_jobs falls back to "lan". address is nullable and
// not tied to connection by a constraint, so a printer can be stored without one and still get
// port 9100.
#define QV_PRINTERS_COLUMNS(X) \
    X(id, "id", Int, NotNull, NoDefault, Auto, "")                                        \
    X(kitchenStationId, "kitchen_station_id", Int, Nullable, NoDefault, Optional, "")     \
    X(name, "name", Text, NotNull, NoDefault, Required, "")                               \
    X(purpose, "purpose", Text, NotNull, NoDefault, Required, "")                         \
    X(connection, "connection", Text, NotNull, NoDefault, Required, "")                   \
    X(address, "address", Text, Nullable, NoDefault, Optional, "")                        \
    X(port, "port", Int, NotNull, 9100, Optional, "")                                     \
    X(paperWidthMm, "paper_width_mm", Int, NotNull, 80, Optional, "")

QV_DB_TABLE(Printers, Printer, "printers", "printers", "id", NoRowid, QV_PRINTERS_COLUMNS)

}  // namespace qv::db
