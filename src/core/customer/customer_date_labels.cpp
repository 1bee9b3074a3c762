/*
 * Turns dates and times into fixed Spanish wording, with the day and month names held in tables
 * here. Times are converted to local time before their date or hour is read. whenLabel joins the
 * two paths: shortDay decides whether the day is today, tomorrow or another, and timeOf formats
 * the clock through hourLabel.
 */
#include "core/customer/customer_date_labels.h"

#include <QStringList>

namespace qv {
namespace {
// Monday comes first because callers index with QDate::dayOfWeek() - 1, which runs from 0 to 6;
// weekdayShort keeps the same order.
const QStringList& weekdays() {
    static const QStringList w{QStringLiteral("lunes"),  QStringLiteral("martes"),  QStringLiteral("miércoles"),
                               QStringLiteral("jueves"), QStringLiteral("viernes"), QStringLiteral("sábado"),
                               QStringLiteral("domingo")};
    return w;
}
const QStringList& weekdayShort() {
    static const QStringList w{QStringLiteral("lun"), QStringLiteral("mar"), QStringLiteral("mié"), QStringLiteral("jue"),
                               QStringLiteral("vie"), QStringLiteral("sáb"), QStringLiteral("dom")};
    return w;
}
const QStringList& months() {
    static const QStringList m{QStringLiteral("enero"),      QStringLiteral("febrero"), QStringLiteral("marzo"),
                               QStringLiteral("abril"),      QStringLiteral("mayo"),    QStringLiteral("junio"),
                               QStringLiteral("julio"),      QStringLiteral("agosto"),  QStringLiteral("septiembre"),
                               QStringLiteral("octubre"),    QStringLiteral("noviembre"), QStringLiteral("diciembre")};
    return m;
}
}  // namespace

// Only the hour is parsed, and one that is not a number counts as 0. "19:05" gives 19 % 12 = 7 and
// "p. m."; "0:5" gives 0, shown as 12, with the minutes padded to "05".
QString hourLabel(const QString& hhmm) {
    const QStringList parts = hhmm.split(QLatin1Char(':'));
    bool ok = false;
    int hour = parts.value(0).toInt(&ok);
    if (!ok) hour = 0;
    const QString minutes = parts.size() > 1 ? parts[1].rightJustified(2, QLatin1Char('0')) : QStringLiteral("00");
    int twelve = ((hour % 12) + 12) % 12;
    if (twelve == 0) twelve = 12;
    return QStringLiteral("%1:%2 %3").arg(twelve).arg(minutes, hour > 11 ? QStringLiteral("p. m.") : QStringLiteral("a. m."));
}

// Needs a valid date: an invalid one reports day and month 0, which would index the tables at -1.
QString longDate(const QDate& date) {
    return QStringLiteral("%1 %2 de %3").arg(weekdays()[date.dayOfWeek() - 1]).arg(date.day()).arg(months()[date.month() - 1]);
}

QDateTime dateOnly(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    return QDateTime(local.date(), QTime(0, 0));
}

// Both moments are cut to local midnight, so the comparison is by calendar day and not by hours
// elapsed.
QString shortDay(const QDateTime& date, const QDateTime& now) {
    const QDateTime d = dateOnly(date);
    const QDateTime today = dateOnly(now);
    if (d == today) return QStringLiteral("Hoy");
    if (d == today.addSecs(24 * 3600)) return QStringLiteral("Mañana");
    const QDate day = d.date();
    return QStringLiteral("%1 %2 %3").arg(weekdayShort()[day.dayOfWeek() - 1]).arg(day.day()).arg(months()[day.month() - 1].left(3));
}

QString timeOf(const QDateTime& time) {
    const QTime t = time.toLocalTime().time();
    return hourLabel(QStringLiteral("%1:%2").arg(t.hour(), 2, 10, QLatin1Char('0')).arg(t.minute(), 2, 10, QLatin1Char('0')));
}

// Branches on the exact words shortDay returns, so a change to "Hoy" or "Mañana" there must be
// made here too.
QString whenLabel(const QDateTime& time, const QDateTime& now) {
    const QString day = shortDay(time, now);
    QString part;
    if (day == QLatin1String("Hoy")) {
        part = QStringLiteral("hoy");
    } else if (day == QStringLiteral("Mañana")) {
        part = QStringLiteral("mañana");
    } else {
        part = QStringLiteral("el ") + longDate(time.toLocalTime().date());
    }
    return part + QStringLiteral(" a las ") + timeOf(time);
}

}  // namespace qv
