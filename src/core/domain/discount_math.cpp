#include "core/domain/discount_math.h"

#include "core/domain/checked_cents.h"

#include <algorithm>
#include <cmath>

namespace qv {

qint64 DiscountMath::percentOf(qint64 cents, double percent) {
    return CheckedCents::rounded(static_cast<double>(cents) * percent / 100.0).orThrow();
}

QMap<QString, qint64> DiscountMath::distribute(const QMap<QString, qint64>& baseByLineId, qint64 amountCents) {
    // QMap keeps its keys in QString order, which compares UTF-16 code units: the text order of ids.
    QMap<QString, qint64> shares;
    qint64 sum = 0;
    for (auto it = baseByLineId.cbegin(); it != baseByLineId.cend(); ++it) {
        shares.insert(it.key(), 0);
        sum += it.value();
    }
    const qint64 amount = sum < 0 ? 0 : std::clamp(amountCents, qint64(0), sum);
    if (sum <= 0 || amount == 0) return shares;

    qint64 given = 0;
    for (auto it = baseByLineId.cbegin(); it != baseByLineId.cend(); ++it) {
        // 128-bit product: amount x base may exceed 64 bits for large totals.
        const qint64 share = static_cast<qint64>(static_cast<__int128>(amount) * it.value() / sum);
        shares[it.key()] = share;
        given += share;
    }
    qint64 leftover = amount - given;
    while (leftover > 0) {
        bool added = false;
        for (auto it = shares.begin(); it != shares.end() && leftover > 0; ++it) {
            if (it.value() < baseByLineId.value(it.key())) {
                ++it.value();
                --leftover;
                added = true;
            }
        }
        if (!added) break;
    }
    return shares;
}

}  // namespace qv
