#pragma once

#include "core/domain/line_input.h"
#include "core/domain/line_totals.h"
#include "core/domain/order_totals.h"

#include <QList>

namespace qv {

// The cents arithmetic of lines and orders. Every terminal must reach the same cents from the
// same lines, so the order of operations on doubles is fixed and rounding is half away from zero.
class OrderCalculator {
public:
    constexpr OrderCalculator() = default;

    LineTotals line(const LineInput& input) const;
    OrderTotals order(const QList<LineInput>& lines, qint64 tipCents) const;
};

inline constexpr OrderCalculator orderCalculator{};

}  // namespace qv
