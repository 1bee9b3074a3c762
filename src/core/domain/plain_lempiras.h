#pragma once

#include <QString>

namespace qv {

// Money in domain messages: lempiras with two decimals and no grouping ("1234.56").
inline QString plainLempiras(qint64 cents) {
    const qint64 whole = cents / 100;
    const qint64 part = cents % 100;
    return QStringLiteral("%1.%2").arg(whole).arg(part, 2, 10, QLatin1Char('0'));
}

}  // namespace qv
