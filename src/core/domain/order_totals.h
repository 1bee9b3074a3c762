#pragma once

#include <QtGlobal>

namespace qv {

struct OrderTotals {
    qint64 subtotalCents = 0;
    qint64 discountCents = 0;  // discounts given, even the part a line could not absorb
    qint64 taxCents = 0;
    qint64 totalCents = 0;  // subtotal + tax + tip

    friend bool operator==(const OrderTotals&, const OrderTotals&) = default;
};

}  // namespace qv
