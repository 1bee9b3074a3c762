#pragma once

#include <QDateTime>
#include <QString>

namespace qv {

// Times in operation payloads: UTC ISO-8601 ending in "Z", with milliseconds, and three more
// digits when the sub-millisecond microseconds are not zero ("2024-05-01T18:30:00.000Z").
QString payloadTime(const QDateTime& time);
QString payloadTimeFromMicros(qint64 unixMicros);

}  // namespace qv
