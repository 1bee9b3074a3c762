#pragma once

#include "core/data/local/tables.h"

#include <QStringList>

namespace qv {

// One line of a kitchen ticket with the names of its modifiers.
struct KitchenLine {
    db::OrderItem item;
    QStringList modifiers;

    friend bool operator==(const KitchenLine&, const KitchenLine&) = default;
};

}  // namespace qv
