/*
 * Turns amounts, dates and quantities into ticket text with fixed separators, independent of the
 * system's locale. Money is handled in whole cents throughout, so no rounding takes place. For
 * amounts in words, amountInWords splits off the hundredths and wholeInWords divides the rest into
 * millions, thousands and remainder, spelled in groups by below1000.
 */
#include "core/printing/receipt_format.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace qv::receipt {

QString money(qint64 cents) {
    // Negating as unsigned gives the right magnitude even for the smallest qint64, whose signed
    // negation would overflow.
    const quint64 abs = cents < 0 ? 0 - static_cast<quint64>(cents) : static_cast<quint64>(cents);
    const QString whole = QString::number(abs / 100);
    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // A comma goes wherever the digits still to come are a multiple of three: "1234567" gets
        // one before index 1 (6 left) and index 4 (3 left), giving "1,234,567".
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += QLatin1Char(',');
        grouped += whole.at(i);
    }
    return (cents < 0 ? QStringLiteral("-L ") : QStringLiteral("L ")) + grouped + QLatin1Char('.') +
           two(static_cast<qint64>(abs % 100));
}

QString two(qint64 value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); }

QString date(const QDateTime& at) {
    const QDate d = at.date();
    const QTime t = at.time();
    return two(d.day()) + QLatin1Char('/') + two(d.month()) + QLatin1Char('/') + QString::number(d.year()) +
           QLatin1Char(' ') + two(t.hour()) + QLatin1Char(':') + two(t.minute());
}

QString quantity(double value) {
    // Whole quantities print whole at any size, never in exponent form.
    if (std::isfinite(value) && value == std::trunc(value)) return QString::number(value, 'f', 0);
    // NaN and infinity also end up here, since the test above lets only finite values through.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

}  // namespace qv::receipt

namespace qv {

namespace {

// The index is the number minus one. Up to 29 each number has its own entry; from 30 on, tens and
// units are joined.
const char* const kUnits[] = {"UN", "DOS", "TRES", "CUATRO", "CINCO", "SEIS", "SIETE", "OCHO", "NUEVE", "DIEZ",
                              "ONCE", "DOCE", "TRECE", "CATORCE", "QUINCE", "DIECISEIS", "DIECISIETE",
                              "DIECIOCHO", "DIECINUEVE", "VEINTE", "VEINTIUN", "VEINTIDOS", "VEINTITRES",
                              "VEINTICUATRO", "VEINTICINCO", "VEINTISEIS", "VEINTISIETE", "VEINTIOCHO",
                              "VEINTINUEVE"};
const char* const kTens[] = {"TREINTA", "CUARENTA", "CINCUENTA", "SESENTA", "SETENTA", "OCHENTA", "NOVENTA"};
const char* const kHundreds[] = {"CIENTO",     "DOSCIENTOS", "TRESCIENTOS", "CUATROCIENTOS", "QUINIENTOS",
                                 "SEISCIENTOS", "SETECIENTOS", "OCHOCIENTOS", "NOVECIENTOS"};

// Needs n below 1000, as 1000 would index past kHundreds. Zero gives no words, and exactly 100 is
// "CIEN" while 101 is "CIENTO UN".
QString below1000(quint64 n) {
    if (n == 0) return {};
    if (n == 100) return QStringLiteral("CIEN");
    QStringList words;
    if (n > 99) words << QLatin1String(kHundreds[n / 100 - 1]);
    const quint64 b = n % 100;
    if (b >= 1 && b <= 29) {
        words << QLatin1String(kUnits[b - 1]);
    } else if (b >= 30) {
        // For 45, kTens[1] and kUnits[4] give "CUARENTA Y CINCO".
        QString tens = QLatin1String(kTens[b / 10 - 3]);
        if (b % 10 != 0) tens += QStringLiteral(" Y ") + QLatin1String(kUnits[b % 10 - 1]);
        words << tens;
    }
    return words.join(QLatin1Char(' '));
}

// Words of a whole number; thousands of millions are read as "MIL MILLONES" and so on.
QString wholeInWords(quint64 units) {
    const quint64 millions = units / 1000000;
    const quint64 thousands = (units % 1000000) / 1000;
    const quint64 rest = units % 1000;
    QStringList parts;
    // Each recursion divides by a million, so it ends quickly. 2001015 gives "DOS MILLONES", "MIL"
    // and "QUINCE"; zero gives an empty text.
    if (millions == 1) parts << QStringLiteral("UN MILLON");
    else if (millions > 1) parts << wholeInWords(millions) + QStringLiteral(" MILLONES");
    if (thousands == 1) parts << QStringLiteral("MIL");
    else if (thousands > 1) parts << below1000(thousands) + QStringLiteral(" MIL");
    if (rest > 0) parts << below1000(rest);
    return parts.join(QLatin1Char(' '));
}

}  // namespace

QString amountInWords(qint64 cents) {
    const quint64 abs = cents < 0 ? 0 - static_cast<quint64>(cents) : static_cast<quint64>(cents);
    const quint64 units = abs / 100;
    QString words = wholeInWords(units);
    // Amounts under one unit have no words yet: 50 cents become "CERO LEMPIRAS CON 50/100".
    if (words.isEmpty()) words = QStringLiteral("CERO");
    return words + (units == 1 ? QStringLiteral(" LEMPIRA") : QStringLiteral(" LEMPIRAS")) + QStringLiteral(" CON ") +
           receipt::two(static_cast<qint64>(abs % 100)) + QStringLiteral("/100");
}

}  // namespace qv
