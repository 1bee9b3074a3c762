/*
 * Describes modifier_groups, which limit how many modifiers may be picked.
 */
#pragma once

#include "core/data/local/table_macros.h"

namespace qv::db {

// The defaults 0 and 1 permit no pick or a single one. No constraint keeps min_select at or below
// max_select.
#define QV_MODIFIER_GROUPS_COLUMNS(X) \
    X(id, "id", Int, NotNull, NoDefault, Auto, "")                                        \
    X(name, "name", Text, NotNull, NoDefault, Required, "")                               \
    X(minSelect, "min_select", Int, NotNull, 0, Optional, "")                             \
    X(maxSelect, "max_select", Int, NotNull, 1, Optional, "")

QV_DB_TABLE(ModifierGroups, ModifierGroup, "modifier_groups", "modifierGroups", "id", NoRowid, QV_MODIFIER_GROUPS_COLUMNS)

}  // namespace qv::db
