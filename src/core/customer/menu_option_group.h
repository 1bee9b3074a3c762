#pragma once

#include "core/data/local/tables/modifier_groups_table.h"
#include "core/data/local/tables/modifiers_table.h"

#include <QList>

namespace qv {

// An option group that applies to a dish, with its options in menu order.
struct MenuOptionGroup {
    db::ModifierGroup group;
    QList<db::Modifier> options;
};

}  // namespace qv
