#pragma once

#include "core/data/local/tables.h"

#include <QString>

namespace qv {

// An order with something left to charge, as the till lists it.
struct UnpaidOrder {
    db::Order order;
    QString label;
    qint64 dueCents = 0;  // chargeable lines only: no tip, nothing already invoiced

    bool operator==(const UnpaidOrder&) const = default;
};

}  // namespace qv
