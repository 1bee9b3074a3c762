#pragma once

#include <QDateTime>
#include <QString>

namespace qv::receipt {

// "L 1,234.56"; negative amounts start with "-": "-L 0.05".
QString money(qint64 cents);
// At least two digits: 5 gives "05".
QString two(qint64 value);
// "05/03/2024 14:07" from the date-time's own fields.
QString date(const QDateTime& at);
// A line quantity: whole numbers without decimals, others as the shortest text that reads back.
QString quantity(double value);

}  // namespace qv::receipt

namespace qv {

// The amount in upper-case Spanish words as invoices print it: "UN LEMPIRA CON 50/100". The sign
// is not written.
QString amountInWords(qint64 cents);

}  // namespace qv
