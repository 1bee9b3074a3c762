/*
 * Describes drivers as an id and a required name; deliveries repeats both in nullable columns
 * without a foreign key.
 */
#pragma once

#include "core/data/local/table_macros.h"

namespace qv::db {

#define QV_DRIVERS_COLUMNS(X) \
    X(id, "id", Int, NotNull, NoDefault, Auto, "")                                        \
    X(name, "name", Text, NotNull, NoDefault, Required, "")

QV_DB_TABLE(Drivers, Driver, "drivers", "drivers", "id", NoRowid, QV_DRIVERS_COLUMNS)

}  // namespace qv::db
