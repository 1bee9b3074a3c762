#include "core/domain/order_calculator.h"

#include <algorithm>
#include <cmath>

namespace qv {

LineTotals OrderCalculator::line(const LineInput& in) const {
    const qint64 perUnit = in.unitPriceCents + in.modifiersCents;
    const qint64 gross = std::llround(static_cast<double>(perUnit) * in.quantity);
    // A negative gross (negative price or quantity) clamps like a zero one: nothing is charged.
    const qint64 net = std::clamp(gross - in.discountCents, qint64(0), std::max(gross, qint64(0)));
    const double rate = in.taxRatePercent;
    if (in.priceIncludesTax) {
        const qint64 tax = std::llround(static_cast<double>(net) * rate / (rate + 100.0));
        return {net - tax, tax, net};
    }
    const qint64 tax = std::llround(static_cast<double>(net) * rate / 100.0);
    return {net, tax, net + tax};
}

OrderTotals OrderCalculator::order(const QList<LineInput>& lines, qint64 tipCents) const {
    OrderTotals t;
    for (const LineInput& in : lines) {
        const LineTotals lt = line(in);
        t.subtotalCents += lt.baseCents;
        t.discountCents += in.discountCents;
        t.taxCents += lt.taxCents;
    }
    t.totalCents = t.subtotalCents + t.taxCents + tipCents;
    return t;
}

}  // namespace qv
