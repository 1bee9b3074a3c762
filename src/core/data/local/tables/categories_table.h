/*
 * Describes the categories table, where a name is the one value an insert must bring.
 */
#pragma once

#include "core/data/local/table_macros.h"

namespace qv::db {

// Rows left at the default sort_order all tie at 0, so sorting by that column alone gives them no
// fixed order.
#define QV_CATEGORIES_COLUMNS(X)                                                 \
    X(id, "id", Int, NotNull, NoDefault, Auto, "")                               \
    X(name, "name", Text, NotNull, NoDefault, Required, "")                      \
    X(sortOrder, "sort_order", Int, NotNull, 0, Optional, "")                    \
    X(isActive, "is_active", Bool, NotNull, true, Optional, "")

QV_DB_TABLE(Categories, Category, "categories", "categories", "id", NoRowid, QV_CATEGORIES_COLUMNS)

}  // namespace qv::db
