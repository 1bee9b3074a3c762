#pragma once

#include "core/data/local/app_database.h"

#include <QList>

namespace qv {

// A product's modifier group with its active options, in their sort order.
struct ModifierGroupOptions {
    db::ModifierGroup group;
    QList<db::Modifier> options;

    bool operator==(const ModifierGroupOptions&) const = default;
};

}  // namespace qv
