/*
 * Describes dining_tables, joining a table's place on the floor with its current occupancy.
 */
#pragma once

#include "core/data/local/table_macros.h"

namespace qv::db {

// Tables inserted without coordinates all land at (0, 0) with 4 seats and status "libre" (free).
// No constraint links status to current_order_id, so code that changes one has to keep the other
// consistent.
#define QV_DINING_TABLES_COLUMNS(X) \
    X(id, "id", Int, NotNull, NoDefault, Auto, "")                                        \
    X(area, "area", Text, NotNull, NoDefault, Required, "")                               \
    X(name, "name", Text, NotNull, NoDefault, Required, "")                               \
    X(seats, "seats", Int, NotNull, 4, Optional, "")                                      \
    X(status, "status", Text, NotNull, "libre", Optional, "")                             \
    X(currentOrderId, "current_order_id", Text, Nullable, NoDefault, Optional, "")        \
    X(posX, "pos_x", Int, NotNull, 0, Optional, "")                                       \
    X(posY, "pos_y", Int, NotNull, 0, Optional, "")

QV_DB_TABLE(DiningTables, DiningTable, "dining_tables", "diningTables", "id", NoRowid, QV_DINING_TABLES_COLUMNS)

}  // namespace qv::db
