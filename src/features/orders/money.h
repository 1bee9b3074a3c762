#pragma once

#include <QString>

namespace qv {

// Cents as the screens show money: "L 1,234.56", "-L 10.50" (sign before the currency).
QString money(qint64 cents);

}  // namespace qv
