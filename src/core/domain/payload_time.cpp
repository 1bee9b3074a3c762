/*
 * Turns an instant into payload text by splitting it into whole seconds and a fraction, then
 * writing each part zero-padded.
 */
#include "core/domain/payload_time.h"

namespace qv {

QString payloadTimeFromMicros(qint64 unixMicros) {
    // Floor division so times before 1970 still give a fraction in 0..999999.
    qint64 secs = unixMicros / 1000000;
    qint64 frac = unixMicros % 1000000;
    // Division truncates toward zero: -1 gives 0 and -1, corrected here to -1 and 999999, written
    // "1969-12-31T23:59:59.999999Z".
    if (frac < 0) {
        frac += 1000000;
        --secs;
    }
    const QString base = QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    const qint64 millis = frac / 1000;
    const qint64 micros = frac % 1000;
    QString out = base + QLatin1Char('.') + QStringLiteral("%1").arg(millis, 3, 10, QLatin1Char('0'));
    if (micros != 0) out += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    return out + QLatin1Char('Z');
}

// Milliseconds in, so the three extra digits never appear.
QString payloadTime(const QDateTime& time) { return payloadTimeFromMicros(time.toMSecsSinceEpoch() * 1000); }

}  // namespace qv
