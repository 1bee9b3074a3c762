#pragma once

#include <QtGlobal>

namespace qv {

// The priced facts of one order line.
struct LineInput {
    qint64 unitPriceCents = 0;
    double quantity = 1.0;
    double taxRatePercent = 0.0;
    qint64 modifiersCents = 0;  // per unit
    qint64 discountCents = 0;
    bool priceIncludesTax = true;

    friend bool operator==(const LineInput&, const LineInput&) = default;
};

}  // namespace qv
