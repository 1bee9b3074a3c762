/*
 * Describes modifiers, the individual choices that belong to a modifier group.
 */
#pragma once

#include "core/data/local/table_macros.h"

namespace qv::db {

// group_id has the same integer type as modifier_groups.id but carries no REFERENCES clause, so an
// unknown group is not rejected by this list. An omitted price_cents becomes 0, a modifier at no
// charge.
#define QV_MODIFIERS_COLUMNS(X) \
    X(id, "id", Int, NotNull, NoDefault, Auto, "")                                        \
    X(groupId, "group_id", Int, NotNull, NoDefault, Required, "")                         \
    X(name, "name", Text, NotNull, NoDefault, Required, "")                               \
    X(priceCents, "price_cents", Int, NotNull, 0, Optional, "")                           \
    X(sortOrder, "sort_order", Int, NotNull, 0, Optional, "")                             \
    X(isActive, "is_active", Bool, NotNull, true, Optional, "")

QV_DB_TABLE(Modifiers, Modifier, "modifiers", "modifiers", "id", NoRowid, QV_MODIFIERS_COLUMNS)

}  // namespace qv::db
