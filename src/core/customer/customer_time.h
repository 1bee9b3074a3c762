#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace qv {

// YYYY-MM-DDTHH:MM:SS+HH:MM in the device's local time, seconds' fractions dropped.
QString isoWithOffset(const QDateTime& time);
// YYYY-MM-DD of the date itself, no zone conversion.
QString ymd(const QDate& date);

}  // namespace qv
