#pragma once

#include <QMap>
#include <QString>

namespace qv {

class DiscountMath {
public:
    DiscountMath() = delete;

    // round(cents x percent / 100), halves away from zero; CentsTooLarge when it does not fit.
    static qint64 percentOf(qint64 cents, double percent);

    // Splits `amountCents` over the lines in proportion to their base values. Truncated shares
    // first, then leftover cents one at a time to the smallest ids, never past a line's base.
    static QMap<QString, qint64> distribute(const QMap<QString, qint64>& baseByLineId, qint64 amountCents);
};

}  // namespace qv
