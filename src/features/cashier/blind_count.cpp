/*
 * Turns the typed texts of a drawer count into key and value pairs, and those into a total in
 * cents.
 */
#include "features/cashier/blind_count.h"

#include "features/cashier/cashier_providers.h"

namespace qv {

const QList<qint64>& BlindCount::denominations() {
    static const QList<qint64> all{50000, 20000, 10000, 5000, 2000, 1000, 500, 200, 100};
    return all;
}

qint64 BlindCount::parseCount(const QString& text) {
    const QString t = text.trimmed();
    // At most 999999 bills of 50000 cents make 49,999,950,000, far within 64 bits.
    if (t.isEmpty() || t.size() > maxCountDigits) return 0;
    qint64 n = 0;
    for (QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return 0;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

CashierRepository::Counts BlindCount::counts(const QMap<qint64, QString>& billTexts, const QString& coinsText) {
    CashierRepository::Counts result;
    // A denomination without a text reads as empty and is still listed, with 0.
    for (qint64 d : denominations()) result.append({d, parseCount(billTexts.value(d))});
    result.append({coinsKey, parseCents(coinsText).value_or(0)});
    return result;
}

qint64 BlindCount::total(const CashierRepository::Counts& counts) {
    qint64 sum = 0;
    // Three bills of 50000 and coins of 1250 give 3 x 50000 + 1 x 1250 = 151250.
    for (const auto& [key, value] : counts) sum += key * value;
    return sum;
}

}  // namespace qv
