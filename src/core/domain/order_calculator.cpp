#include "core/domain/order_calculator.h"

#include "core/domain/checked_cents.h"

#include <algorithm>

namespace qv {

// Every step is checked before it is rounded or summed: a catalogue price or a relayed line can
// be large enough that a product or sum does not fit, and a wrapped or clamped figure would be
// charged as if it were right.
LineTotals OrderCalculator::line(const LineInput& in) const {
    const qint64 perUnit = (CheckedCents(in.unitPriceCents) + in.modifiersCents).orThrow();
    const qint64 gross = CheckedCents::rounded(static_cast<double>(perUnit) * in.quantity).orThrow();
    // Clamped to 0..gross; a negative gross (negative price or quantity) charges nothing.
    const qint64 top = std::max(gross, qint64(0));
    const qint64 net = in.discountCents <= 0 ? top : (in.discountCents >= top ? 0 : top - in.discountCents);
    const double rate = in.taxRatePercent;
    if (in.priceIncludesTax) {
        const qint64 tax = CheckedCents::rounded(static_cast<double>(net) * rate / (rate + 100.0)).orThrow();
        return {(CheckedCents(net) - tax).orThrow(), tax, net};
    }
    const qint64 tax = CheckedCents::rounded(static_cast<double>(net) * rate / 100.0).orThrow();
    return {net, tax, (CheckedCents(net) + tax).orThrow()};
}

OrderTotals OrderCalculator::order(const QList<LineInput>& lines, qint64 tipCents) const {
    CheckedCents subtotal, discount, tax;
    for (const LineInput& in : lines) {
        const LineTotals lt = line(in);
        subtotal += lt.baseCents;
        discount += in.discountCents;
        tax += lt.taxCents;
    }
    OrderTotals t;
    t.subtotalCents = subtotal.orThrow();
    t.discountCents = discount.orThrow();
    t.taxCents = tax.orThrow();
    t.totalCents = (subtotal + tax + tipCents).orThrow();
    return t;
}

}  // namespace qv
