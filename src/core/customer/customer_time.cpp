/*
 * Writes dates and times as zero-padded ISO text, field by field, independent of the device's
 * language.
 */
#include "core/customer/customer_time.h"

namespace qv {

QString isoWithOffset(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    int offsetMinutes = local.offsetFromUtc() / 60;
    // The sign is taken before abs because it is written apart from the digits. An offset of
    // -21600 seconds gives -360 minutes, then 6 and 0, written "-06:00".
    const bool negative = offsetMinutes < 0;
    offsetMinutes = std::abs(offsetMinutes);
    const QDate d = local.date();
    const QTime t = local.time();
    return QStringLiteral("%1-%2-%3T%4:%5:%6%7%8:%9")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'))
        .arg(negative ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(offsetMinutes / 60, 2, 10, QLatin1Char('0'))
        .arg(offsetMinutes % 60, 2, 10, QLatin1Char('0'));
}

// Padding keeps the width fixed: 5 June 2026 gives "2026-06-05".
QString ymd(const QDate& date) {
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

}  // namespace qv
