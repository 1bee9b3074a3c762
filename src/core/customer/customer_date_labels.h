#pragma once

// Spanish date and time labels of the customer screens, in local time and independent of the
// device's language.

#include <QDate>
#include <QDateTime>
#include <QString>

namespace qv {

// "19:05" -> "7:05 p. m."
QString hourLabel(const QString& hhmm);
// "viernes 5 de junio"
QString longDate(const QDate& date);
QDateTime dateOnly(const QDateTime& time);
// "Hoy", "Mañana" or "vie 5 jun"
QString shortDay(const QDateTime& date, const QDateTime& now);
QString timeOf(const QDateTime& time);
// "mañana a las 9:00 a. m."
QString whenLabel(const QDateTime& time, const QDateTime& now);

}  // namespace qv
