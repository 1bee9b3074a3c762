/*
 * Turns a signed count of cents into display text using integer arithmetic alone, so no rounding
 * takes place.
 */
#include "features/orders/money.h"

namespace qv {

QString money(qint64 cents) {
    // Unsigned magnitude: the most negative value has no positive counterpart.
    const quint64 magnitude = cents < 0 ? quint64(0) - quint64(cents) : quint64(cents);
    const QString digits = QString::number(magnitude / 100);
    QString whole;
    whole.reserve(digits.size() + digits.size() / 3);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes in where a multiple of three digits remains: 123456 cents gives "1234", and
        // at i = 1 three remain, hence "1,234".
        if (i > 0 && (digits.size() - i) % 3 == 0) whole += QLatin1Char(',');
        whole += digits[i];
    }
    const QString fraction = QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    return (cents < 0 ? QStringLiteral("-L ") : QStringLiteral("L ")) + whole + QLatin1Char('.') + fraction;
}

}  // namespace qv
