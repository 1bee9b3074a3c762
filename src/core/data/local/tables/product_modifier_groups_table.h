/*
 * Describes product_modifier_groups, the many-to-many link between products and modifier groups.
 */
#pragma once

#include "core/data/local/table_macros.h"

namespace qv::db {

#define QV_PRODUCT_MODIFIER_GROUPS_COLUMNS(X) \
    X(productId, "product_id", Int, NotNull, NoDefault, Required, "")                     \
    X(groupId, "group_id", Int, NotNull, NoDefault, Required, "")

// The key covers both columns: the pair (7, 3) can occur once, while (7, 4) and (8, 3) remain
// allowed.
QV_DB_TABLE(ProductModifierGroups, ProductModifierGroup, "product_modifier_groups", "productModifierGroups", "product_id,group_id", WithRowid, QV_PRODUCT_MODIFIER_GROUPS_COLUMNS)

}  // namespace qv::db
